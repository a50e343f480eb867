// xilitong-cli replace: the source file with every match of an expression replaced,
// through the regex component with its rules for the replacement text.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "match/expression_check.h"
#include "regex/regex_budget.h"
#include "regex/vbscript_regexp.h"
#include "text/codepage.h"
#include "text/gbk_units.h"
#include "text/text.h"

namespace xlt::cli {
namespace {

constexpr const char* kUsage =
    "usage: xilitong-cli replace (--pattern TEXT | --pattern-file FILE)\n"
    "                            (--replacement TEXT | --replacement-file FILE)\n"
    "                            --source-file FILE [--case-sensitive] [--multiline]\n"
    "                            [--no-global] [--quotes] [--encoding utf-8|gbk]\n"
    "                            [--timeout SECONDS]\n"
    "Prints the source text with the matches of the expression replaced, ignoring case\n"
    "unless --case-sensitive, every match unless --no-global; with --quotes \"#引号\" in the\n"
    "expression stands for a double quote. In the replacement $1 to $99 stand for a\n"
    "sub-match, $& for the match, $` and $' for the text before and after it, $$ for a\n"
    "dollar sign; any other dollar is itself. Files and output are UTF-8 unless\n"
    "--encoding gbk; TEXT is UTF-8. The run stops after --timeout seconds (default 5, 0 for\n"
    "no limit).\n"
    "Exit status: 0 replaced, 1 the expression is not valid or its run failed, 2 a usage\n"
    "or file error.\n";

bool read_file(const std::string& path, std::string& bytes) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    bytes = std::move(content).str();
    return !in.bad();
}

// A text given inline or in a file.
struct TextArg {
    std::string value;
    bool from_file = false;
    bool given = false;
};

}  // namespace

int run_replace(const Args& args, Streams& io) {
    TextArg pattern_arg;
    TextArg replacement_arg;
    std::string source_file;
    bool case_sensitive = false;
    bool multiline = false;
    bool global_search = true;
    bool quotes = false;
    bool gbk = false;
    double timeout_seconds = 5;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                io.err << "xilitong-cli replace: " << a << " needs a value\n";
                return false;
            }
            into = args[++i];
            return true;
        };
        auto text_arg = [&](TextArg& into, const char* what) {
            if (into.given) {
                io.err << "xilitong-cli replace: give one " << what << "\n";
                return false;
            }
            into.given = true;
            into.from_file = a.ends_with("-file");
            if (!value(into.value)) {
                return false;
            }
            if (into.from_file && into.value.empty()) {
                io.err << "xilitong-cli replace: " << a << " needs a file name\n";
                return false;
            }
            return true;
        };
        if (a == "--help" || a == "-h") {
            io.out << kUsage;
            return 0;
        } else if (a == "--pattern" || a == "--pattern-file") {
            if (!text_arg(pattern_arg, "of --pattern and --pattern-file")) {
                return 2;
            }
        } else if (a == "--replacement" || a == "--replacement-file") {
            if (!text_arg(replacement_arg, "of --replacement and --replacement-file")) {
                return 2;
            }
        } else if (a == "--source-file") {
            if (!value(source_file)) {
                return 2;
            }
        } else if (a == "--encoding") {
            std::string name;
            if (!value(name)) {
                return 2;
            }
            if (name != "gbk" && name != "utf-8") {
                io.err << "xilitong-cli replace: unknown encoding '" << name
                       << "' (utf-8 or gbk)\n";
                return 2;
            }
            gbk = name == "gbk";
        } else if (a == "--case-sensitive") {
            case_sensitive = true;
        } else if (a == "--multiline") {
            multiline = true;
        } else if (a == "--no-global") {
            global_search = false;
        } else if (a == "--quotes") {
            quotes = true;
        } else if (a == "--timeout") {
            std::string text;
            if (!value(text)) {
                return 2;
            }
            const std::optional<double> seconds = parse_timeout(text);
            if (!seconds) {
                io.err << "xilitong-cli replace: --timeout needs a number of seconds from 0 "
                          "(no limit) up, not '"
                       << text << "'\n";
                return 2;
            }
            timeout_seconds = *seconds;
        } else {
            io.err << "xilitong-cli replace: unknown option '" << a << "'\n" << kUsage;
            return 2;
        }
    }
    if (!pattern_arg.given || !replacement_arg.given || source_file.empty()) {
        io.err << "xilitong-cli replace: needs a pattern, a replacement and --source-file\n"
               << kUsage;
        return 2;
    }

    // Texts as the window reads them: up to the first NUL (or, in a GBK file, the
    // end-of-file mark).
    auto text_of = [&](const TextArg& arg, Text& text) {
        if (!arg.from_file) {
            text = text_before_nul(codepage::utf8_to_gbk(arg.value));
            return true;
        }
        std::string bytes;
        if (!read_file(arg.value, bytes)) {
            io.err << "xilitong-cli replace: cannot read '" << arg.value << "'\n";
            return false;
        }
        text = gbk ? text_from_file_bytes(bytes) : text_before_nul(codepage::utf8_to_gbk(bytes));
        return true;
    };
    Text pattern;
    Text replacement;
    Text source;
    if (!text_of(pattern_arg, pattern) || !text_of(replacement_arg, replacement) ||
        !text_of({source_file, true, true}, source)) {
        return 2;
    }

    // Straight on the component: its replace tells a failed run from an empty result.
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
    RegExp re;
    re.set_pattern(units);
    re.set_ignore_case(!case_sensitive);
    re.set_multiline(multiline);
    re.set_global(global_search);
    const RunBudget budget = RunBudget::seconds(timeout_seconds);
    RunError why = RunError::none;
    const auto replaced =
        re.is_valid() ? re.replace(gbk::decode(source), gbk::decode(replacement), budget, &why)
                      : std::nullopt;
    if (!replaced) {
        if (why == RunError::timeout || why == RunError::cancelled || why == RunError::limit) {
            io.err << "xilitong-cli replace: the run failed (" << run_error_kind(why)
                   << "): " << run_error_message(why) << '\n';
        } else if (const auto error =
                       match::syntax_error(pattern, case_sensitive, multiline, quotes)) {
            io.err << "xilitong-cli replace: the expression is not valid at character "
                   << error->offset << ": " << codepage::gbk_to_utf8(error->message) << '\n';
        } else if (!re.is_valid()) {
            io.err << "xilitong-cli replace: the expression is not valid\n";
        } else {
            io.err << "xilitong-cli replace: the expression could not run over the source\n";
        }
        return 1;
    }
    const Text out = gbk::encode(*replaced);
    io.out << (gbk ? out : codepage::gbk_to_utf8(out));
    return 0;
}

}  // namespace xlt::cli
