/*
 * Runs the explain command in the same process through run_in_process and checks status, standard
 * output and standard error against a table. Status 0 prints one line per pattern element, with
 * nested elements indented. A pattern that does not parse gives 1 and bad arguments give 2.
 * Standard error must be empty exactly when the status is 0.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "run_in_process.h"

namespace xlt::cli {
namespace {

using Result = Outcome;

Result run(const Args& args) {
    return run_in_process(run_explain, args);
}

TEST(ExplainCommandTest, PrintsTheTreeAndItsOptions) {
    struct Case {
        Args args;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--pattern", R"(<b>(\d+)</b>$)", "--case-sensitive"},
         0,
         "< ：字符 <\nb ：字符 b\n> ：字符 >\n(…) ：第 1 个子匹配\n  \\d+ ：一个或多个数字（0-9）\n"
         "< ：字符 <\n/ ：字符 /\nb ：字符 b\n> ：字符 >\n"
         "$ ：文本末尾（多行模式下也匹配每行末尾）\n"},
        // Case is ignored unless --case-sensitive, as in match and generate; --ignore-case
        // says the same.
        {{"--pattern", "b$", "--multiline"},
         0,
         "b ：字符 b（不区分大小写）\n$ ：每行末尾（多行模式）\n"},
        {{"--pattern", "b", "--ignore-case"}, 0, "b ：字符 b（不区分大小写）\n"},
        {{"--pattern", "b", "--ignore-case", "--case-sensitive"}, 2, ""},
        {{"--pattern", ""}, 0, ""},
        {{"--pattern", "a{3,2}"}, 1, ""},
        {{}, 2, ""},
        {{"--pattern"}, 2, ""},
        {{"--pattern", "a", "--global"}, 2, ""},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        // The last argument labels a failing case; an empty argument list is labelled with
        // nothing.
        EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(r.out, c.out) << (c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(r.err.empty(), c.status == 0) << r.err;
    }
    // The table checks only status and output, so the wording of one parse error is checked here.
    EXPECT_NE(run({"--pattern", "a{3,2}"}).err.find("1: 量词 {3,2} 的范围颠倒"), std::string::npos);
}

}  // namespace
}  // namespace xlt::cli
