// The translator's atoms: literals, escapes, back references and classes, each also
// giving the set of units it matches when that is one unit.
#include "regex/syntax/translator.h"

#include "regex/syntax/regexp_case.h"
#include "regex/syntax/regexp_spelling.h"

namespace xlt::regex::syntax::translation {

using namespace spelling;

// Reads one atom at pos_ and writes its PCRE2 form to out_. It sets atom_set_ to the units the
// atom matches, or leaves it unset for a back reference, and term() relies on that to tell the two
// apart.
void Translator::atom() {
    const char16_t c = peek();
    if (c == '.') {
        ++pos_;
        out_ += u'.';  // the compiled pattern's newline is LF alone
        // The dot's set is every unit but LF (0x0A): [0, 0x09] and [0x0B, 0xFFFF].
        atom_set_ = RangeList{{0, 0x09}, {0x0B, 0xFFFF}};
    } else if (c == '[') {
        char_class();
    } else if (c == '\\') {
        escape();
    } else {
        ++pos_;
        literal(c);
    }
}

// Writes the unit c and sets last_unit_ and atom_set_. With ignore case, an ASCII letter gets both
// cases by flipping bit 0x20: 'a' (0x61) gives {0x41, 0x61} after normalise, while the output
// stays the single unit. A unit from 0x80 to 0xFFFF that has case partners is written as a class
// of all of them instead, and that class becomes atom_set_.
void Translator::literal(char32_t c) {
    last_unit_ = c;
    atom_set_ = RangeList{{c, c}};
    if (ignore_case_ && is_letter(static_cast<char16_t>(c))) {
        atom_set_ = RangeList{{c | 0x20, c | 0x20}, {c & ~0x20u, c & ~0x20u}};
        normalise(*atom_set_);
    }
    RangeList members;
    if (ignore_case_ && c >= 0x80 && c <= 0xFFFF &&
        !(members = case_partners(static_cast<char16_t>(c))).empty()) {
        normalise(members);
        append_class(out_, members);
        atom_set_ = members;
    } else {
        append_unit(out_, c);
    }
}

// Legacy octal: up to three digits from 0-3 first, two from 4-7 first; at least one.
char32_t Translator::octal() {
    const char16_t first = peek();
    char32_t value = first - '0';
    ++pos_;
    // Examples: "377" starts with '3', so two more digits are read, 3*64+7*8+7 = 255; "477" takes
    // only one more, 4*8+7 = 39, and leaves the last '7' to be read as the next atom.
    const int more = first <= '3' ? 2 : 1;
    for (int k = 0; k < more && !at_end() && is_octal(peek()); ++k) {
        value = value * 8 + (peek() - '0');
        ++pos_;
    }
    return value;
}

// An escape that gives one unit, shared by atoms and class members; `pos_` is on the
// character after the backslash. Returns false when it is no such escape.
bool Translator::unit_escape(char32_t& unit) {
    const char16_t c = peek();
    switch (c) {
        case 'f':
            unit = 0x0C;
            break;
        case 'n':
            unit = 0x0A;
            break;
        case 'r':
            unit = 0x0D;
            break;
        case 't':
            unit = 0x09;
            break;
        case 'v':
            unit = 0x0B;
            break;
        case 'c':
            // "\cJ" and "\cj" both give 10, since 0x4A % 32 and 0x6A % 32 are both 10; the letter
            // is consumed together with the c.
            if (has(1) && is_letter(peek(1))) {
                unit = peek(1) % 32;
                pos_ += 2;
                return true;
            }
            // "\c" before anything but a letter is a backslash; the "c" follows.
            unit = '\\';
            return true;
        case 'x':
            // Needs two hex digits: "\x41" gives 4*16+1 = 65 and consumes three characters, while
            // "\x4" gives a literal 'x' and the '4' is read afterwards as its own atom.
            if (has(2) && hex_value(peek(1)) >= 0 && hex_value(peek(2)) >= 0) {
                unit = hex_value(peek(1)) * 16 + hex_value(peek(2));
                pos_ += 3;
                return true;
            }
            unit = 'x';
            break;
        case 'u':
            if (has(4) && hex_value(peek(1)) >= 0 && hex_value(peek(2)) >= 0 &&
                hex_value(peek(3)) >= 0 && hex_value(peek(4)) >= 0) {
                unit = (hex_value(peek(1)) << 12) | (hex_value(peek(2)) << 8) |
                       (hex_value(peek(3)) << 4) | hex_value(peek(4));
                pos_ += 5;
                return true;
            }
            unit = 'u';
            break;
        default:
            // Octal is reached only when escape() did not take the digits as a back reference; '8'
            // and '9' are not octal and fall through to stand for themselves.
            if (is_octal(c)) {
                unit = octal();
                return true;
            }
            unit = c;  // any other escaped character stands for itself
            break;
    }
    // One-character escapes advance past their letter here, and the longer forms above return
    // early. The \c fallback returns before this line, which leaves pos_ on the 'c'.
    ++pos_;
    return true;
}

// Maps d, w and s and their capitals to shared sets. It sets negated for the capitals so that the
// caller takes the complement, and it returns null for any other character.
const RangeList* Translator::class_escape(char16_t c, bool& negated) {
    negated = c == 'D' || c == 'W' || c == 'S';
    switch (c) {
        case 'd':
        case 'D':
            return &kDigits;
        case 'w':
        case 'W':
            return &kWord;
        case 's':
        case 'S':
            return &kSpace;
        default:
            return nullptr;
    }
}

void Translator::escape() {
    ++pos_;  // backslash
    if (at_end()) {
        // The reported offset is that of the backslash itself.
        fail("\\ at end of pattern", "表达式末尾的 \\ 后面缺少字符", pos_ - 1);
        return;
    }
    const char16_t c = peek();
    bool negated = false;
    if (const RangeList* set = class_escape(c, negated)) {
        ++pos_;
        atom_set_ = negated ? complement(*set) : *set;
        append_set(out_, *atom_set_);
        return;
    }
    // Only groups opened earlier in the pattern count. With 12 groups, "\12" refers to group 12;
    // with 5, it is group 1 followed by a literal '2'; with none, it falls through to octal 012 =
    // 10.
    if (c >= '1' && c <= '9') {
        // A back reference when enough groups precede it: two digits first, then one.
        const std::uint32_t n = c - '0';
        if (has(1) && is_digit(peek(1))) {
            const std::uint32_t nm = n * 10 + (peek(1) - '0');
            if (nm <= groups_) {
                pos_ += 2;
                back_reference(nm);
                return;
            }
        }
        if (n <= groups_) {
            ++pos_;
            back_reference(n);
            return;
        }
    }
    char32_t unit = 0;
    unit_escape(unit);
    literal(unit);
}

// Writes the reference through slots_[n], the PCRE2 group numbers that user group n maps to. It
// does not set atom_set_, so term() records a back reference.
void Translator::back_reference(std::uint32_t n) {
    saw_back_reference_ = true;
    last_back_reference_ = n;
    append_ascii(back_reference_text(slots_[n]));
}

// Reads one class member into a: either a unit, or a set for \d, \w, \s and their capitals. It
// returns false only after fail() reports a trailing backslash, since unit_escape always returns
// true.
bool Translator::class_atom(ClassAtom& a) {
    const char16_t c = peek();
    if (c != '\\') {
        ++pos_;
        a.unit = c;
        return true;
    }
    ++pos_;
    if (at_end()) {
        fail("\\ at end of pattern", "表达式末尾的 \\ 后面缺少字符", pos_ - 1);
        return false;
    }
    const char16_t e = peek();
    bool negated = false;
    if (const RangeList* set = class_escape(e, negated)) {
        ++pos_;
        a.is_set = true;
        a.set = negated ? complement(*set) : *set;
        return true;
    }
    // Inside a class, \b is backspace (0x08) and not a word boundary.
    if (e == 'b') {
        ++pos_;
        a.unit = 0x08;
        return true;
    }
    return unit_escape(a.unit);
}

// Appends the member unsorted; char_class() normalises once all members are in.
void Translator::add(RangeList& ranges, const ClassAtom& a) {
    if (a.is_set) {
        ranges.insert(ranges.end(), a.set.begin(), a.set.end());
    } else {
        ranges.emplace_back(a.unit, a.unit);
    }
}

void Translator::char_class() {
    const std::size_t open_at = pos_;
    ++pos_;  // "["
    bool negate = false;
    if (peek() == '^') {
        negate = true;
        ++pos_;
    }
    RangeList ranges;
    for (;;) {
        if (at_end()) {
            fail("missing ']'", "缺少右方括号 ]", open_at);
            return;
        }
        if (peek() == ']') {
            ++pos_;
            break;
        }
        const std::size_t range_at = pos_;
        ClassAtom a;
        if (!class_atom(a)) {
            return;
        }
        // A dash forms a range only when another member follows it and that member is not ']'. So
        // "[a-]" holds 'a' and '-', the dash being read as its own atom on the next pass.
        if (peek() == '-' && has(1) && peek(1) != ']') {
            ++pos_;
            ClassAtom b;
            if (!class_atom(b)) {
                return;
            }
            if (a.is_set || b.is_set) {
                // A dash next to a class escape is a literal dash.
                add(ranges, a);
                ranges.emplace_back('-', '-');
                add(ranges, b);
            } else if (a.unit > b.unit) {
                fail("range out of order in character class",
                     "字符类 [" + utf8_of(a.unit) + "-" + utf8_of(b.unit) + "] 的范围颠倒",
                     range_at);
                return;
            } else {
                ranges.emplace_back(a.unit, b.unit);
            }
        } else {
            add(ranges, a);
        }
    }
    normalise(ranges);
    // Case partners are added before any negation, so the complement also leaves out the partners
    // of the listed units.
    if (ignore_case_) {
        add_case_partners(ranges);
        normalise(ranges);
    }
    // An empty class "[]" leaves an empty set as atom_set_.
    atom_set_ = negate ? complement(ranges) : ranges;
    append_set(out_, *atom_set_);
}

}  // namespace xlt::regex::syntax::translation
