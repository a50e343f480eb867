// The rules every command parses by: "--opt value" and "--opt=value", "-" for standard
// input, one set of encoding names, flags without values, usage errors as one line and
// status 2, a --help of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "run_in_process.h"

namespace xlt::cli {
namespace {

// Runs a command with the given text as its standard input; every test here passes one, even when
// it is empty.
Outcome run(CommandFn command, const Args& args, const std::string& standard_input) {
    return run_in_process(command, args, standard_input);
}

// Writes the bytes unchanged under an "xlt-options-" name in the system temp folder and returns
// the path. The tests that make files remove them at the end.
std::string temp_file(const std::string& name, const std::string& bytes) {
    const auto path = std::filesystem::temp_directory_path() / ("xlt-options-" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// The exact match output for one match of "a" with no groups, shared by the rows that find one "a"
// in different ways.
const std::string kOneA =
    R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "a", "groups": []}]})"
    "\n";
const std::string kOneChinese =
    R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "中", "groups": []}]})"
    "\n";

TEST(OptionRules, EveryCommandTakesValuesBothWaysAndStandardInput) {
    // "xay" holds one "a", so a match row gives kOneA whether its text comes from this file or
    // from standard input.
    const std::string source = temp_file("source.txt", "xay");
    struct Case {
        const char* name;
        CommandFn command;
        Args args;
        std::string input;
        std::string out;
    };
    // The rows pair each command with the = form and with "-" for each input it can read. replace
    // prints the rewritten text with no line break added, unlike match, explain and generate. [$&]
    // and <$&> wrap the matched text, as "x[a]y" shows.
    const std::vector<Case> cases = {
        {"match =", run_match, {"--pattern=a", "--source-file=" + source}, "", kOneA},
        {"match stdin", run_match, {"--pattern", "a", "--source-file", "-"}, "bab", kOneA},
        {"match pattern stdin",
         run_match,
         {"--pattern-file=-", "--source-file", source},
         "a",
         kOneA},
        // A value that starts with a dash is still the option's value.
        {"match dash value",
         run_match,
         {"--pattern", "-a", "--source-file", "-"},
         "x-a",
         R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "-a", "groups": []}]})"
         "\n"},
        {"replace =",
         run_replace,
         {"--pattern=a", "--replacement=[$&]", "--source-file=" + source},
         "",
         "x[a]y"},
        {"replace stdin",
         run_replace,
         {"--pattern", "a", "--replacement-file", "-", "--source-file", source},
         "<$&>",
         "x<a>y"},
        {"replace source stdin",
         run_replace,
         {"--pattern", "a", "--replacement", "b", "--source-file", "-"},
         "aa",
         "bb"},
        {"explain =", run_explain, {"--pattern=a"}, "", "a ：字符 a（不区分大小写）\n"},
        {"generate =", run_generate, {"--sample-file=-", "--target=any:a:b"}, "xa:by", "x(.*?)y\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.command, c.args, c.input);
        // The failure message carries standard error, so a refused row shows why.
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    std::filesystem::remove(source);
}

TEST(OptionRules, OneSetOfEncodingNames) {
    struct Case {
        std::string name;
        std::string input;  // "中" in the encoding named
    };
    // Nine spellings of two encodings, each given the bytes of one character in that encoding, so
    // only the right reading gives kOneChinese.
    const std::vector<Case> cases = {
        {"gbk", "\xD6\xD0"},       {"GBK", "\xD6\xD0"},      {"cp936", "\xD6\xD0"},
        {"CP936", "\xD6\xD0"},     {"936", "\xD6\xD0"},      {"utf-8", "\xE4\xB8\xAD"},
        {"UTF-8", "\xE4\xB8\xAD"}, {"utf8", "\xE4\xB8\xAD"}, {"UTF8", "\xE4\xB8\xAD"},
    };
    for (const Case& c : cases) {
        // match must decode the bytes to the one character and write it out as UTF-8.
        const Outcome match =
            run(run_match, {"--pattern", ".", "--source-file", "-", "--encoding", c.name}, c.input);
        EXPECT_EQ(match.status, 0) << c.name << ": " << match.err;
        EXPECT_EQ(match.out, kOneChinese) << c.name;

        // The pattern "x" never matches, so replace must hand back the text unchanged, in the same
        // bytes and so in the same encoding. The name is given here in the = form.
        const Outcome replace = run(
            run_replace,
            {"--pattern", "x", "--replacement", "y", "--source-file", "-", "--encoding=" + c.name},
            c.input);
        EXPECT_EQ(replace.out, c.input) << c.name << ": " << replace.err;

        // code reads the pattern from standard input in the named encoding, and its output must
        // hold the same bytes.
        const Outcome code =
            run(run_code,
                {"--library", "0", "--mode", "0", "--pattern-file", "-", "--encoding", c.name},
                c.input);
        // find, not equality, because the code around the pattern is not checked here.
        EXPECT_NE(code.out.find(c.input), std::string::npos) << c.name << ": " << code.err;
    }
}

TEST(OptionRules, UsageErrorsAreOneLineAndStatusTwo) {
    const std::string source = temp_file("errors.txt", "a");
    struct Case {
        CommandFn command;
        Args args;
        std::string message_part;
    };
    // Each row breaks one rule: a value given to a flag, two inputs both on standard input, an
    // unknown encoding name, an option missing its value, a repeated option, a missing or doubled
    // pattern or replacement, a stray or unknown argument, a negative timeout, a folder as the
    // source, or a library number out of range.
    const std::vector<Case> cases = {
        {run_match,
         {"--pattern", "a", "--source-file", source, "--multiline=1"},
         "--multiline takes no value"},
        {run_replace,
         {"--pattern", "a", "--replacement", "b", "--source-file", source, "--quotes=no"},
         "--quotes takes no value"},
        {run_code,
         {"--library", "0", "--mode", "0", "--pattern", "a", "--quotes=yes"},
         "--quotes takes no value"},
        {run_explain, {"--pattern", "a", "--ignore-case=true"}, "--ignore-case takes no value"},
        {run_match, {"--pattern-file", "-", "--source-file", "-"}, "cannot both be read"},
        {run_replace,
         {"--pattern", "a", "--replacement-file", "-", "--source-file", "-"},
         "cannot both be read"},
        {run_match,
         {"--pattern", "a", "--source-file", source, "--encoding", "latin1"},
         "unknown encoding 'latin1'"},
        {run_code,
         {"--library", "0", "--mode", "0", "--pattern", "a", "--encoding=big5"},
         "unknown encoding 'big5'"},
        {run_match, {"--pattern", "a", "--source-file"}, "--source-file needs a value"},
        {run_replace,
         {"--pattern", "a", "--replacement", "b", "--source-file", source, "--timeout"},
         "--timeout needs a value"},
        {run_explain, {"--pattern", "a", "--pattern", "b"}, "--pattern"},
        {run_match, {"--source-file", source}, "needs --pattern or --pattern-file"},
        {run_replace,
         {"--pattern", "a", "--source-file", source},
         "needs --replacement or --replacement-file"},
        {run_match,
         {"--pattern", "a", "--pattern-file", source, "--source-file", source},
         "give one of --pattern and --pattern-file"},
        {run_match,
         {"--pattern", "a", "--source-file", source, "stray"},
         "unknown argument 'stray'"},
        {run_code,
         {"--library", "0", "--mode", "0", "--pattern", "a", "-x"},
         "unknown argument '-x'"},
        {run_match,
         {"--pattern", "a", "--source-file", source, "--timeout", "-1"},
         "--timeout: needs a number of seconds"},
        {run_match,
         {"--pattern", "a", "--source-file", std::filesystem::temp_directory_path().string()},
         "it is a folder"},
        {run_code, {"--library", "2", "--mode", "0", "--pattern", "a"}, "must be 0 or 1, not '2'"},
    };
    for (const Case& c : cases) {
        // Standard input is empty in every row, so no result here depends on what a command would
        // read from it.
        const Outcome r = run(c.command, c.args, "");
        const std::string row = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 2) << row;
        EXPECT_EQ(r.out, "") << row;
        EXPECT_NE(r.err.find(c.message_part), std::string::npos) << row << "\n" << r.err;
        // The first line break must be the last byte, so the report is one line that ends in a
        // break.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << row << "\n" << r.err;
    }
    std::filesystem::remove(source);
}

TEST(OptionRules, EachCommandHasItsOwnHelp) {
    struct Case {
        const char* name;
        CommandFn command;
        std::vector<std::string> options;
    };
    // Each list holds strings that the help must show: mostly option names, plus a few telling
    // phrases such as the failure JSON's "ok": false for match.
    const std::vector<Case> cases = {
        {"match",
         run_match,
         {"--pattern", "--pattern-file", "--source-file", "--case-sensitive", "--multiline",
          "--no-global", "--quotes", "--encoding", "--timeout", "\"ok\": false"}},
        {"replace",
         run_replace,
         {"--pattern", "--replacement-file", "--source-file", "--quotes", "--encoding", "--timeout",
          "$99"}},
        {"code",
         run_code,
         {"--library", "--mode", "--pattern-file", "--quotes", "--no-global", "--encoding",
          "精易模块"}},
        {"explain", run_explain, {"--pattern", "--ignore-case", "--multiline"}},
        {"generate", run_generate, {"--sample-file", "--target", "--json", "--encoding"}},
    };
    for (const Case& c : cases) {
        // Both spellings must print help to standard output with status 0, since asking for help
        // is not an error.
        for (const char* help : {"--help", "-h"}) {
            const Outcome r = run(c.command, {help}, "");
            EXPECT_EQ(r.status, 0) << c.name;
            EXPECT_EQ(r.err, "") << c.name;
            // The help must name the tool and the command, so one command's help cannot pass for
            // another's.
            EXPECT_NE(r.out.find(std::string("xilitong-cli ") + c.name), std::string::npos)
                << c.name;
            for (const std::string& option : c.options) {
                EXPECT_NE(r.out.find(option), std::string::npos) << c.name << " " << option;
            }
        }
    }
}

}  // namespace
}  // namespace xlt::cli
