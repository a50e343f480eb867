#include "codegen/code_generator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/gbk.h"
#include "text/codepage.h"

namespace xlt::codegen {
namespace {

using xlt::test::G;

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(XLT_FIXTURES) + "/codegen/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The line of `code` (CR LF separated) that holds `needle`.
std::string line_with(const Text& code, const Text& needle) {
    const std::size_t hit = code.find(needle);
    if (hit == std::string::npos) {
        return "";
    }
    const std::size_t start = code.rfind("\r\n", hit);
    const std::size_t begin = start == std::string::npos ? 0 : start + 2;
    return code.substr(begin, code.find("\r\n", hit) - begin);
}

struct WholeCase {
    int library, mode;
    std::string fixture;
};

// Each fixture holds the code of one template, byte for byte (GBK, CR LF, no line
// break at the end), around the expression below.
TEST(CodeGeneratorTest, EachTemplateWhole) {
    const Text expression = "<span class=num>(\\d+)</span>";
    const std::vector<WholeCase> cases = {
        {0, 0, "jingyi_batch.txt"},
        {0, 1, "jingyi_single.txt"},
        {1, 0, "regex_batch.txt"},
        {1, 1, "regex_single.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generate_code(c.library, c.mode, expression), read_fixture(c.fixture))
            << c.fixture;
    }
}

struct ChoiceCase {
    int library, mode;
    Library expected_library;
    MatchMode expected_mode;
};

TEST(CodeGeneratorTest, ZeroPicksTheFirstItemAnyOtherIndexTheSecond) {
    const std::vector<ChoiceCase> cases = {
        {0, 0, Library::JingYi, MatchMode::Batch},
        {0, 1, Library::JingYi, MatchMode::Single},
        {0, -1, Library::JingYi, MatchMode::Single},
        {1, 0, Library::RegExSupport, MatchMode::Batch},
        {-1, 0, Library::RegExSupport, MatchMode::Batch},
        {-1, -1, Library::RegExSupport, MatchMode::Single},  // nothing selected
        {7, 3, Library::RegExSupport, MatchMode::Single},
    };
    for (const auto& c : cases) {
        const CodeTemplate& t = choose_template(c.library, c.mode);
        EXPECT_EQ(t.library, c.expected_library) << c.library << "," << c.mode;
        EXPECT_EQ(t.match_mode, c.expected_mode) << c.library << "," << c.mode;
    }
}

struct CallCase {
    int library, mode;
    Text expression;
    Text first_lines;
    Text call_line;
};

TEST(CodeGeneratorTest, ExpressionIsTheFirstArgumentOfTheCall) {
    const Text jingyi_call_tail = G("”, 源文本, 假, 假, 真,真) ＝ 假)");
    const Text regex_call_tail = G("”, 假) ＝ 假)");
    const Text call_head = G(".如果真 (局_正则.创建 (“");
    const std::vector<CallCase> cases = {
        {0, 0, "\\d+", G(".版本 2\r\n\r\n"), call_head + "\\d+" + jingyi_call_tail},
        {1, 1, "\\d+", G(".版本 2\r\n.支持库 RegEx\r\n"), call_head + "\\d+" + regex_call_tail},
        {0, 1, "", G(".版本 2\r\n\r\n"), call_head + jingyi_call_tail},
        // quotes, half- and full-width, go in unchanged
        {1, 0, G("a\"b“c”"), G(".版本 2\r\n.支持库 RegEx\r\n"),
         call_head + G("a\"b“c”") + regex_call_tail},
    };
    for (const auto& c : cases) {
        const Text code = generate_code(c.library, c.mode, c.expression);
        EXPECT_TRUE(code.starts_with(c.first_lines)) << c.expression;
        EXPECT_EQ(line_with(code, call_head), c.call_line) << c.expression;
    }
}

struct QuoteCase {
    Text expression, substituted;
};

TEST(CodeGeneratorTest, QuotesBecomeTheQuoteToken) {
    const Text token = G("#引号");
    const std::vector<QuoteCase> cases = {
        {G("formhash“value=”5e1f0d39"), "formhash" + token + "value=" + token + "5e1f0d39"},
        {"href=\"(.*?)\"", "href=" + token + "(.*?)" + token},
        {"\\d+", "\\d+"},
        {"", ""},
        // 啊啊 is B0 A1 B0 A1: the bytes A1 B0 of “ straddle two characters
        {"\xB0\xA1\xB0\xA1", "\xB0\xA1\xB0\xA1"},
        {token, token},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(substitute_quotes(c.expression), c.substituted) << c.expression;
    }
}

// Answering 是: the 精易模块 class turns "#引号" back into a quote, the support library
// does not, so there each quote is joined into the text as the constant #引号.
TEST(CodeGeneratorTest, QuoteHandlingFollowsTheLibrary) {
    const Text expression = G("a\"b“c");
    const Text jingyi = generate_code_with_quote_handling(0, 0, expression);
    EXPECT_NE(jingyi.find(G("(“a#引号b#引号c”, 源文本")), Text::npos);
    const Text support = generate_code_with_quote_handling(1, 1, expression);
    EXPECT_NE(support.find(G("(“a” ＋ #引号 ＋ “b” ＋ #引号 ＋ “c”, 假)")), Text::npos);
    EXPECT_EQ(generate_code_with_quote_handling(1, 0, "\\d+"), generate_code(1, 0, "\\d+"));
}

// The flags follow the ticks in every template, with and without quote handling; at the
// start state (not case-sensitive, not multi-line, global) every template is the fixture.
TEST(CodeGeneratorTest, FlagsFollowTheOptions) {
    const Text expression = "<span class=num>(\\d+)</span>";
    const char* fixtures[2][2] = {{"jingyi_batch.txt", "jingyi_single.txt"},
                                  {"regex_batch.txt", "regex_single.txt"}};
    for (int library = 0; library < 2; ++library) {
        for (int mode = 0; mode < 2; ++mode) {
            const std::string fixture = read_fixture(fixtures[library][mode]);
            for (int bits = 0; bits < 8; ++bits) {
                const CodeOptions options{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) == 0};
                const std::string row = std::string(fixtures[library][mode]) + " case " +
                                        std::to_string(options.case_sensitive) + " multi " +
                                        std::to_string(options.multiline) + " global " +
                                        std::to_string(options.global);
                const Text yes_no[2] = {G("假"), G("真")};
                Text expected = fixture;
                if (library == 0) {
                    const Text from = G("”, 源文本, 假, 假, 真,真)");
                    expected.replace(expected.find(from), from.size(),
                                     G("”, 源文本, ") + yes_no[options.case_sensitive] + G(", ") +
                                         yes_no[options.multiline] + G(", ") +
                                         yes_no[options.global] + G(",真)"));
                } else {
                    const Text call = G("”, 假) ＝ 假)");
                    expected.replace(expected.find(call), call.size(),
                                     G("”, ") + yes_no[options.case_sensitive] + G(") ＝ 假)"));
                    const Text multi = G("局_正则.多行模式 ＝ 假");
                    expected.replace(expected.find(multi), multi.size(),
                                     G("局_正则.多行模式 ＝ ") + yes_no[options.multiline]);
                }
                EXPECT_EQ(generate_code(library, mode, expression, options), expected) << row;
                EXPECT_EQ(generate_code_with_quote_handling(library, mode, expression, options),
                          expected)
                    << row;
                if (bits == 0) {
                    EXPECT_EQ(expected, fixture) << row;
                }
            }
        }
    }
}

// Trailing line breaks and blank lines go; inner line breaks are joined as constants, so
// the text constant never holds a line break.
TEST(CodeGeneratorTest, LineBreaksAreJoinedIn) {
    struct Case {
        std::string expression, expected;  // UTF-8
    };
    const std::vector<Case> cases = {
        {"abc", "abc"},
        {"abc\r\n", "abc"},
        {"abc\n", "abc"},
        {"abc\r\n  \r\n\t\r\n", "abc"},
        {"abc \r\n", "abc "},  // a blank on the last line is part of the expression
        {"  ", "  "},
        {"\r\n\r\n", ""},
        {"a\r\nb", "a” ＋ #换行符 ＋ “b"},
        {"a\r\n\r\nb\r\n", "a” ＋ #换行符 ＋ “” ＋ #换行符 ＋ “b"},
        {"a\nb", "a” ＋ 字符 (10) ＋ “b"},
        {"a\rb", "a” ＋ 字符 (13) ＋ “b"},
        {"中\r\n文", "中” ＋ #换行符 ＋ “文"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(code_expression(G(c.expression)), G(c.expected)) << c.expression;
    }
    const Text code = generate_code(1, 0, G("a\r\nb\r\n"));
    EXPECT_NE(code.find(G("\r\n.如果真 (局_正则.创建 (“a” ＋ #换行符 ＋ “b”, 假) ＝ 假)\r\n")),
              Text::npos);
    const Text quoted = generate_code_with_quote_handling(1, 0, G("\"a\"\r\n"));
    EXPECT_NE(quoted.find(G("(“” ＋ #引号 ＋ “a” ＋ #引号 ＋ “”, 假)")), Text::npos);
}

}  // namespace
}  // namespace xlt::codegen
