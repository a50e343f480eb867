/*
 * Explains an expression construct by construct, for display beside the text the user wrote.
 * explain_expression translates the written pattern's units and builds one part for each construct
 * the translator reports, in its order. Each part holds the construct's span in written positions,
 * its nesting depth and a GBK line of the form "shown ：meaning". The Chinese phrases are assembled
 * in UTF-8 and converted once per part. explanation_at then picks the deepest part that covers a
 * given offset.
 */
#include "match/expression_explain.h"

#include <string_view>

#include "match/expression_check.h"
#include "regex/syntax/regexp_translate.h"
#include "text/codepage.h"
#include "text/gbk_convert.h"

namespace xlt::match {
namespace {

using Kind = regex::syntax::Construct::Kind;

// Only the final line is converted to GBK, so every phrase before that stays UTF-8.
std::string utf8(std::u16string_view units) {
    return text::from_utf16(units, text::kUtf8);
}

// "一个或多个", or with `times` "一次或多次"; empty without a quantifier.
std::string count_phrase(const regex::syntax::Construct& c, bool times = false) {
    if (!c.quantified) {
        return {};
    }
    const std::string one = times ? "次" : "个";
    const std::string n = std::to_string(c.min);
    // The three common shapes are tested before the general ones. For example, {2,} gives "至少 2
    // 个", {3} gives "3 个" and {2,5} gives "2 到 5 个".
    if (c.min == 0 && c.max == regex::syntax::kUnbounded) {
        return "零" + one + "或多" + one;
    }
    if (c.min == 1 && c.max == regex::syntax::kUnbounded) {
        return "一" + one + "或多" + one;
    }
    if (c.min == 0 && c.max == 1) {
        return "零" + one + "或一" + one;
    }
    if (c.max == regex::syntax::kUnbounded) {
        return "至少 " + n + " " + one;
    }
    if (c.min == c.max) {
        return n + " " + one;
    }
    return n + " 到 " + std::to_string(c.max) + " " + one;
}

std::string lazy_phrase(const regex::syntax::Construct& c) {
    // Added only when the construct is quantified; otherwise it is empty.
    return c.quantified && c.lazy ? "，尽量少" : "";
}

std::string unit_noun(char32_t unit) {
    switch (unit) {
        case 0x0A:
            return "换行符（LF）";
        case 0x0D:
            return "回车符（CR）";
        case 0x09:
            return "制表符";
        case 0x0B:
            return "垂直制表符";
        case 0x0C:
            return "换页符";
        case 0x08:
            return "退格符";
        case 0x00:
            return "空字符（NUL）";
        case ' ':
            return "空格";
        default:
            // Any unit without a name is shown as itself after "字符 ".
            return "字符 " + utf8(std::u16string(1, static_cast<char16_t>(unit)));
    }
}

std::string class_escape_noun(char16_t c) {
    switch (c) {
        case 'd':
            return "数字（0-9）";
        case 'D':
            return "非数字的任意字符";
        case 'w':
            return "单词字符（字母、数字或下划线）";
        case 'W':
            return "非单词字符";
        case 's':
            return "空白字符（空格、制表符、换行等）";
        default:
            // The default case covers \S and any letter not listed.
            return "非空白字符";
    }
}

bool every_unit(const regex::syntax::RangeList& set) {
    // True only for one range that starts at 0 and reaches at least 0xFFFF, for example {0,
    // 0xFFFF}, which is every UTF-16 unit.
    return set.size() == 1 && set[0].first == 0 && set[0].second >= 0xFFFF;
}

// What an atom matches, with its count.
std::string atom_text(const regex::syntax::Construct& c, std::u16string_view source,
                      bool ignore_case) {
    // This is the atom without its quantifier. Its second unit is the escape letter, or '^' in a
    // negated class.
    const std::u16string_view atom = source.substr(c.start, c.quantifier_at - c.start);
    std::string noun;
    switch (c.kind) {
        case Kind::any:
            noun = "除换行符（LF）以外的任意字符";
            break;
        case Kind::class_escape:
            noun = class_escape_noun(atom.size() > 1 ? atom[1] : 0);
            break;
        case Kind::char_class:
            if (every_unit(c.set)) {
                // "任意" already says how many under a star.
                if (c.quantified && c.min == 0 && c.max == regex::syntax::kUnbounded) {
                    return "任意字符（含换行）";
                }
                noun = "任意字符（含换行）";
            } else if (c.set.empty()) {
                noun = "不存在的字符（此字符类不匹配任何字符）";
            } else if (atom.size() > 1 && atom[1] == '^') {
                noun = "不在 " + utf8(atom) + " 中的任一字符";
            } else {
                noun = "字符类 " + utf8(atom) + " 中的任一字符";
            }
            break;
        case Kind::back_reference:
            noun = "与第 " + std::to_string(c.group) + " 个子匹配相同的文本";
            break;
        default:
            noun = unit_noun(c.unit);
            if (atom.size() == 2 && atom[0] == '\\' && (atom[1] == '<' || atom[1] == '>')) {
                noun += "（在此写法中不是单词边界）";
            } else if (ignore_case && c.set.size() > 1) {
                noun += "（不区分大小写）";
            } else if (ignore_case && !c.set.empty() && c.set[0].first != c.set[0].second) {
                noun += "（不区分大小写）";
            }
            break;
    }
    // For example, \d+ gives "一个或多个数字（0-9）".
    return count_phrase(c) + noun;
}

std::string group_text(const regex::syntax::Construct& c) {
    std::string text;
    switch (c.kind) {
        case Kind::capture:
            text = "第 " + std::to_string(c.group) + " 个子匹配";
            break;
        case Kind::group:
            text = "分组（不作为子匹配）";
            break;
        case Kind::lookahead:
            text = "其后必须紧跟括号中的内容（不占用字符）";
            break;
        default:
            // The default case is the negative lookahead.
            text = "其后不能紧跟括号中的内容（不占用字符）";
            break;
    }
    if (c.quantified) {
        const std::string count = count_phrase(c, true);
        // The count is never empty here because the group is quantified. A space is added only
        // before a digit: {3} gives "重复 3 次", while + gives "重复一次或多次".
        text += "，重复" + std::string(count[0] >= '0' && count[0] <= '9' ? " " : "") + count;
    }
    return text;
}

std::string assertion_text(Kind kind) {
    switch (kind) {
        case Kind::text_start:
            return "文本开头（多行模式下也匹配每行开头）";
        case Kind::line_start:
            return "每行开头（多行模式）";
        case Kind::text_end:
            return "文本末尾（多行模式下也匹配每行末尾）";
        case Kind::line_end:
            return "每行末尾（多行模式）";
        case Kind::word_boundary:
            return "单词边界";
        case Kind::not_word_boundary:
            return "非单词边界";
        default:
            // All remaining kinds fall to the alternation text.
            return "或者（左右两边任选其一）";
    }
}

}  // namespace

std::vector<ExplainedPart> explain_expression(const Text& pattern, bool case_sensitive,
                                              bool multiline, bool quote_substitution) {
    const WrittenPattern written = written_pattern(pattern, quote_substitution);
    const regex::syntax::Translation t =
        regex::syntax::translate(written.units, !case_sensitive, multiline);
    std::vector<ExplainedPart> parts;
    if (!t.ok) {
        // An expression that does not translate gets no parts at all.
        return parts;
    }
    const std::u16string_view source = written.units;
    // The text of units [from, to) as the user wrote it.
    auto as_written = [&](std::size_t from, std::size_t to) {
        const std::size_t start = written.at(from);
        return utf8(std::u16string_view(written.written).substr(start, written.at(to) - start));
    };
    for (const regex::syntax::Construct& c : t.constructs) {
        std::string shown;
        std::string text;
        switch (c.kind) {
            case Kind::capture:
            case Kind::group:
            case Kind::lookahead:
            case Kind::negative_lookahead: {
                // The group's opening, an ellipsis for its body (its parts follow), then
                // its quantifier.
                const std::size_t opening = c.kind == Kind::capture ? 1 : 3;
                shown = as_written(c.start, c.start + opening) + "…)" +
                        as_written(c.quantifier_at, c.end);
                text = group_text(c) + lazy_phrase(c);
                break;
            }
            case Kind::literal:
            case Kind::any:
            case Kind::class_escape:
            case Kind::char_class:
            case Kind::back_reference:
                shown = as_written(c.start, c.end);
                text = atom_text(c, source, !case_sensitive) + lazy_phrase(c);
                break;
            default:
                shown = as_written(c.start, c.end);
                text = assertion_text(c.kind);
                break;
        }
        ExplainedPart& part = parts.emplace_back();
        // The part's span is in written characters, the same measure as a syntax error's offset.
        part.start = written.at(c.start);
        part.end = written.at(c.end);
        part.depth = c.depth;
        part.line = text::utf8_to_gbk(shown + " ：" + text);
    }
    return parts;
}

Text explanation_at(const std::vector<ExplainedPart>& parts, std::size_t offset) {
    const ExplainedPart* best = nullptr;
    for (const ExplainedPart& p : parts) {
        // The start is inclusive and the end exclusive. With ">=", a later part of equal depth
        // wins a tie, and the empty text is returned when no part covers the offset.
        if (p.start <= offset && offset < p.end && (!best || p.depth >= best->depth)) {
            best = &p;
        }
    }
    return best ? best->line : Text();
}

}  // namespace xlt::match
