// xilitong-cli explain: what each construct of an expression means, as an indented tree.
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "match/expression_check.h"
#include "match/expression_explain.h"
#include "text/codepage.h"
#include "text/text.h"

namespace xlt::cli {
namespace {

constexpr const char* kUsage =
    "usage: xilitong-cli explain --pattern TEXT [--ignore-case] [--multiline]\n"
    "Prints what each construct of the expression means, one per line, the parts of a\n"
    "group indented under it (UTF-8). TEXT is UTF-8.\n"
    "Exit status: 0 explained, 1 the expression is not valid (the reason on standard\n"
    "error), 2 a usage error.\n";

}  // namespace

int run_explain(const Args& args, Streams& io) {
    std::string pattern_arg;
    bool have_pattern = false;
    bool ignore_case = false;
    bool multiline = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            io.out << kUsage;
            return 0;
        } else if (a == "--pattern") {
            if (have_pattern || i + 1 >= args.size()) {
                io.err << "xilitong-cli explain: give one --pattern with a value\n";
                return 2;
            }
            have_pattern = true;
            pattern_arg = args[++i];
        } else if (a == "--ignore-case") {
            ignore_case = true;
        } else if (a == "--multiline") {
            multiline = true;
        } else {
            io.err << "xilitong-cli explain: unknown option '" << a << "'\n" << kUsage;
            return 2;
        }
    }
    if (!have_pattern) {
        io.err << "xilitong-cli explain: needs --pattern\n" << kUsage;
        return 2;
    }
    const Text pattern = text_before_nul(codepage::utf8_to_gbk(pattern_arg));
    if (const auto error = match::syntax_error(pattern, !ignore_case, multiline, false)) {
        io.err << "xilitong-cli explain: the expression is not valid at character " << error->offset
               << ": " << codepage::gbk_to_utf8(error->message) << '\n';
        return 1;
    }
    std::string out;
    for (const match::ExplainedPart& part :
         match::explain_expression(pattern, !ignore_case, multiline, false)) {
        out.append(2 * static_cast<std::size_t>(part.depth), ' ');
        out += codepage::gbk_to_utf8(part.line);
        out += '\n';
    }
    io.out << out;
    return 0;
}

}  // namespace xlt::cli
