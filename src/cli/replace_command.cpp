// xilitong-cli replace: the source file with every match of an expression replaced,
// through the regex component with its rules for the replacement text.
#include <optional>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "match/expression_check.h"
#include "match/regex_object.h"
#include "regex/regex_budget.h"
#include "text/codepage.h"
#include "text/gbk_convert.h"
#include "text/text.h"

namespace xlt::cli {
namespace {

constexpr const char* kDescription =
    "Prints the source text with the matches of the expression replaced, ignoring case\n"
    "unless --case-sensitive, every match unless --no-global.\n";

constexpr const char* kFooter =
    "In the replacement $1 to $99 stand for a sub-match, $& for the match, $` and $' for\n"
    "the text before and after it, $$ for a dollar sign; any other dollar is itself.\n"
    "Files and output are UTF-8 unless --encoding gbk; TEXT is UTF-8. A text that is not\n"
    "valid in its encoding or holds a NUL byte is refused; a character that GBK lacks\n"
    "becomes \"?\" and is named on standard error.\n"
    "Exit status: 0 replaced, 1 the expression is not valid or its run failed or the output\n"
    "could not be written, 2 a usage, file or input error.\n";

// Derives from RunOptions so that declare_run_options binds its fields directly. The option
// callbacks write into this object, so it must outlive Command::run.
struct ReplaceRequest : RunOptions {
    TextOrFile pattern;
    TextOrFile replacement;
    std::optional<std::string> source_file;
};

void declare_options(Command& command, ReplaceRequest& request) {
    command.text_or_file("--pattern", request.pattern, "the expression");
    command.text_or_file("--replacement", request.replacement, "the replacement");
    // Marked required, so leaving it out is a parse error with status 2 before the body runs.
    command.file("--source-file", request.source_file, "the text (\"-\": standard input)")
        ->required();
    declare_run_options(command, request, "encoding of the files and of the output");
}

// Why nothing was replaced, as one line.
std::string failure_message(regex::RunError why, const Text& pattern,
                            const ReplaceRequest& request) {
    if (why == regex::RunError::timeout || why == regex::RunError::cancelled ||
        why == regex::RunError::limit) {
        return std::string("the run failed (") + regex::run_error_kind(why) +
               "): " + regex::run_error_message(why);
    }
    if (const auto error = match::syntax_error(pattern, request.case_sensitive, request.multiline,
                                               request.quotes)) {
        return "the expression is not valid at character " + std::to_string(error->offset) + ": " +
               text::gbk_to_utf8(error->message);
    }
    if (why == regex::RunError::syntax) {
        return "the expression is not valid";
    }
    return "the expression could not run over the source";
}

}  // namespace

int run_replace(const Args& args, Streams& io) {
    ReplaceRequest request;
    Command command("replace", kDescription, kFooter);
    declare_options(command, request);
    return command.run(args, io, [&] {
        // Checked before any of the three inputs is read.
        check_one_standard_input({{"--pattern-file", &request.pattern.file},
                                  {"--replacement-file", &request.replacement.file},
                                  {"--source-file", &request.source_file}});
        const Inputs in{"replace", request.codepage, io};
        const Text pattern = expression_input(request.pattern, in);
        const Text replacement = input_text(request.replacement, in);
        // The source has no inline form, so it is given as a TextOrFile with no text, named
        // "--source-file".
        Text source = input_text({std::nullopt, request.source_file, "--source-file"}, in);

        const regex::RunBudget budget = regex::RunBudget::seconds(request.timeout_seconds);
        regex::RunError why = regex::RunError::none;
        // The result goes out part by part as it is made, never whole.
        std::string utf8;
        // Each piece arrives in GBK. With --encoding gbk it is written as it is; otherwise it is
        // turned into UTF-8 in one buffer that is cleared and reused for every piece.
        const bool ok = match::replace_all_pieces(
            pattern, std::move(source), replacement, request.case_sensitive, request.multiline,
            !request.no_global, request.quotes, budget,
            [&](std::string_view gbk) {
                if (request.codepage == text::kGbk) {
                    io.out.write(gbk.data(), static_cast<std::streamsize>(gbk.size()));
                    return;
                }
                utf8.clear();
                text::append_gbk_as_utf8(utf8, gbk);
                io.out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
            },
            &why);
        // Status 1, as the footer states, with the reason on standard error.
        if (!ok) {
            io.err << "xilitong-cli replace: " << failure_message(why, pattern, request) << '\n';
            return 1;
        }
        return 0;
    });
}

}  // namespace xlt::cli
