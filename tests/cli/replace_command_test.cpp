#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "run_in_process.h"
#include "text/codepage.h"

namespace xlt::cli {
namespace {

using Result = Outcome;

class ReplaceCommandTest : public ::testing::Test {
protected:
    Result run(const Args& args) { return run_in_process(run_replace, args); }
    std::string file(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_ = [] {
        auto d =
            std::filesystem::temp_directory_path() /
            ("xlt-replace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(d);
        return d;
    }();
};

TEST_F(ReplaceCommandTest, ReplacesWithTheComponentsDollarRules) {
    struct Case {
        Args options;  // after --source-file
        std::string source;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"--pattern", R"((\w+)@(\w+))", "--replacement", "$2 at $1"},
         "me@home, you@work",
         "home at me, work at you"},
        {{"--pattern", "b", "--replacement", "[$`|$&|$']"}, "abc", "a[a|b|c]c"},
        {{"--pattern", "a", "--replacement", "$$1 $0 $9 $"}, "xa", "x$1 $0 $9 $"},
        // $10 when there are ten groups, else $1 and a "0".
        {{"--pattern", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "--replacement", "$10|$1"},
         "abcdefghij",
         "j|a"},
        {{"--pattern", "(a)", "--replacement", "$10"}, "a", "a0"},
        {{"--pattern", "A", "--replacement", "x"}, "aA", "xx"},
        {{"--pattern", "A", "--replacement", "x", "--case-sensitive"}, "aA", "ax"},
        {{"--pattern", "a", "--replacement", "x", "--no-global"}, "aa", "xa"},
        {{"--pattern", "^", "--replacement", "> ", "--multiline"}, "a\nb", "> a\n> b"},
        {{"--pattern", "#引号", "--replacement", "'", "--quotes"}, "say \"中文\"", "say '中文'"},
        {{"--pattern", "中.", "--replacement", "[$&]"}, "一中文二", "一[中文]二"},
        {{"--pattern", "x", "--replacement", ""}, "", ""},
        {{"--pattern", "x", "--replacement", "y"}, "abc", "abc"},
    };
    for (const Case& c : cases) {
        Args args = {"--source-file", file("source.txt", c.source)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << c.options[1] << " " << r.err;
        EXPECT_EQ(r.out, c.expected) << c.options[1];
    }
}

// The result goes out in parts as it is made: many replacements, and one longer than a
// part ($' on the first match only), in UTF-8 and in GBK, come out whole and in order.
TEST_F(ReplaceCommandTest, ALargeResultComesWhole) {
    std::string source;
    std::string every;
    for (int i = 0; i < 8000; ++i) {
        const std::string cell = "中" + std::to_string(i) + "文";
        source += "<td>" + cell + "</td>\n";
        every += "[" + cell + "]\n";
    }
    const std::string rest = source.substr(source.find("</td>") + 5);
    const std::string first_only = "[中0文]" + rest + rest;
    for (const bool gbk : {false, true}) {
        const auto as = [&](const std::string& utf8) {
            return gbk ? text::utf8_to_gbk(utf8) : utf8;
        };
        const std::string path = file("page.html", as(source));
        const std::vector<std::pair<Args, std::string>> cases = {
            {{"--replacement", "[$1]"}, every},
            {{"--replacement", "[$1]$'", "--no-global"}, first_only},
        };
        for (const auto& [options, expected] : cases) {
            Args args = {"--source-file", path, "--pattern", "<td>(.*?)</td>"};
            args.insert(args.end(), options.begin(), options.end());
            if (gbk) {
                args.insert(args.end(), {"--encoding", "gbk"});
            }
            const Result r = run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, as(expected)) << options[1] << (gbk ? " GBK" : "");
        }
    }
}

TEST_F(ReplaceCommandTest, FilesAndEncodings) {
    const std::string source = file("gbk.txt", text::utf8_to_gbk("价格：12 元"));
    const std::string replacement = file("r.txt", text::utf8_to_gbk("<$&>"));
    const Result r = run({"--pattern", R"(\d+)", "--replacement-file", replacement, "--source-file",
                          source, "--encoding", "gbk"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text::gbk_to_utf8(r.out), "价格：<12> 元");

    // The pattern file's last line break is not part of the expression.
    const Result from_file = run({"--pattern-file", file("p.txt", "\\d+\r\n"), "--replacement", "#",
                                  "--source-file", source, "--encoding", "gbk"});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(text::gbk_to_utf8(from_file.out), "价格：# 元");
}

TEST_F(ReplaceCommandTest, InvalidExpressionAndUsageErrors) {
    const std::string source = file("s.txt", "abc");
    Result r = run({"--pattern", "a(b", "--replacement", "x", "--source-file", source});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("1: 缺少右括号 )"), std::string::npos) << r.err;

    const std::vector<Args> usage = {
        {"--pattern", "a", "--source-file", source},
        {"--replacement", "a", "--source-file", source},
        {"--pattern", "a", "--replacement", "x"},
        {"--pattern", "a", "--pattern", "b", "--replacement", "x", "--source-file", source},
        {"--pattern", "a", "--replacement", "x", "--source-file", (dir_ / "none").string()},
        {"--pattern", "a", "--replacement-file", "", "--source-file", source},
        {"--pattern", "a", "--replacement", "x", "--source-file", source, "--encoding", "big5"},
        {"--pattern", "a", "--replacement", "x", "--source-file", source, "--bogus"},
        {"--pattern", "a", "--replacement"},
        {"--pattern", "a", "--replacement", "x", "--source-file", source, "--timeout", "-1"},
    };
    for (const Args& args : usage) {
        r = run(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_NE(r.err, "") << args.back();
    }
}

// A run that backtracks past its time is a failure, not the source unchanged.
TEST_F(ReplaceCommandTest, RunPastItsTimeFails) {
    std::string lines;
    for (int i = 0; i < 20; ++i) {
        lines += std::string(25, 'x') + "\n";
    }
    const std::string source = file("s.txt", lines + "y");
    const Result r = run({"--pattern", "(x+x+)+y", "--replacement", "z", "--source-file", source,
                          "--timeout", "0.2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("timeout"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace xlt::cli
