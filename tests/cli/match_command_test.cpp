/*
 * Tests the match command's JSON on standard output, its status and its standard error, by running
 * it in-process with arguments only. The fixture gives each test a folder of its own under the
 * system temp folder; file() writes into it and TearDown removes it whole. The table test writes
 * each case's source to the same file name, puts --source-file first and the case's options after
 * it, and compares the whole output. The other tests cover a large output, a pattern read from a
 * file, a pattern file's last line break and usage errors.
 */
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

using Result = Outcome;

// Runs match with arguments only; every test here gives its source, and any pattern file, as
// files.
Result run(const Args& args) {
    return run_in_process(run_match, args);
}

class MatchCommandTest : public ::testing::Test {
protected:
    // Writes in binary mode, so GBK bytes and line breaks reach the file unchanged. A later write
    // to the same name replaces the earlier content, which the table test relies on.
    std::string file(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // This is built when the fixture is constructed, while the test it serves is current, so
    // current_test_info() names that test and each test gets a folder of its own.
    std::filesystem::path dir_ = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("xlt-match-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(d);
        return d;
    }();
};

// options must begin with --pattern and its value, because options[1] labels a failing case.
struct Case {
    Args options;          // after --source-file
    std::string source;    // file content
    std::string expected;  // standard output
    int status;
};

TEST_F(MatchCommandTest, PrintsMatchesAsJson) {
    const std::vector<Case> cases = {
        {{"--pattern", "(a)|(b)"},
         "b",
         R"({"ok": true, "count": 1, "groups": 2, "matches": [{"text": "b", "groups": ["", "b"]}]})",
         0},
        {{"--pattern", "(a"},
         "b",
         R"x({"ok": false, "error": {"kind": "syntax", "offset": 0, "message": "缺少右括号 )"}, "count": 0, "groups": 0, "matches": []})x",
         1},
        {{"--pattern", "x#引号[b-a]", "--quotes"},
         "b",
         R"({"ok": false, "error": {"kind": "syntax", "offset": 5, "message": "字符类 [b-a] 的范围颠倒"}, "count": 0, "groups": 0, "matches": []})",
         1},
        // A run that backtracks past its time fails, never "no match".
        {{"--pattern", "(x+x+)+y", "--timeout", "0.2"},
         [] {
             // Twenty lines of 25 "x", and the only "y" follows a line break, so no match exists.
             // The nested + can split each run of x in very many ways before it fails, so only the
             // 0.2-second timeout ends the search; the error still reports groups 1, the
             // expression's count.
             std::string lines;
             for (int i = 0; i < 20; ++i) {
                 lines += std::string(25, 'x') + "\n";
             }
             return lines + "y";
         }(),
         R"({"ok": false, "error": {"kind": "timeout", "message": "匹配超时：表达式在此文本上回溯过多"}, "count": 0, "groups": 1, "matches": []})",
         1},
        // Without a deadline a position may take as long as it needs: nested repeats that
        // may both match the empty text, tried at every split before the one match.
        {{"--pattern", "(?:([^c]?){1,})+$", "--timeout", "0"},
         std::string(12, 'a') + "c",
         R"({"ok": true, "count": 1, "groups": 1, "matches": [{"text": "", "groups": [""]}]})",
         0},
        {{"--pattern", "a", "--timeout", "0"},
         "a",
         R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "a", "groups": []}]})",
         0},
        {{"--pattern", "x"}, "b", R"({"ok": true, "count": 0, "groups": 0, "matches": []})", 0},
        {{"--pattern", "A"},
         "aA",
         R"({"ok": true, "count": 2, "groups": 0, "matches": [{"text": "a", "groups": []}, {"text": "A", "groups": []}]})",
         0},
        {{"--pattern", "A", "--case-sensitive", "--no-global"},
         "aAA",
         R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "A", "groups": []}]})",
         0},
        {{"--pattern", "^b"}, "a\nb", R"({"ok": true, "count": 0, "groups": 0, "matches": []})", 0},
        {{"--pattern", "^b", "--multiline"},
         "a\nb",
         R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "b", "groups": []}]})",
         0},
        {{"--pattern", "#引号.+#引号", "--quotes"},
         "x\"a\\\n\"",
         R"({"ok": true, "count": 0, "groups": 0, "matches": []})",
         0},
        {{"--pattern", "#引号[^#引号]+#引号", "--quotes"},
         "x\"a\\\t\x01\"",
         R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "\"a\\\t\u0001\"", "groups": []}]})",
         0},
        // Backspace and form feed in their short escapes, as the JSON library writes them.
        {{"--pattern", "a.."},
         "a\b\f",
         R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "a\b\f", "groups": []}]})",
         0},
        {{"--pattern", "中(.)"},
         "中文",
         R"({"ok": true, "count": 1, "groups": 1, "matches": [{"text": "中文", "groups": ["文"]}]})",
         0},
        {{"--pattern", "(.)", "--encoding", "gbk"},
         "\xD6\xD0",
         R"({"ok": true, "count": 1, "groups": 1, "matches": [{"text": "中", "groups": ["中"]}]})",
         0},
    };
    // Each case writes to source.txt again, and file() overwrites it, so no case sees an earlier
    // case's text.
    for (const Case& c : cases) {
        Args args = {"--source-file", file("source.txt", c.source)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status) << c.options[1];
        // Every output is one JSON line ending in a line break, for failures as well as successes.
        EXPECT_EQ(r.out, c.expected + "\n") << c.options[1];
        // Failed matches and timeouts leave standard error empty as well; the status and the
        // JSON's "ok" field carry the failure.
        EXPECT_EQ(r.err, "") << c.options[1];
    }
}

// The output goes out in chunks as it is made: many matches and one text longer than a
// chunk, with escapes and Chinese throughout, come out whole and in order.
TEST_F(MatchCommandTest, ALargeOutputComesWhole) {
    // Escapes only the quote, the backslash and the tab, the only characters in these cells that
    // JSON needs escaped. Chinese bytes pass through unchanged, as the command writes them.
    const auto json_string = [](const std::string& utf8) {
        std::string out = "\"";
        for (const char c : utf8) {
            out += c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\t' ? "\\t" : std::string(1, c);
        }
        return out + "\"";
    };
    std::string source;
    std::vector<std::string> cells;
    // 6000 short cells, each holding a quote, a backslash, a tab and Chinese, and each numbered,
    // so a dropped or repeated piece of output changes the text.
    for (int i = 0; i < 6000; ++i) {
        cells.push_back("中\"" + std::to_string(i) + "\\\t文");
    }
    std::string long_cell;
    // One cell of 20000 pieces, every seventh a quote and a backslash, so this one match is far
    // longer than any other and full of escapes.
    for (int i = 0; i < 20000; ++i) {
        long_cell += i % 7 == 0 ? "\"\\" : "文字a";
    }
    // Put in the middle, at 3000, so ordinary matches come both before and after it; the count
    // becomes 6001.
    cells.insert(cells.begin() + 3000, long_cell);
    std::string expected = R"({"ok": true, "count": )" + std::to_string(cells.size()) +
                           R"(, "groups": 1, "matches": [)";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        source += "<td>" + cells[i] + "</td>\n";
        const std::string text = json_string("<td>" + cells[i] + "</td>");
        // The first match has no leading comma. The text is the whole <td>…</td>, and its one
        // group is the cell alone, because the lazy .*? stops at the first </td>.
        expected += (i ? ", {\"text\": " : "{\"text\": ") + text + ", \"groups\": [" +
                    json_string(cells[i]) + "]}";
    }
    expected += "]}\n";
    const Result r =
        run({"--source-file", file("page.html", source), "--pattern", "<td>(.*?)</td>"});
    EXPECT_EQ(r.status, 0);
    // Checks that the output really is large before it is compared; ASSERT stops the test here if
    // it is not.
    ASSERT_GT(r.out.size(), std::size_t{256} * 1024);
    EXPECT_EQ(r.out, expected);
}

TEST_F(MatchCommandTest, ReadsThePatternFromAFile) {
    // --encoding gbk applies to the pattern file as well as to the source, so the GBK pattern
    // matches the two GBK characters as one run.
    const Result r = run({"--pattern-file", file("p.txt", "\xD6\xD0+"), "--encoding", "gbk",
                          "--source-file", file("s.txt", "\xD6\xD0\xD6\xD0")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out,
        R"({"ok": true, "count": 1, "groups": 0, "matches": [{"text": "中中", "groups": []}]})"
        "\n");
}

// What `generate` prints ends with a line break, and so does a file an editor saved: the
// last one is not part of the expression, so `generate | match --pattern-file -` works.
TEST_F(MatchCommandTest, APatternFilesLastLineBreakIsNotPartOfIt) {
    struct LineBreakCase {
        std::string pattern_file;
        std::string expected_count;
    };
    // With "ab\n\n" the pattern keeps "ab\n", which matches only across the first line break of
    // "ab\nab", so the count falls to 1. "\r\n" is dropped whole, as "\n" is.
    const std::vector<LineBreakCase> cases = {
        {"ab", "\"count\": 2"},
        {"ab\n", "\"count\": 2"},
        {"ab\r\n", "\"count\": 2"},
        {"ab\n\n", "\"count\": 1"},  // only the last one goes: "ab\n" is left
    };
    const std::string source = file("s.txt", "ab\nab");
    for (const LineBreakCase& c : cases) {
        const Result r =
            run({"--pattern-file", file("p.txt", c.pattern_file), "--source-file", source});
        // PrintToString shows the line breaks in the pattern as escapes, so a failing row can be
        // told apart.
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(c.pattern_file) << r.err;
        EXPECT_NE(r.out.find(c.expected_count), std::string::npos)
            << ::testing::PrintToString(c.pattern_file) << r.out;
    }
}

TEST_F(MatchCommandTest, UsageAndFileErrorsGiveStatusTwo) {
    const std::string source = file("s.txt", "a");
    // Covers no arguments, each missing required option, a source that is missing or is a folder,
    // a missing pattern file, both pattern options at once, an unknown encoding, --global (which
    // match refuses), an option without its value, and a timeout that is negative or carries a
    // unit.
    const std::vector<Args> cases = {
        {},
        {"--pattern", "a"},
        {"--source-file", source},
        {"--pattern", "a", "--source-file", dir_.string() + "/missing.txt"},
        {"--pattern", "a", "--source-file", dir_.string()},  // a folder
        {"--pattern-file", dir_.string() + "/missing.txt", "--source-file", source},
        {"--pattern", "a", "--pattern-file", source, "--source-file", source},
        {"--pattern", "a", "--source-file", source, "--encoding", "latin1"},
        {"--pattern", "a", "--source-file", source, "--global"},
        {"--pattern", "a", "--source-file"},
        {"--pattern", "a", "--source-file", source, "--timeout", "-1"},
        {"--pattern", "a", "--source-file", source, "--timeout", "5s"},
        {"--pattern", "a", "--source-file", source, "--timeout"},
    };
    for (const Args& args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
        // Here only a non-empty report is required, not its wording.
        EXPECT_NE(r.err, "") << ::testing::PrintToString(args);
    }
}

}  // namespace
}  // namespace xlt::cli
