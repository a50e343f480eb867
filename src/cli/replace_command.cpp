// xilitong-cli replace: the source file with every match of an expression replaced,
// through the regex component with its rules for the replacement text.
#include <optional>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "match/expression_check.h"
#include "regex/regex_budget.h"
#include "regex/vbscript_regexp.h"
#include "text/codepage.h"
#include "text/gbk_units.h"
#include "text/text.h"

namespace xlt::cli {
namespace {

constexpr const char* kDescription =
    "Prints the source text with the matches of the expression replaced, ignoring case\n"
    "unless --case-sensitive, every match unless --no-global.\n";

constexpr const char* kFooter =
    "In the replacement $1 to $99 stand for a sub-match, $& for the match, $` and $' for\n"
    "the text before and after it, $$ for a dollar sign; any other dollar is itself.\n"
    "Files and output are UTF-8 unless --encoding gbk; TEXT is UTF-8.\n"
    "Exit status: 0 replaced, 1 the expression is not valid or its run failed, 2 a usage\n"
    "or file error.\n";

struct ReplaceRequest : RunOptions {
    TextOrFile pattern;
    TextOrFile replacement;
    std::optional<std::string> source_file;
};

void declare_options(Command& command, ReplaceRequest& request) {
    command.text_or_file("--pattern", request.pattern, "the expression");
    command.text_or_file("--replacement", request.replacement, "the replacement");
    command.file("--source-file", request.source_file, "the text (\"-\": standard input)")
        ->required();
    declare_run_options(command, request, "encoding of the files and of the output");
}

// The expression as the component reads it, "#引号" made a double quote with --quotes.
std::u16string component_pattern(const Text& pattern, bool quotes) {
    const std::u16string written = gbk::decode(pattern);
    std::u16string units;
    static const std::u16string token = u"#\u5F15\u53F7";
    for (std::size_t i = 0; i < written.size();) {
        if (quotes && written.compare(i, token.size(), token) == 0) {
            units += u'"';
            i += token.size();
        } else {
            units += written[i++];
        }
    }
    return units;
}

// Why nothing was replaced, as one line.
std::string failure_message(const RegExp& re, RunError why, const Text& pattern,
                            const ReplaceRequest& request) {
    if (why == RunError::timeout || why == RunError::cancelled || why == RunError::limit) {
        return std::string("the run failed (") + run_error_kind(why) +
               "): " + run_error_message(why);
    }
    if (const auto error = match::syntax_error(pattern, request.case_sensitive, request.multiline,
                                               request.quotes)) {
        return "the expression is not valid at character " + std::to_string(error->offset) + ": " +
               codepage::gbk_to_utf8(error->message);
    }
    if (!re.is_valid()) {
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
        check_one_standard_input({{"--pattern-file", &request.pattern.file},
                                  {"--replacement-file", &request.replacement.file},
                                  {"--source-file", &request.source_file}});
        const Text pattern = input_text(request.pattern, request.codepage, io.in);
        const Text replacement = input_text(request.replacement, request.codepage, io.in);
        const Text source =
            input_text({std::nullopt, request.source_file}, request.codepage, io.in);

        // Straight on the component: its replace tells a failed run from an empty result.
        RegExp re;
        re.set_pattern(component_pattern(pattern, request.quotes));
        re.set_ignore_case(!request.case_sensitive);
        re.set_multiline(request.multiline);
        re.set_global(!request.no_global);
        RunError why = RunError::none;
        const auto replaced = re.is_valid()
                                  ? re.replace(gbk::decode(source), gbk::decode(replacement),
                                               RunBudget::seconds(request.timeout_seconds), &why)
                                  : std::nullopt;
        if (!replaced) {
            io.err << "xilitong-cli replace: " << failure_message(re, why, pattern, request)
                   << '\n';
            return 1;
        }
        const Text out = gbk::encode(*replaced);
        io.out << (request.codepage == codepage::kGbk ? out : codepage::gbk_to_utf8(out));
        return 0;
    });
}

}  // namespace xlt::cli
