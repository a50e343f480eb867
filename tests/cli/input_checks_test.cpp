// Inputs that a command cannot take whole are refused with one line and status 2, in
// every command alike; characters that GBK lacks are named; the engine's own reasons
// reach the report.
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

// Writes the bytes unchanged in binary mode and returns the path. The stream is a temporary, so it
// is flushed and closed at the end of the statement, before any command reads the file. The
// "xlt-input-" prefix keeps these files apart from other files in the shared temp folder.
std::string temp_file(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + "xlt-input-" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// One input a command must refuse: input is fed as standard input, and message is a part that the
// single line on standard error must contain.
struct RefusedCase {
    std::string name;
    CommandFn command;
    Args args;
    std::string input;  // standard input
    std::string message;
};

TEST(InputChecks, TextsThatCannotBeTakenWholeAreRefused) {
    // The length 19 is given because the literal holds a NUL, where the const char* constructor
    // would stop. The two Chinese characters take 6 bytes and "123" takes 3, so the NUL is byte 9,
    // the number the NUL messages expect.
    const std::string nul = temp_file("nul.txt", std::string("前面123\0后面456", 19));
    // 0xFF never appears in UTF-8, so byte 3, right after "abc", is the first bad one.
    const std::string bad_utf8 = temp_file("bad.txt", "abc\xFF中文");
    // A lone 0x81 at the end leaves a GBK character unfinished, and these bytes are not UTF-8
    // either.
    const std::string bad_gbk = temp_file("bad-gbk.txt", "a\x81");
    // The literal is split because a hex escape takes every hex digit after it: written as one
    // piece, "\x1Acd" would be a single escape, not 0x1A followed by "cd".
    const std::string eof_mark = temp_file("eof.txt",
                                           "ab\x1A"
                                           "cd");
    // Each row is one command with one bad input, coming from an option value, a file or standard
    // input. In "match nul pattern" the source file is not valid UTF-8 either, yet the one line
    // must name the NUL on standard input. "\xC0\xAF" is an overlong form that UTF-8 never allows.
    // "a\xE4\xB8" ends inside a three-byte character whose lead byte, 0xE4, is byte 1.
    const std::vector<RefusedCase> cases = {
        // A NUL byte once cut the text there, silently.
        {"replace nul",
         run_replace,
         {"--pattern", "\\d+", "--replacement", "N", "--source-file", nul},
         "",
         nul + " holds a NUL byte (byte 9), which a text cannot hold"},
        {"match nul",
         run_match,
         {"--pattern", "\\d+", "--source-file", nul},
         "",
         "NUL byte (byte 9)"},
        {"match nul pattern",
         run_match,
         {"--pattern-file", "-", "--source-file", bad_gbk},
         std::string("a\0b", 3),
         "standard input holds a NUL byte (byte 1)"},
        {"code nul", run_code, {"--library", "0", "--mode", "0", "--pattern-file", nul}, "", "NUL"},
        // Invalid UTF-8 once became "?", a quantifier.
        {"match pattern",
         run_match,
         {"--pattern", "j\xFF", "--source-file", nul},
         "",
         "--pattern is not valid UTF-8: byte 1 (0xFF) starts no character"},
        {"match source",
         run_match,
         {"--pattern", "c", "--source-file", bad_utf8},
         "",
         bad_utf8 + " is not valid UTF-8: byte 3 (0xFF) starts no character; for a GBK file give "
                    "--encoding gbk"},
        {"match pattern file",
         run_match,
         {"--pattern-file", "-", "--source-file", nul},
         "a\xE4\xB8",
         "standard input is not valid UTF-8: byte 1 (0xE4)"},
        {"replace replacement",
         run_replace,
         {"--pattern", "a", "--replacement", "\xC0\xAF", "--source-file", "-"},
         "a",
         "--replacement is not valid UTF-8: byte 0 (0xC0)"},
        {"explain",
         run_explain,
         {"--pattern", "a\xFF"},
         "",
         "--pattern is not valid UTF-8: byte 1"},
        {"code",
         run_code,
         {"--library", "0", "--mode", "0", "--pattern", "\xFF"},
         "",
         "not valid UTF-8"},
        {"match gbk",
         run_match,
         {"--pattern", ".", "--source-file", bad_gbk, "--encoding", "gbk"},
         "",
         bad_gbk + " is not valid GBK: byte 1 (0x81) starts no character"},
        {"match eof mark",
         run_match,
         {"--pattern", ".", "--source-file", eof_mark, "--encoding", "gbk"},
         "",
         "end-of-file mark (0x1A, byte 2) with text after it"},
    };
    // Every row goes through the same four checks, so a command that gives another status, writes
    // to standard output or reports on more than one line fails here under its name.
    for (const RefusedCase& c : cases) {
        const Outcome r = run_in_process(c.command, c.args, c.input);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        // The message is matched as a substring, so a row may pin the whole line or only its
        // telling part.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        // The first line break must be the last byte, which means exactly one line that ends in a
        // break. An empty report would also pass this check, because size()-1 wraps to npos, so
        // the substring check above is what rules out an empty report.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << "\n" << r.err;
    }
    // Removal runs after every row whatever the outcome, because an EXPECT failure does not leave
    // the test.
    for (const std::string& path : {nul, bad_utf8, bad_gbk, eof_mark}) {
        std::filesystem::remove(path);
    }
}

// An input that must be taken; out is the whole standard output expected from match.
struct TakenCase {
    std::string name;
    Args args;
    std::string input;
    std::string out;
};

// What stays accepted: a GBK file that is not UTF-8, given as GBK; a byte-order mark; an
// end-of-file mark that ends the file.
TEST(InputChecks, WellFormedTextsInTheirEncodingAreTaken) {
    // The GBK row holds bytes that are not UTF-8 and still matches its last character. The
    // end-mark row shows that trailing 0x1A bytes are dropped, because .$ finds "b" in front of
    // them. The byte-order-mark row shows that the mark is dropped too, because ^. finds the
    // character after it.
    const std::vector<TakenCase> cases = {
        {"gbk",
         {"--pattern", "(.)$", "--source-file", "-", "--encoding", "gbk"},
         "abc\xFF\xD6\xD0\xCE\xC4",
         R"({"ok": true, "count": 1, "groups": 1, "matches": [{"text": "文", "groups": ["文"]}]})"
         "\n"},
        {"eof mark at the end",
         {"--pattern", ".$", "--source-file", "-", "--encoding", "gbk"},
         "ab\x1A\x1A",
         R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "b", "groups": []}]})"
         "\n"},
        {"byte-order mark",
         {"--pattern", "^.", "--source-file", "-"},
         "\xEF\xBB\xBF中",
         R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "中", "groups": []}]})"
         "\n"},
    };
    for (const TakenCase& c : cases) {
        // Every row runs match with its text on standard input and must succeed with nothing on
        // standard error.
        const Outcome r = run_in_process(run_match, c.args, c.input);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

// Standard input closed, or a read of it that failed, once gave the empty text.
TEST(InputChecks, UnreadableStandardInputIsAnError) {
    // The source is a real file, so that in the rows that read the pattern or the replacement from
    // standard input, only that input is read from it.
    const std::string source = temp_file("source.txt", "abc");
    // There is one row for each way a command reads standard input: a pattern, a source, a
    // replacement, code's pattern and generate's sample.
    const std::vector<std::pair<CommandFn, Args>> cases = {
        {run_match, {"--pattern-file", "-", "--source-file", source}},
        {run_match, {"--pattern", "a", "--source-file", "-"}},
        {run_replace, {"--pattern", "a", "--replacement-file", "-", "--source-file", source}},
        {run_code, {"--library", "0", "--mode", "0", "--pattern-file", "-"}},
        {run_generate, {"--sample-file", "-"}},
    };
    for (const auto& [command, args] : cases) {
        // badbit makes every read fail even though the stream holds "a". The command must report
        // this rather than take the text as empty.
        std::istringstream in("a");
        in.setstate(std::ios::badbit);
        std::ostringstream out, err;
        // The command is called directly with streams of its own, so that the failed input stream
        // reaches it unchanged.
        Streams io{in, out, err};
        EXPECT_EQ(command(args, io), 2) << args[1];
        EXPECT_EQ(out.str(), "") << args[1];
        EXPECT_NE(err.str().find("cannot read standard input: it is closed\n"), std::string::npos)
            << err.str();
    }
    std::filesystem::remove(source);
}

// status must match exactly; out_part need only appear somewhere in standard output, while err
// must match in full.
struct NotInGbkCase {
    std::string name;
    CommandFn command;
    Args args;
    std::string input;
    int status;
    std::string out_part;
    std::string err;
};

// Characters GBK lacks become "?", as the user's own program sees them, but never silently.
TEST(InputChecks, CharactersNotInGbkAreNamed) {
    // Positions count characters, not bytes, and a character beyond U+FFFF counts as one: in
    // "a₩b😀𠮷" the three are at 1, 3 and 4. A report names at most three characters and then says
    // how many more, as the five-emoji source shows. In the syntax row the ¥ becomes "?", which
    // leaves a quantifier with nothing before it, hence the error at offset 0. In the replace row
    // both ¥ become "?", so [?] matches and the output is "元5".
    const std::vector<NotInGbkCase> cases = {
        {"match syntax",
         run_match,
         {"--pattern", "¥([\\d.,]+)", "--source-file", "-"},
         "12",
         1,
         R"({"ok": false, "error": {"kind": "syntax", "offset": 0, "message": "数量词前没有可重复的内容"}, "not_in_gbk": [{"character": 0, "text": "¥", "code_point": "U+00A5"}], "count": 0)",
         "xilitong-cli match: --pattern: '¥' (U+00A5, character 0) is not in GBK and becomes ?\n"},
        {"match runs",
         run_match,
         {"--pattern", "a₩b😀𠮷", "--source-file", "-"},
         "",
         0,
         R"("not_in_gbk": [{"character": 1, "text": "₩", "code_point": "U+20A9"}, {"character": 3, "text": "😀", "code_point": "U+1F600"}, {"character": 4, "text": "𠮷", "code_point": "U+20BB7"}], "count": 1)",
         "xilitong-cli match: --pattern: '₩' (U+20A9, character 1), '😀' (U+1F600, character 3) "
         "and '𠮷' (U+20BB7, character 4) are not in GBK and become ?\n"},
        {"match source",
         run_match,
         {"--pattern", "x", "--source-file", "-"},
         "😀😀😀😀😀",
         0,
         R"({"ok": true, "count": 0)",
         "xilitong-cli match: standard input: '😀' (U+1F600, character 0), '😀' (U+1F600, "
         "character 1), '😀' (U+1F600, character 2) and 2 more are not in GBK and become ?\n"},
        {"replace",
         run_replace,
         {"--pattern", "[¥]", "--replacement", "元", "--source-file", "-"},
         "¥5",
         0,
         "元5",
         "xilitong-cli replace: --pattern: '¥' (U+00A5, character 1) is not in GBK and becomes ?\n"
         "xilitong-cli replace: standard input: '¥' (U+00A5, character 0) is not in GBK and "
         "becomes ?\n"},
        {"explain",
         run_explain,
         {"--pattern", "¥+"},
         "",
         1,
         "",
         "xilitong-cli explain: --pattern: '¥' (U+00A5, character 0) is not in GBK and becomes ?\n"
         "xilitong-cli explain: the expression is not valid at character 0: "
         "数量词前没有可重复的内容\n"},
        {"code",
         run_code,
         {"--library", "0", "--mode", "0", "--pattern", "₩"},
         "",
         0,
         "?",
         "xilitong-cli code: --pattern: '₩' (U+20A9, character 0) is not in GBK and becomes ?\n"},
    };
    for (const NotInGbkCase& c : cases) {
        const Outcome r = run_in_process(c.command, c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        // An empty out_part, as in the explain row, puts no demand on standard output.
        EXPECT_NE(r.out.find(c.out_part), std::string::npos) << c.name << "\n" << r.out;
        // Standard error is compared whole, so the order of lines counts: the pattern's notice
        // comes before the source's notice and before any syntax report.
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// match puts the engine's reason inside its JSON and leaves standard error empty, while explain
// and replace put the reason in one line on standard error and leave standard output empty.
struct EngineCase {
    std::string name;
    CommandFn command;
    Args args;
    int status;
    std::string out;
    std::string err;
};

// An expression that translates but that the engine cannot compile once gave a bare
// "表达式有误" without a place, and explain took it.
TEST(InputChecks, TheEnginesReasonIsPassedOn) {
    // A run of 32767 letters translates, but the engine refuses it; each row expects the engine's
    // own reason, placed at character 0.
    const std::string long_pattern(32767, 'a');
    const std::vector<EngineCase> cases = {
        {"match",
         run_match,
         {"--pattern", long_pattern, "--source-file", "-"},
         1,
         R"({"ok": false, "error": {"kind": "syntax", "offset": 0, "message": "表达式太长"}, "count": 0, "groups": 0, "matches": []})"
         "\n",
         ""},
        {"explain",
         run_explain,
         {"--pattern", long_pattern},
         1,
         "",
         "xilitong-cli explain: the expression is not valid at character 0: 表达式太长\n"},
        {"replace",
         run_replace,
         {"--pattern", long_pattern, "--replacement", "", "--source-file", "-"},
         1,
         "",
         "xilitong-cli replace: the expression is not valid at character 0: 表达式太长\n"},
    };
    for (const EngineCase& c : cases) {
        // Every row gets "a" on standard input, which match and replace read as their source.
        const Outcome r = run_in_process(c.command, c.args, "a");
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// source is sent on standard input; out is the expected JSON without its closing line break.
struct GroupsCase {
    Args args;
    std::string source;
    std::string out;
};

// The number of groups is the expression's, with matches or without.
TEST(InputChecks, GroupsAreKnownWithoutAMatch) {
    // The non-capturing group is not counted, so "(?:x)(y)|(z)" has 2 groups. The groups count
    // comes from the expression even when count is 0, and an expression that fails to parse
    // reports 0 groups.
    const std::vector<GroupsCase> cases = {
        {{"--pattern", "(x)(y)"}, "ab", R"({"ok": true, "count": 0, "groups": 2, "matches": []})"},
        {{"--pattern", "(?:x)(y)|(z)"}, "ab", R"({"ok": true, "count": 0, "groups": 2, "matches": []})"},
        {{"--pattern", "(a)"},
         "ab",
         R"({"ok": true, "count": 1, "groups": 1, "matches": [{"text": "a", "groups": ["a"]}]})"},
        {{"--pattern", "(a"},
         "ab",
         R"x({"ok": false, "error": {"kind": "syntax", "offset": 0, "message": "缺少右括号 )"}, "count": 0, "groups": 0, "matches": []})x"},
    };
for (const GroupsCase& c : cases) {
    Args args = c.args;
    // The option is appended after the row's own options, so every row reads its source from
    // standard input.
    args.insert(args.end(), {"--source-file", "-"});
    const Outcome r = run_in_process(run_match, args, c.source);
    // c.args[1] is the pattern, which labels a failing row.
    EXPECT_EQ(r.out, c.out + "\n") << c.args[1];
}
}

}  // namespace
}  // namespace xlt::cli
