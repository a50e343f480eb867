// xilitong-cli explain: what each construct of an expression means, as an indented tree.
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "match/expression_check.h"
#include "match/expression_explain.h"
#include "text/codepage.h"
#include "text/text.h"

namespace xlt::cli {
namespace {

constexpr const char* kDescription =
    "Prints what each construct of the expression means, one per line, the parts of a\n"
    "group indented under it (UTF-8), as matched ignoring case unless --case-sensitive,\n"
    "like match and generate. TEXT is UTF-8.\n";

constexpr const char* kFooter =
    "Exit status: 0 explained, 1 the expression is not valid (the reason on standard\n"
    "error), 2 a usage error or an expression that is not valid UTF-8.\n";

}  // namespace

int run_explain(const Args& args, Streams& io) {
    std::string pattern_arg;
    bool case_sensitive = false;
    bool ignore_case = false;  // the default; kept for the scripts that give it
    bool multiline = false;
    Command command("explain", kDescription, kFooter);
    command.app()
        .add_option("--pattern", pattern_arg, "the expression")
        ->type_name("TEXT")
        ->required();
    command.flag("--case-sensitive", case_sensitive, "explain it as matched case-sensitively");
    command.flag("--ignore-case", ignore_case, "explain it as matched ignoring case (the default)");
    command.flag("--multiline", multiline, "^ and $ match at line breaks too");
    return command.run(args, io, [&] {
        if (case_sensitive && ignore_case) {
            throw UsageError{"give one of --case-sensitive and --ignore-case"};
        }
        const Text pattern =
            decode_text(pattern_arg, text::kUtf8, "--pattern", {"explain", text::kUtf8, io}, false);
        if (const auto error = match::syntax_error(pattern, case_sensitive, multiline, false)) {
            io.err << "xilitong-cli explain: the expression is not valid at character "
                   << error->offset << ": " << text::gbk_to_utf8(error->message) << '\n';
            return 1;
        }
        std::string out;
        for (const match::ExplainedPart& part :
             match::explain_expression(pattern, case_sensitive, multiline, false)) {
            out.append(2 * static_cast<std::size_t>(part.depth), ' ');
            out += text::gbk_to_utf8(part.line);
            out += '\n';
        }
        io.out << out;
        return 0;
    });
}

}  // namespace xlt::cli
