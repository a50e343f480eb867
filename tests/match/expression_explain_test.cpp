/*
 * Checks explain_expression, which turns a GBK pattern into a flat list of parts, each with a
 * depth and a GBK line. It also checks explanation_at, which finds the innermost part covering a
 * character offset. The helper tree renders that list as UTF-8 lines indented two spaces per
 * depth, so each case compares one string. The options for case, multi-line mode and quote
 * substitution change the wording, and an invalid pattern yields no parts.
 */
#include "match/expression_explain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"

namespace xlt::match {
namespace {

// The explanation as an indented tree, as the companion prints it (UTF-8).
std::string tree(const std::string& pattern, bool case_sensitive = true, bool multiline = false,
                 bool quotes = false) {
    std::string out;
    for (const ExplainedPart& p :
         explain_expression(text::utf8_to_gbk(pattern), case_sensitive, multiline, quotes)) {
        // Depth 0 is the top level and a part inside a group is one deeper, so "(a)" prints its
        // "a" two spaces in.
        out += std::string(2 * p.depth, ' ') + text::gbk_to_utf8(p.line) + "\n";
    }
    return out;
}

TEST(ExpressionExplainTest, EveryConstructOfTheFlavour) {
    struct Case {
        std::string pattern;
        std::string expected;
    };
    // Each expected line is the construct as written, a full-width colon, then its meaning; a
    // quantifier and its laziness join the atom they repeat on one line, as in "d{2,5}?".
    const std::vector<Case> cases = {
        {R"(\d+)", "\\d+ ：一个或多个数字（0-9）\n"},
        {R"([\S\s]*?)", "[\\S\\s]*? ：任意字符（含换行），尽量少\n"},
        {R"([\s\S])", "[\\s\\S] ：任意字符（含换行）\n"},
        {R"(\D\w\W\s\S)",
         "\\D ：非数字的任意字符\n\\w ：单词字符（字母、数字或下划线）\n\\W ：非单词字符\n"
         "\\s ：空白字符（空格、制表符、换行等）\n\\S ：非空白字符\n"},
        {".*", ".* ：零个或多个除换行符（LF）以外的任意字符\n"},
        {"a?b{3}c{2,}d{2,5}?",
         "a? ：零个或一个字符 a\nb{3} ：3 个字符 b\nc{2,} ：至少 2 个字符 c\n"
         "d{2,5}? ：2 到 5 个字符 d，尽量少\n"},
        {"[a-z0-9]", "[a-z0-9] ：字符类 [a-z0-9] 中的任一字符\n"},
        {"[^<]+", "[^<]+ ：一个或多个不在 [^<] 中的任一字符\n"},
        {"[^]", "[^] ：任意字符（含换行）\n"},
        {"[]", "[] ：不存在的字符（此字符类不匹配任何字符）\n"},
        {R"(\<b\>)",
         "\\< ：字符 <（在此写法中不是单词边界）\nb ：字符 b\n"
         "\\> ：字符 >（在此写法中不是单词边界）\n"},
        {R"(\n\r\t\x41\u4E2D )",
         "\\n ：换行符（LF）\n\\r ：回车符（CR）\n\\t ：制表符\n\\x41 ：字符 A\n"
         "\\u4E2D ：字符 中\n  ：空格\n"},
        {R"(^\b\B$)",
         "^ ：文本开头（多行模式下也匹配每行开头）\n\\b ：单词边界\n\\B ：非单词边界\n"
         "$ ：文本末尾（多行模式下也匹配每行末尾）\n"},
        {"(a)(b|c)+\\2",
         "(…) ：第 1 个子匹配\n  a ：字符 a\n(…)+ ：第 2 个子匹配，重复一次或多次\n"
         "  b ：字符 b\n  | ：或者（左右两边任选其一）\n  c ：字符 c\n"
         "\\2 ：与第 2 个子匹配相同的文本\n"},
        {"(?:x(y))*?(?=z)(?!w)",
         "(?:…)*? ：分组（不作为子匹配），重复零次或多次，尽量少\n  x ：字符 x\n"
         "  (…) ：第 1 个子匹配\n    y ：字符 y\n"
         "(?=…) ：其后必须紧跟括号中的内容（不占用字符）\n  z ：字符 z\n"
         "(?!…) ：其后不能紧跟括号中的内容（不占用字符）\n  w ：字符 w\n"},
        // A large repeat is written out again by the translator: explained once.
        {"(ab){1000}", "(…){1000} ：第 1 个子匹配，重复 1000 次\n  a ：字符 a\n  b ：字符 b\n"},
        {"中文", "中 ：字符 中\n文 ：字符 文\n"},
        {"a(", ""},  // not valid: nothing to explain
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tree(c.pattern), c.expected) << c.pattern;
    }
}

TEST(ExpressionExplainTest, OptionsChangeTheExplanation) {
    EXPECT_EQ(tree("^a$", true, true),
              "^ ：每行开头（多行模式）\na ：字符 a\n$ ：每行末尾（多行模式）\n");
    EXPECT_EQ(tree("a1", false), "a ：字符 a（不区分大小写）\n1 ：字符 1\n");
    // With quote substitution on, the token "#引号" is explained as the single double-quote
    // character it stands for.
    EXPECT_EQ(tree("#引号", true, false, true), "#引号 ：字符 \"\n");
}

TEST(ExpressionExplainTest, TheInnermostPartUnderAnOffset) {
    const auto parts = explain_expression(text::utf8_to_gbk(R"(x(\d+)中)"), true, false, false);
    // Offsets count characters of "x(\d+)中": 0 is x, 1 and 5 are the parentheses, 2 to 4 lie
    // inside \d+, 6 is the Chinese character counted as one, and 7, past the end, gives an empty
    // line.
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "x ：字符 x"},
        {1, "(…) ：第 1 个子匹配"},
        {2, "\\d+ ：一个或多个数字（0-9）"},
        {4, "\\d+ ：一个或多个数字（0-9）"},
        {5, "(…) ：第 1 个子匹配"},
        {6, "中 ：字符 中"},
        {7, ""},
    };
    for (const auto& [offset, line] : cases) {
        EXPECT_EQ(text::gbk_to_utf8(explanation_at(parts, offset)), line) << offset;
    }
}

}  // namespace
}  // namespace xlt::match
