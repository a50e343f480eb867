#include "support/random_pattern.h"

#include "support/gbk.h"
#include "text/gbk_convert.h"

namespace xlt::test {
namespace {

// Characters used both as pattern literals and as pieces of texts, as GBK bytes: ASCII
// that patterns and markup use, two-byte characters (some with an ASCII letter, '_',
// '@', '\' or 0x80 as second byte, some whose second byte is also a lead byte), and
// letters with a case partner among the two-byte characters (Greek, Cyrillic,
// full-width, Roman numerals) or with one outside the code page (é ü ǎ).
const std::vector<std::string>& shared_characters() {
    static const std::vector<std::string> chars = [] {
        std::vector<std::string> v = {"a", "b",  "c", "x", "A", "B", "X", "0", "1", "9", "<",
                                      ">", "\"", "/", " ", "_", "-", ".", "*", "(", "\\"};
        for (const char* pair :
             {"\x81\x61", "\xB0\x41", "\x81\x40", "\x81\x80", "\xB0\xA1", "\xA1\xA1", "\xB0\xB0",
              "\xA1\xB0", "\xFE\x61", "\x81\x5F", "\xB0\x7A", "\x81\x5C"}) {
            v.push_back(pair);
        }
        for (const char* utf8 :
             {"中", "文", "价", "格", "α", "Α",  "ω",  "Ω",  "κ",  "Κ", "σ", "Σ", "μ", "Μ", "д",
              "Д",  "я",  "Я",  "ё",  "Ё", "ａ", "Ａ", "ｚ", "Ｚ", "ⅰ", "Ⅰ", "é", "ü", "ǎ"}) {
            v.push_back(G(utf8));
        }
        return v;
    }();
    return chars;
}

// Letters outside the code page whose case partners are in it (É é, µ Μ μ, ς Σ σ) or
// not (ÿ Ÿ): only UTF-16 subjects hold them.
const std::u16string kOutsideCodePage = u"Éµςÿ";

// The letters of the short bodies that captured_repeat_in_a_repeat() repeats.
const std::u16string kFewLetters = u"abcAB- \n";

// Spaces that ECMAScript's \s matches and the component's does not.
bool only_ecmascript_space(char16_t c) {
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

PatternOptions PatternOptions::direct() {
    return {};
}

PatternOptions PatternOptions::full_ecmascript() {
    return {.back_references = true,
            .lookaheads = true,
            .quantified_groups = true,
            .large_counts = true,
            .ecmascript = true,
            .long_texts = false};
}

RandomPatterns::RandomPatterns(unsigned seed, PatternOptions options)
    : rng_(seed), options_(options) {}

int RandomPatterns::pick(int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(rng_);
}

bool RandomPatterns::chance(int percent) {
    return pick(100) < percent;
}

template <typename T>
const T& RandomPatterns::one_of(const std::vector<T>& items) {
    return items[pick(static_cast<int>(items.size()))];
}

std::u16string RandomPatterns::pattern() {
    groups_open_ = 0;
    groups_closed_ = 0;
    few_letters_ = false;
    named_.clear();
    bool nullable = false;
    std::u16string out = disjunction(0, false, nullable);
    if (options_.large_counts && chance(4)) {
        out += large_mandatory_repeat();
    }
    return out;
}

std::string RandomPatterns::text() {
    std::string out;
    if (few_letters_ && chance(75)) {
        for (int i = pick(13); i > 0; --i) {
            out += static_cast<char>(kFewLetters[pick(static_cast<int>(kFewLetters.size()))]);
        }
        return out;
    }
    const int length =
        options_.long_texts && chance(25) ? 16 + pick(70) : pick(options_.long_texts ? 16 : 13);
    for (int i = 0; i < length; ++i) {
        out += text_character();
    }
    return out;
}

std::u16string RandomPatterns::subject() {
    std::u16string out = text::gbk_to_utf16(text());
    for (char16_t& c : out) {
        if (options_.ecmascript && only_ecmascript_space(c)) {
            c = u' ';
        } else if (chance(3)) {
            c = kOutsideCodePage[pick(static_cast<int>(kOutsideCodePage.size()))];
        }
    }
    return out;
}

// One character of a text, as GBK bytes.
std::string RandomPatterns::text_character() {
    const int kind = pick(100);
    if (kind < 8) {
        return options_.ecmascript || pick(2) ? "\n" : "\r";
    }
    if (kind < 12) {
        return options_.ecmascript ? "\n" : "\r\n";
    }
    if (kind < 16) {
        return any_pair();
    }
    if (kind < 50 && !named_.empty()) {
        return one_of(named_);
    }
    return one_of(shared_characters());
}

std::u16string RandomPatterns::disjunction(int depth, bool in_repeat, bool& nullable) {
    std::u16string out = alternative(depth, in_repeat, nullable);
    while (chance(20)) {
        bool other = false;
        out += u'|';
        out += alternative(depth, in_repeat, other);
        nullable = nullable || other;
    }
    return out;
}

std::u16string RandomPatterns::alternative(int depth, bool in_repeat, bool& nullable) {
    std::u16string out;
    nullable = true;
    const int terms = chance(5) ? 0 : 1 + pick(4);
    for (int i = 0; i < terms; ++i) {
        bool term_nullable = false;
        out += term(depth, in_repeat, term_nullable);
        nullable = nullable && term_nullable;
    }
    return out;
}

std::u16string RandomPatterns::term(int depth, bool in_repeat, bool& nullable) {
    const int kind = pick(100);
    nullable = true;
    if (kind < 7) {
        return one_of<std::u16string>({u"^", u"$", u"\\b", u"\\B"});
    }
    if (kind < 12 && options_.back_references && groups_closed_ > 0) {
        return back_reference();  // a group that took no part matches the empty text
    }
    if (kind < 20 && depth < 3) {
        nullable = false;
        return alternation_then_more(depth, in_repeat);
    }
    if (kind < 22 && options_.large_counts) {
        return large_repeat();
    }
    if (kind < 26 && options_.quantified_groups && !in_repeat && depth < 3 && groups_open_ < 9) {
        return captured_repeat_in_a_repeat(depth);
    }
    nullable = false;
    const bool repeat = chance(38);
    std::u16string atom;
    if (kind < 40 && depth < 3) {
        const bool repeat_group = repeat && options_.quantified_groups;
        atom = group(depth, in_repeat || repeat_group, nullable);
        if (!repeat_group) {
            return atom;
        }
    } else if (kind < 56) {
        atom = char_class();
    } else if (kind < 66) {
        atom = one_of<std::u16string>({u".", u"\\d", u"\\w", u"\\s", u"\\D", u"\\W", u"\\S"});
    } else {
        atom = literal();
    }
    if (!repeat) {
        return atom;
    }
    bool may_skip = false;
    atom += quantifier(may_skip);
    nullable = nullable || may_skip;
    return atom;
}

// A back reference, now and then quantified, to a group closed before it; never with a
// digit after it (ECMAScript would read "\12" as group 12 or an octal escape).
std::u16string RandomPatterns::back_reference() {
    std::u16string ref = u"\\" + std::u16string(1, u'0' + 1 + pick(groups_closed_));
    if (!chance(40)) {
        ref = u"(?:" + ref + u")";
    }
    if (chance(50)) {
        bool may_skip = false;
        ref += quantifier(may_skip);
    } else if (ref[0] == u'\\') {
        ref = u"(?:" + ref + u")";
    }
    return ref;
}

// A non-capturing alternation followed by more: the most common shape of hand-written
// patterns, where what follows the group must follow every alternative (the last
// one's run of bytes must not take it in).
std::u16string RandomPatterns::alternation_then_more(int depth, bool in_repeat) {
    if (chance(30)) {
        return fixed_alternatives_then_repeat(in_repeat);
    }
    bool ignored = false;
    // One statement each: a back reference must come after its group.
    std::u16string out = u"(?:" + alternative(depth + 1, in_repeat, ignored);
    do {
        out += u"|" + alternative(depth + 1, in_repeat, ignored);
    } while (chance(40));
    out += u")";
    return out + (chance(70) ? literal() : term(depth + 1, in_repeat, ignored));
}

// Alternatives of fixed but unequal lengths, one the start of another as in (a|ab), and
// then a repeat of one character: the alternatives reach the repeat at different
// positions, a later one at an earlier position (PCRE2's JIT once gave up there).
std::u16string RandomPatterns::fixed_alternatives_then_repeat(bool in_repeat) {
    const std::u16string shorter = chance(20) ? std::u16string() : literal();
    const std::u16string longer = shorter + literal() + (chance(30) ? literal() : u"");
    const bool capturing = chance(40) && !(in_repeat && options_.ecmascript) && groups_open_ < 9;
    std::u16string out = capturing ? u"(" : u"(?:";
    if (capturing) {
        ++groups_open_;
    }
    out += chance(50) ? shorter + u"|" + longer : longer + u"|" + shorter;
    out += u")";
    if (capturing) {
        ++groups_closed_;
    }
    const int kind = pick(3);
    out += kind == 0   ? literal()
           : kind == 1 ? char_class()
                       : one_of<std::u16string>({u".", u"\\d", u"\\w", u"\\S"});
    out += one_of<std::u16string>({u"*", u"+", u"*?", u"+?", u"{2,}"});
    return out + (chance(60) ? literal() : one_of<std::u16string>({u".", u"\\S", u"\\d"}));
}

std::u16string RandomPatterns::group(int depth, bool in_repeat, bool& nullable) {
    const int kind = pick(10);
    std::u16string open = u"(?:";
    bool capturing = false;
    bool lookahead = false;
    if (kind < 5 && !(in_repeat && options_.ecmascript) && groups_open_ < 9) {
        open = u"(";
        capturing = true;
        ++groups_open_;
    } else if (kind >= 8 && options_.lookaheads) {
        open = kind == 8 ? u"(?=" : u"(?!";
        lookahead = true;
    }
    std::u16string body = disjunction(depth + 1, in_repeat, nullable);
    nullable = nullable || lookahead;
    if (capturing) {
        ++groups_closed_;
    }
    return open + body + u")";
}

// A group repeated up to counts that PCRE2 could not write out as copies: bodies of a
// fixed width, of none, of varying width, and ones that can match the empty text
// (those with a small least number of iterations).
std::u16string RandomPatterns::large_repeat() {
    static const std::vector<std::u16string> bodies = {
        u"(?:a)",     u"(?:ab)",  u"(?:a|b)",    u"(?:\\w\\d)", u"(?:中.)",   u"(?:)",
        u"(?:(?=a))", u"(?:\\b)", u"(?:[ab]x?)", u"(?:a|bc)",   u"(?:Ａ|яя)", u"(?:a|b?)",
    };
    static const std::vector<std::u16string> counts = {
        u"{0,65535}",  u"{1,65535}", u"{2,30000}", u"{0,10000}?",
        u"{3,40000}?", u"{65535}",   u"{0,5000}",  u"{1000,}",
    };
    const std::size_t body = pick(static_cast<int>(bodies.size()));
    std::u16string count = one_of(counts);
    if (body + 1 == bodies.size()) {
        count = one_of<std::u16string>({u"{0,65535}", u"{0,20000}?", u"{2,30000}"});
    }
    return bodies[body] + count;
}

// Many mandatory iterations of a body that can always match the empty text, at the end
// of the pattern: what comes after them could fail and send both engines through every
// way of spreading a few units over 40000 iterations, which takes hours; at the end the
// first way succeeds.
std::u16string RandomPatterns::large_mandatory_repeat() {
    static const std::vector<std::u16string> bodies = {
        u"(?:a|b?)", u"(?:a*|b)", u"(?:|ab)",      u"(?:中|文?)",
        u"(?:x?)",   u"(?:A|я?)", u"(?:\\w|\\s?)", u"(?:(?=a)|b?)",
    };
    static const std::vector<std::u16string> counts = {
        u"{40000}", u"{65535}", u"{3000}", u"{40000,}", u"{20000,30000}", u"{30000,}?",
    };
    return one_of(bodies) + one_of(counts);
}

// A capturing group repeated at least once over a body that can match the empty text,
// on every path of a repeated group: each iteration of the outer repeat sets the group
// again, so its value is the same whether a repeat resets the groups in it at each
// iteration (ECMAScript) or keeps their last values. The inner repeat must iterate
// beyond its least number in one outer iteration and not in a later one, so the bodies
// are short and the texts are drawn from their letters.
std::u16string RandomPatterns::captured_repeat_in_a_repeat(int depth) {
    static const std::vector<std::u16string> bodies = {
        u"a|b?", u"b|a?", u"a|",    u"|a",    u"a*",       u"[ab]?",   u"\\w?",
        u".?",   u"a?b?", u"ab|b?", u"a|b*?", u"(?:a|b)?", u"a|(?=b)", u"[^c]?",
    };
    static const std::vector<std::u16string> before = {
        u"c", u"-", u" ", u"\\W", u"x", u"c?", u"\\b", u"(?:c|-)",
    };
    few_letters_ = true;
    std::u16string out = u"(?:";
    if (chance(40)) {
        out += one_of(before);
    }
    ++groups_open_;
    std::u16string body;
    if (chance(85)) {
        body = one_of(bodies);
    } else {
        bool nullable = false;
        body = disjunction(depth + 1, true, nullable);
        if (!nullable) {
            body = chance(50) ? body + u"|" : u"(?:" + body + u")?";
        }
    }
    out +=
        u"(" + body + u")" +
        one_of<std::u16string>({u"+", u"+", u"{1,}", u"{2}", u"{1,3}", u"{2,4}", u"+?", u"{1,2}?"});
    ++groups_closed_;
    // Often nothing the outer iteration must move over: nested repeats that may both
    // match the empty text then try every way to split the text, which a run without a
    // deadline follows to the end as ECMAScript does.
    if (chance(80)) {
        out += one_of(before);
    }
    return out + u")" +
           one_of<std::u16string>({u"*", u"+", u"+", u"{2}", u"{0,3}", u"*?", u"{1,}"});
}

std::u16string RandomPatterns::quantifier(bool& may_skip) {
    const int least = pick(4);
    const auto number = [](int n) { return std::u16string(1, static_cast<char16_t>(u'0' + n)); };
    std::u16string q;
    switch (pick(6)) {
        case 0:
            q = u"*";
            break;
        case 1:
            q = u"+";
            break;
        case 2:
            q = u"?";
            break;
        case 3:
            q = u"{" + number(least) + u"}";
            break;
        case 4:
            q = u"{" + number(least) + u",}";
            break;
        default:
            q = u"{" + number(least) + u"," + number(least + pick(3)) + u"}";
            break;
    }
    may_skip = q == u"*" || q == u"?" || (q.size() > 1 && q[1] == u'0');
    return chance(33) ? q + u"?" : q;
}

// One character of the shared set, escaped where the syntax needs it, or an escape for
// one (\n, \x41, \u4e2d, octal, control), or a letter that no GBK text holds.
std::u16string RandomPatterns::literal() {
    if (chance(15)) {
        return one_of<std::u16string>({
            u"\\n",     u"\\r",     u"\\t",     u"\\x41", u"\\x61", u"\\u4e2d", u"\\u03b1",
            u"\\u0414", u"\\uff41", u"\\u03ba", u"\\060", u"\\cJ",  u"\\.",     u"\\*",
            u"\\+",     u"\\?",     u"\\(",     u"\\)",   u"\\[",   u"\\]",     u"\\{",
            u"\\}",     u"\\|",     u"\\^",     u"\\$",   u"\\/",   u"\\-",     u"\\<",
            u"\\>",     u"]",       u"}",       u"€",     u"ÿ",     u"É",       u"\\u00c9",
            u"µ",       u"ς",
        });
    }
    std::u16string c = character();
    static const std::u16string special = u"\\^$.*+?()[]{}|/-";
    if (c.size() == 1 && special.find(c[0]) != std::u16string::npos) {
        return u"\\" + c;
    }
    return c;
}

std::u16string RandomPatterns::char_class() {
    if (chance(45)) {
        return one_of<std::u16string>({
            u"[a-z]",
            u"[A-Z]",
            u"[^\"]",
            u"[^<]",
            u"[^<>]",
            u"[<>\"/]",
            u"[0-9]",
            u"[\\u4e00-\\u9fa5]",
            u"[^\\u4e00-\\u9fa5]",
            u"[\\S\\s]",
            u"[^中文]",
            u"[中文价格]",
            u"[α-ω]",
            u"[Α-Ω]",
            u"[а-я]",
            u"[ａ-ｚ]",
            u"[^ａ-ｚ]",
            u"[ⅰ-ⅹ]",
            u"[\\w<]",
            u"[\\d\\s]",
            u"[^\\w]",
            u"[^\\W]",
            u"[.]",
            u"[\\]\\-]",
            u"[a\\-z]",
            u"[^a]",
            u"[^a-zα]",
            u"[^\\s中]",
            u"[\\x40-\\x7e]",
            u"[\\u8000-\\uffff]",
            u"[à-ö]",
            u"[я-ё]",
            u"[]",
            u"[^]",
        });
    }
    static const std::vector<std::u16string> members = {
        u"a-c",   u"0-9",
        u"A-Z",   u"à-ö",
        u"\\d",   u"\\w",
        u".",     u"<",
        u"\\D",   u"\\W",
        u"\\s",   u"\\S",
        u"\\n",   u"\\b",
        u"\\-",   u"\\]",
        u"κ",     u"я-ё",
        u"ａ-ｚ", u"α-ω",
        u"\\x41", u"\\u4e00-\\u9fa5",
    };
    std::u16string out = u"[";
    if (chance(33)) {
        out += u'^';
    }
    const int count = 1 + pick(3);
    for (int i = 0; i < count; ++i) {
        if (chance(40)) {
            out += one_of(members);
            continue;
        }
        std::u16string c = character();
        if (c == u"\\" || c == u"]" || c == u"^" || c == u"-") {
            c = u"\\" + c;
        }
        out += c;
        if (chance(20)) {
            out += u'-';
            // A range up to a character at or above the first one.
            std::u16string last = character();
            if (last[0] < c.back()) {
                last = c.back() == u'\\' ? u"\\\\" : std::u16string(1, c.back());
            } else if (last == u"\\" || last == u"]" || last == u"^" || last == u"-") {
                last = u"\\" + last;
            }
            out += last;
        }
    }
    return out + u"]";
}

// Any two-byte character of the code page.
std::string RandomPatterns::any_pair() {
    std::string out(1, static_cast<char>(0x81 + pick(126)));
    const int t = pick(190);
    out += static_cast<char>(t < 63 ? 0x40 + t : 0x80 + (t - 63));
    return out;
}

std::u16string RandomPatterns::character() {
    const auto& chars = shared_characters();
    const std::string c = chance(5) ? any_pair() : one_of(chars);
    named_.push_back(c);
    return text::gbk_to_utf16(c);
}

}  // namespace xlt::test
