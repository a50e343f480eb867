/*
 * Checks an expression without running it. written_pattern turns the GBK text, up to its first
 * NUL, into UTF-16 units, replacing the quote token when asked, and keeps where each unit was
 * written. syntax_error translates those units and then compiles them: a translation error is
 * mapped back to a written position, and a compile error stays at offset 0.
 */
#include "match/expression_check.h"

#include "regex/pcre/compiled_pattern.h"
#include "regex/syntax/regexp_translate.h"
#include "text/codepage.h"
#include "text/gbk_convert.h"

namespace xlt::match {

WrittenPattern written_pattern(const Text& pattern, bool quote_substitution) {
    // Each whole occurrence becomes one double-quote unit, so every later unit stands two written
    // characters further on.
    static const std::u16string token = u"#\u5F15\u53F7";
    WrittenPattern w;
    w.written = text::gbk_to_utf16(text::before_nul(pattern));
    const std::u16string& written = w.written;
    for (std::size_t i = 0; i < written.size();) {
        // One entry per unit: for the written a#引号b the units are a"b and written_at is {0, 1, 4}.
        w.written_at.push_back(i);
        if (quote_substitution && written.compare(i, token.size(), token) == 0) {
            w.units += u'"';
            i += token.size();
        } else {
            w.units += written[i++];
        }
    }
    return w;
}

std::optional<std::size_t> group_count(const Text& pattern, bool case_sensitive, bool multiline,
                                       bool quote_substitution) {
    // Counts groups from the translation alone, without the engine, so an expression the engine
    // would refuse still gets a count.
    const regex::syntax::Translation t = regex::syntax::translate(
        pattern_as_read(pattern, quote_substitution), !case_sensitive, multiline);
    if (!t.ok) {
        return std::nullopt;
    }
    return t.groups;
}

std::u16string pattern_as_read(const Text& pattern, bool quote_substitution) {
    return written_pattern(pattern, quote_substitution).units;
}

namespace {

// What the engine says of a translated expression it cannot compile, in Chinese: in the
// window and the companion alike, never a bare "表达式有误". The whole expression is at
// fault.
std::optional<SyntaxError> compile_error(regex::syntax::Translation& t, const std::u16string& units,
                                         bool case_sensitive, bool multiline) {
    std::string why;
    if (regex::pcre::CompiledPattern::compile(t, units, !case_sensitive, multiline, why)) {
        return std::nullopt;
    }
    SyntaxError error;
    // Two known reasons are matched as substrings of the engine's English text; any other reason
    // follows a Chinese prefix.
    if (why.find("too large") != std::string::npos) {
        error.message = text::utf8_to_gbk("表达式太长");
    } else if (why.find("too many capturing groups") != std::string::npos) {
        error.message = text::utf8_to_gbk("子匹配太多（最多 65535 个）");
    } else {
        error.message = text::utf8_to_gbk("表达式无法编译：") + why;
    }
    return error;
}

}  // namespace

std::optional<SyntaxError> syntax_error(const Text& pattern, bool case_sensitive, bool multiline,
                                        bool quote_substitution) {
    const WrittenPattern w = written_pattern(pattern, quote_substitution);
    regex::syntax::Translation t = regex::syntax::translate(w.units, !case_sensitive, multiline);
    if (t.ok) {
        return compile_error(t, w.units, case_sensitive, multiline);
    }
    SyntaxError error;
    // An error offset at or past the last unit maps to the written length.
    error.offset = w.at(t.error_offset);
    error.message = text::utf8_to_gbk(t.error_message);
    return error;
}

}  // namespace xlt::match
