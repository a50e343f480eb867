#include "match/expression_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/regex_object.h"
#include "text/codepage.h"

namespace xlt::match {
namespace {

struct Case {
    std::string pattern;  // UTF-8
    std::size_t offset;   // in characters of the pattern as written
    std::string message;  // UTF-8
};

TEST(ExpressionCheckTest, SyntaxErrorsGiveTheirPlaceAndReason) {
    const std::vector<Case> cases = {
        {R"((\d+)", 0, "缺少右括号 )"},
        {R"(ab(c(d)e)", 2, "缺少右括号 )"},
        {R"(a))", 1, "多余的右括号 )"},
        {R"(a{2,1})", 1, "量词 {2,1} 的范围颠倒"},
        {R"(a{10,09}?)", 1, "量词 {10,09} 的范围颠倒"},
        {R"(a{70000})", 1, "量词的次数太大（最多 65535）"},
        {R"((?<=a)b)", 0, "不支持后行断言 (?<=…)"},
        {R"(x(?<!a)b)", 1, "不支持否定后行断言 (?<!…)"},
        {R"((?<n>a))", 0, "不支持命名分组"},
        {R"((?i)a)", 0, "不支持的分组写法 (?i…)"},
        {R"(*a)", 0, "数量词前没有可重复的内容"},
        {R"(a**)", 2, "数量词前没有可重复的内容"},
        {R"(^*)", 1, "数量词前没有可重复的内容"},
        {R"(a|+)", 2, "数量词前没有可重复的内容"},
        {R"([z-a])", 1, "字符类 [z-a] 的范围颠倒"},
        {R"(x[ab)", 1, "缺少右方括号 ]"},
        {R"(ab\)", 2, "表达式末尾的 \\ 后面缺少字符"},
        {R"([a\)", 2, "表达式末尾的 \\ 后面缺少字符"},
        // Chinese characters count one each.
        {R"(中文(\d+)", 2, "缺少右括号 )"},
        {"中文[甲-乙]", 3, "字符类 [甲-乙] 的范围颠倒"},
        // Line breaks count as written.
        {"a\r\n(b", 3, "缺少右括号 )"},
        // Translated, but more than the engine compiles: its reason, for the whole
        // expression (it was a bare "表达式有误" without a place).
        {std::string(32767, 'a'), 0, "表达式太长"},
        {[] {
             std::string groups;
             for (int i = 0; i < 10000; ++i) {
                 groups += "(.*?) ";
             }
             return groups;
         }(),
         0, "表达式太长"},
        {[] {
             std::string groups;
             for (int i = 0; i < 65536; ++i) {
                 groups += "()";
             }
             return groups;
         }(),
         0, "子匹配太多（最多 65535 个）"},
    };
    for (const Case& c : cases) {
        const auto error = syntax_error(text::utf8_to_gbk(c.pattern), false, false, false);
        ASSERT_TRUE(error.has_value()) << c.pattern.substr(0, 40);
        EXPECT_EQ(error->offset, c.offset) << c.pattern;
        EXPECT_EQ(text::gbk_to_utf8(error->message), c.message) << c.pattern;
        // The component agrees that the pattern is invalid.
        RegexObject regex;
        EXPECT_FALSE(regex.create(text::utf8_to_gbk(c.pattern), "abc")) << c.pattern;
    }
}

TEST(ExpressionCheckTest, ValidExpressionsHaveNoError) {
    for (const char* pattern : {"", R"((\d+))", "[\\S\\s]*?", R"(a{2,})", "中文", "(?:a)(?=b)"}) {
        EXPECT_FALSE(syntax_error(text::utf8_to_gbk(pattern), false, true, true)) << pattern;
    }
}

TEST(ExpressionCheckTest, OffsetsCountTheQuoteTokenAsWritten) {
    // "#引号" stands for one quote in the run but is three characters in the box.
    const auto error = syntax_error(text::utf8_to_gbk("#引号a#引号(b"), false, false, true);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->offset, 7u);
    // Without substitution the token is itself and the pattern the same length.
    EXPECT_EQ(syntax_error(text::utf8_to_gbk("#引号a#引号(b"), false, false, false)->offset, 7u);
    EXPECT_EQ(syntax_error(text::utf8_to_gbk("#引号(b"), false, false, true)->offset, 3u);
}

TEST(ExpressionCheckTest, TheExpressionEndsAtItsFirstNul) {
    EXPECT_FALSE(syntax_error(std::string("ab\0(", 4), false, false, false));
}

}  // namespace
}  // namespace xlt::match
