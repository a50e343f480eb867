// The translator's building blocks: character sets as range lists, their spelling in
// PCRE2's syntax, and the pieces of its error messages.
#include "regex/syntax/regexp_spelling.h"

#include <algorithm>
#include <utility>

namespace xlt::regex::syntax::spelling {

void normalise(RangeList& ranges) {
    std::sort(ranges.begin(), ranges.end());
    RangeList merged;
    for (const Range& r : ranges) {
        if (!merged.empty() && r.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    ranges = std::move(merged);
}

RangeList complement(const RangeList& ranges) {
    RangeList out;
    char32_t next = 0;
    for (const Range& r : ranges) {
        if (r.first > next) {
            out.emplace_back(next, r.first - 1);
        }
        next = r.second + 1;
    }
    if (next <= 0xFFFF) {
        out.emplace_back(next, 0xFFFF);
    }
    return out;
}

RangeList intersect(const RangeList& a, const RangeList& b) {
    RangeList out;
    for (const Range& x : a) {
        for (const Range& y : b) {
            if (std::max(x.first, y.first) <= std::min(x.second, y.second)) {
                out.emplace_back(std::max(x.first, y.first), std::min(x.second, y.second));
            }
        }
    }
    normalise(out);
    return out;
}

const RangeList kDigits = {{'0', '9'}};
const RangeList kWord = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
const RangeList kSpace = {{'\t', '\r'}, {' ', ' '}};  // TAB LF VT FF CR and space

// ---------------------------------------------------------------------------------------
// Output helpers

void append_hex(std::u16string& out, char32_t c) {
    static const char16_t digits[] = u"0123456789abcdef";
    out += u"\\x{";
    char16_t buffer[8];
    int n = 0;
    do {
        buffer[n++] = digits[c & 0xF];
        c >>= 4;
    } while (c != 0);
    while (n > 0) {
        out += buffer[--n];
    }
    out += u'}';
}

bool is_ascii_alnum(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One unit as a PCRE2 literal: letters, digits and non-ASCII units as themselves, the
// rest as hexadecimal escapes so that nothing is taken for a metacharacter.
void append_unit(std::u16string& out, char32_t c) {
    if (is_ascii_alnum(c) || c >= 0x80) {
        out += static_cast<char16_t>(c);
    } else {
        append_hex(out, c);
    }
}

void append_class(std::u16string& out, const RangeList& ranges) {
    out += u'[';
    for (const Range& r : ranges) {
        append_hex(out, r.first);
        if (r.second != r.first) {
            if (r.second > r.first + 1) {
                out += u'-';
            }
            append_hex(out, r.second);
        }
    }
    out += u']';
}

// A resolved set as one PCRE2 atom. Every unit ([\S\s]) stays a class: spelt as a
// dot-all "." it costs the JIT the early failure of a lazy repeat over it, which
// decides the time of nested gaps over a page.
void append_set(std::u16string& out, const RangeList& ranges) {
    if (ranges.empty()) {
        out += u"[^\\x{0}-\\x{ffff}]";  // a class, which PCRE2 repeats without copies
    } else if (ranges.size() == 1 && ranges[0].first == ranges[0].second) {
        append_unit(out, ranges[0].first);
    } else {
        append_class(out, ranges);
    }
}

int hex_value(char16_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool is_letter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char16_t c) {
    return c >= '0' && c <= '9';
}
bool is_octal(char16_t c) {
    return c >= '0' && c <= '7';
}

// One unit as UTF-8, for messages (an unpaired surrogate shows as U+FFFD).
std::string utf8_of(char32_t unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        unit = 0xFFFD;
    }
    std::string s;
    if (unit < 0x80) {
        s += static_cast<char>(unit);
    } else if (unit < 0x800) {
        s += static_cast<char>(0xC0 | (unit >> 6));
        s += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (unit >> 12));
        s += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (unit & 0x3F));
    }
    return s;
}

// Why "(?" followed by `k` and `next` is not a group of this syntax.
std::string group_message(char16_t k, char16_t next) {
    if (k == '<' && (next == '=' || next == '!')) {
        return next == '=' ? "不支持后行断言 (?<=…)" : "不支持否定后行断言 (?<!…)";
    }
    if (k == '<' || k == 'P' || k == '\'') {
        return "不支持命名分组";
    }
    if (k == 0) {
        return "分组 (? 不完整";
    }
    return "不支持的分组写法 (?" + utf8_of(k) + "…)";
}

std::string back_reference_text(const std::vector<std::uint32_t>& slots) {
    if (slots.size() == 1) {
        return "(?:\\g{" + std::to_string(slots[0]) + "})";
    }
    std::string all;
    for (const std::uint32_t slot : slots) {
        all += "," + std::to_string(slot);
    }
    std::string s = "(?:";
    for (std::size_t i = slots.size(); i-- > 0;) {
        const std::string slot = std::to_string(slots[i]);
        s += "(?C\"r" + slot + all + "\")\\g{" + slot + "}" + (i != 0 ? "|" : ")");
    }
    return s;
}

}  // namespace xlt::regex::syntax::spelling

namespace xlt::regex::syntax {

bool contains(const RangeList& ranges, char32_t c) {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), Range{c, 0x10FFFF});
    return it != ranges.begin() && std::prev(it)->second >= c;
}

}  // namespace xlt::regex::syntax
