/*
 * Tests the generate command, mostly in the same process through run_in_process with the sample on
 * standard input, and at the end as the installed binary through a shell. Success cases compare
 * the exact expression and standard error. Bad arguments must give status 2 and a single error
 * line. A generation that fails its own checks gives status 1 with its reason. --json adds that
 * reason and the check details on standard output.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "run_in_process.h"
#include "text/codepage.h"

namespace xlt::cli {
namespace {

// Standard input defaults to empty, which the cases that never read it rely on.
Outcome generate(const Args& args, const std::string& standard_input = "") {
    return run_in_process(run_generate, args, standard_input);
}

struct SuccessCase {
    Args args;
    std::string input;  // standard input, read through "--sample-file -"
    std::string output;
    // Defaults to empty, so every success case also requires silent standard error unless it names
    // a warning.
    std::string err = "";
};

TEST(GenerateCommand, PrintsTheExpression) {
    const std::string gbk_sample = text::utf8_to_gbk("价格：5");
    const std::vector<SuccessCase> cases = {
        {{"--sample-file", "-", "--target", "int:128"},
         "<span class=num>128</span>",
         R"(\<[a-z][\S\s]*?[a-z]m\>(\d+)\</[\S\s]*?[a-z]n\>)"
         "\n"},
        // Names and aliases, in command-line order.
        {{"--sample-file", "-", "--target", "日期型:2016-11-09", "--target", "int:42"},
         "2016-11-09 共 42 条",
         R"((\d{4}\-\d{2}\-\d{2}) [\u4e00-\u9fa5] (\d+) [\u4e00-\u9fa5])"
         "\n"},
        {{"--sample-file=-", "--target=IP段+端口:10.0.0.1:80"},
         "at 10.0.0.1:80",
         R"([a-z][a-z] (\d+\.\d+\.\d+\.\d+:\d+)$)"
         "\n"},
        {{"--sample-file", "-", "--target", "int:42", "--no-groups"},
         "ID:42",
         R"([A-Z][A-Z]:\d+)"
         "\n"},
        // The target text is everything after the first colon. The rules' "[a-z](.*?)[a-z]"
        // takes "" on its own sample, so the expression is tightened.
        {{"--sample-file", "-", "--target", "any:a:b"}, "xa:by", "x(.*?)y\n"},
        // Lone LF and lone CR become CR LF, which the expression writes as "\s+".
        {{"--sample-file", "-", "--target", "int:5"},
         "x\n5",
         R"([a-z]\s+(\d+)$)"
         "\n"},
        {{"--sample-file", "-", "--target", "int:5"},
         "x\r5",
         R"([a-z]\s+(\d+)$)"
         "\n"},
        // A UTF-8 byte-order mark is not part of the text.
        {{"--sample-file", "-", "--target", "int:5"}, "\xEF\xBB\xBFx5", "[a-z](\\d+)$\n"},
        // GBK in, GBK out; arguments stay UTF-8.
        {{"--sample-file", "-", "--encoding", "gbk", "--target", "int:5"},
         gbk_sample,
         text::utf8_to_gbk(R"([\u4e00-\u9fa5][\u4e00-\u9fa5]：(\d+)$)") + "\n"},
        // A character that GBK lacks becomes "?", and standard error says so.
        {{"--sample-file", "-"},
         "a😀",
         "[a-z]\\?\n",
         "xilitong-cli generate: standard input: '😀' (U+1F600, character 1) is not in GBK and "
         "becomes ?\n"},
    };
    // Status, output and standard error are all compared exactly, so a stray warning fails a case.
    for (const auto& c : cases) {
        const Outcome run = generate(c.args, c.input);
        EXPECT_EQ(run.status, 0) << c.input << "\n" << run.err;
        EXPECT_EQ(run.out, c.output) << c.input;
        EXPECT_EQ(run.err, c.err) << c.input;
    }
}

struct ErrorCase {
    Args args;
    std::string input;
    std::string message_part;
};

TEST(GenerateCommand, RejectsBadInputWithOneLineAndStatusTwo) {
    const std::vector<ErrorCase> cases = {
        {{"--sample-file", "-", "--target", "float:1"}, "1", "unknown target kind 'float'"},
        {{"--sample-file", "-", "--target", "12"}, "12", "KIND:TEXT"},
        {{"--sample-file", "-", "--target", "int:"}, "12", "no text"},
        {{"--sample-file", "/nonexistent/sample.txt"}, "", "cannot read /nonexistent/sample.txt"},
        {{"--sample-file", "-"}, "ab\xFF", "not valid UTF-8"},
        {{"--sample-file", "-", "--encoding", "gbk"}, "ab\x81\x7F", "not valid GBK"},
        {{"--sample-file", "-"}, std::string("a\0b", 3), "NUL"},
        {{"--sample-file", "-", "--encoding", "latin1"}, "a", "unknown encoding"},
        {{"--target", "int:1"}, "1", "--sample-file is required"},
        {{"--sample-file"}, "", "--sample-file needs a value"},
        {{"--sample-file", "-", "--groups"}, "", "unknown argument '--groups'"},
        {{"--sample-file", "-", "--source-file", "-"}, "", "cannot both be read"},
        {{"--sample-file", "-", "--source-file", "/nonexistent/page.html"},
         "x",
         "cannot read /nonexistent/page.html"},
        {{"--sample-file", "-", "--json=yes"}, "x", "--json takes no value"},
    };
    for (const auto& c : cases) {
        const Outcome run = generate(c.args, c.input);
        EXPECT_EQ(run.status, 2) << c.message_part;
        EXPECT_EQ(run.out, "") << c.message_part;
        EXPECT_NE(run.err.find(c.message_part), std::string::npos) << run.err;
        // The first newline must be the last character, so the error is one line ending in a
        // newline.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

struct FailedCase {
    std::string name;
    Args args;
    std::string input;
    std::string reason;  // the one line on standard error, after "xilitong-cli generate: "
};

// An expression that does not compile or misses the sample's own targets was once printed
// with status 0 ("生成成功" in the window), the reason only under --json.
TEST(GenerateCommand, AFailedGenerationIsStatusOneWithItsReason) {
    // Ten thousand targets build an expression too long to use. For example, i = 0 adds "any:w0x"
    // and words "w0x", and i = 1 adds "any:w1x" and " w1x". Each target is then a word of the
    // sample.
    Args many = {"--sample-file", "-"};
    std::string words;
    for (int i = 0; i < 10000; ++i) {
        many.push_back("--target");
        many.push_back("any:w" + std::to_string(i) + "x");
        words += (i ? " w" : "w") + std::to_string(i) + "x";
    }
    const std::vector<FailedCase> cases = {
        {"not in the sample",
         {"--sample-file", "-", "--target", "int:999"},
         "ab 128",
         "待取文本「999」不在样本中"},
        {"kind",
         {"--sample-file", "-", "--target", "int:abc"},
         "ID:abc",
         "待取文本「abc」的文本属性与样本不符"},
        {"does not compile", many, words, "生成失败：表达式无法使用（表达式太长）"},
    };
    for (const FailedCase& c : cases) {
        const Outcome plain = generate(c.args, c.input);
        EXPECT_EQ(plain.status, 1) << c.name;
        EXPECT_EQ(plain.out, "") << c.name;
        EXPECT_EQ(plain.err, "xilitong-cli generate: " + c.reason + "\n") << c.name;

        // With --json the status stays 1 and standard error is unchanged. Standard output starts
        // with ok false and carries the same reason as "outcome".
        Args with_json = c.args;
        with_json.push_back("--json");
        const Outcome json = generate(with_json, c.input);
        EXPECT_EQ(json.status, 1) << c.name;
        EXPECT_EQ(json.out.rfind("{\n  \"ok\": false,\n  \"expression\": ", 0), 0u) << c.name;
        EXPECT_NE(json.out.find("\"outcome\": \"" + c.reason + "\""), std::string::npos) << c.name;
        EXPECT_EQ(json.err, plain.err) << c.name;
    }
    // A successful --json run starts with ok true and has status 0.
    const Outcome ok = generate({"--sample-file", "-", "--target", "int:128", "--json"}, "ab 128");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out.rfind("{\n  \"ok\": true,", 0), 0u) << ok.out;
}

// A page of 30 links around the sample's own, with two other links of the page.
std::string link_page() {
    // The sample's link becomes the first of 30 nav links. The logo and beian links are the two
    // other links of the page.
    std::string page = "<div class=\"top\"><a class=\"logo\" href=\"/\">首页</a></div>\n<ul>\n";
    for (int i = 1; i <= 30; ++i) {
        const std::string href =
            i == 1 ? "/docs/intro.html" : "/docs/" + std::to_string(i) + ".html";
        page +=
            "  <li><a class=\"nav\" href=\"" + href + "\">第" + std::to_string(i) + "章</a></li>\n";
    }
    return page + "</ul>\n<p><a class=\"beian\" href=\"/beian\">备案</a></p>\n";
}

// --source-file makes the command check the expression against the page as well as the sample.
TEST(GenerateCommand, ChecksAgainstTheSourceFileAndReportsInJson) {
    const std::string path = testing::TempDir() + "generate_links.html";
    std::ofstream(path, std::ios::binary) << link_page();
    const std::string sample = R"x(<a class="nav" href="/docs/intro.html">入门</a>)x";
    const Args args = {"--sample-file", "-", "--target", "any:/docs/intro.html",
                       "--source-file", path};

    const Outcome plain = generate(args, sample);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, R"x(<a\s+class="nav"\s+href="(.*?)">[^<]*</a>)x"
                         "\n");

    Args with_json = args;
    with_json.push_back("--json");
    const Outcome json = generate(with_json, sample);
    EXPECT_EQ(json.status, 0) << json.err;
    // The JSON must show the rules step failing on the sample and the skeleton step matching all
    // 30 records with 2 stray. The final expression passes both the sample and the records check.
    for (
        const char* part : {
            R"x("expression": "<a\\s+class=\"nav\"\\s+href=\"(.*?)\">[^<]*</a>")x",
            R"x("sample": {"ran": true, "passed": true})x",
            R"x("source_place": {"ran": false, "passed": false})x",
            R"x("records": {"ran": true, "passed": true})x",
            R"x("records_found": 30)x",
            R"x("records_matched": 30)x",
            R"x("tightened": true)x",
            R"x("steps": ["rules: failed sample", "skeleton: failed records (30 of 30 matched, 2 stray)", "records: passed"])x",
            R"x("outcome": "生成成功：源文本中找到 30 条同类记录，全部取到")x",
        }) {
        EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;
    }

    // Without a source, the sample alone is checked.
    const Outcome alone =
        generate({"--sample-file", "-", "--target", "any:/docs/intro.html", "--json"}, sample);
    EXPECT_NE(alone.out.find(R"x("outcome": "生成成功（已按样本与源文本收紧）")x"),
              std::string::npos)
        << alone.out;
    EXPECT_NE(alone.out.find(R"x("records": {"ran": false, "passed": false})x"), std::string::npos)
        << alone.out;
}

// In GBK JSON a character whose second byte is a backslash (盶 is B1 5C) stays whole:
// escaping that byte would break the character and leave an invalid escape after it.
TEST(GenerateCommand, GbkJsonKeepsACharacterWithABackslashByteWhole) {
    // Without groups the rules' expression stands, the character written in it as it is.
    const std::string sample = "<b>\xB1\x5C</b>";
    const Outcome json = generate(
        {"--sample-file", "-", "--target", "any:b", "--encoding", "gbk", "--json", "--no-groups"},
        sample);
    EXPECT_EQ(json.status, 0) << json.err;
    // The expected JSON holds the two bytes as they are, with no escape added before 5C.
    EXPECT_NE(json.out.find("\"expression\": \"<.*?>\xB1\x5C</.*?>\","), std::string::npos)
        << json.out;
}

TEST(GenerateCommand, HelpNamesEveryKindAndAlias) {
    // --help must exit 0 and name every target kind with its alias, and every option.
    const Outcome run = generate({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* word :
         {"通常方式", "整数型", "日期型", "手机号", "IP段", "IP段+端口", "any", "int", "date",
          "mobile", "ip-port", "--no-groups", "--encoding", "--source-file", "--json",
          "--case-sensitive", "--multiline", "--no-global"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

// The installed program, through a shell: arguments, files and exit status as a script
// sees them.
Outcome run_program(const std::string& arguments) {
    // Standard error is discarded, so only standard output and the exit status are seen. The
    // returned Outcome's err is always empty.
    const std::string command = std::string(XLT_CLI) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0, at end of output or on error.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    // pclose returns the shell's wait status, which WIFEXITED and WEXITSTATUS decode; a shell
    // killed by a signal gives -1.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, ""};
}

TEST(GenerateProgram, ReadsTheSampleFileAndReportsErrorsByStatus) {
    const std::string path = testing::TempDir() + "generate_sample.txt";
    std::ofstream(path, std::ios::binary) << "<span class=num>128</span>";
    const Outcome ok = run_program("generate --sample-file " + path + " --target int:128");
    EXPECT_EQ(ok.status, 0);
    // The same expression as the first in-process case, reached through a real file path.
    EXPECT_EQ(ok.out, "\\<[a-z][\\S\\s]*?[a-z]m\\>(\\d+)\\</[\\S\\s]*?[a-z]n\\>\n");

    // A missing sample file ends with status 2 and prints nothing on standard output.
    const Outcome missing = run_program("generate --sample-file " + path + ".missing");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
}

}  // namespace
}  // namespace xlt::cli
