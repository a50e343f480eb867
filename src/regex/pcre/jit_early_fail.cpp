#include "regex/pcre/jit_early_fail.h"

#include <cstddef>
#include <vector>

namespace xlt::regex::pcre {
namespace {

constexpr long kVaries = -1;  // a length that is not fixed

bool is_letter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Reads PCRE2 syntax far enough to know each group's alternatives' lengths, in units.
class Scan {
public:
    explicit Scan(std::u16string_view pattern) : p_(pattern) {}

    bool risky() {
        bool uneven = false;
        alternatives(uneven);  // the pattern's own alternatives: nothing follows them
        return risky_ || unreadable_ || at_ < p_.size();
    }

private:
    struct Item {
        long length = 0;
        bool one_unit = false;  // a character, class or escape that a repeat takes whole
    };

    bool at(char16_t c) const { return at_ < p_.size() && p_[at_] == c; }

    // Alternatives up to ")" or the end; their common length, kVaries when they differ.
    long alternatives(bool& uneven) {
        std::vector<long> lengths{sequence()};
        while (at(u'|')) {
            ++at_;
            lengths.push_back(sequence());
        }
        bool fixed = true;
        bool equal = true;
        for (const long length : lengths) {
            fixed = fixed && length != kVaries;
            equal = equal && length == lengths.front();
        }
        uneven = fixed && !equal;
        return fixed && equal ? lengths.front() : kVaries;
    }

    long sequence() {
        long length = 0;
        while (at_ < p_.size() && !at(u'|') && !at(u')')) {
            const Item item = atom();
            const long repeated = quantified(item);
            length = length == kVaries || repeated == kVaries ? kVaries : length + repeated;
        }
        return length;
    }

    // The quantifier after `item`, if any; the length of both together.
    long quantified(const Item& item) {
        long least = 1;
        long most = 1;
        if (at(u'*') || at(u'+') || at(u'?')) {
            least = at(u'+') ? 1 : 0;
            most = at(u'?') ? 1 : kVaries;
            ++at_;
        } else if (!at(u'{') || !counted(least, most)) {
            return item.length;
        }
        if (at(u'?') || at(u'+')) {
            ++at_;  // lazy or possessive: the same lengths
        }
        if (most == kVaries && item.one_unit && after_uneven_group_) {
            risky_ = true;
        }
        if (item.length == kVaries || least != most) {
            return kVaries;
        }
        return item.length * least;
    }

    // "{n}", "{n,}" or "{n,m}" at the position; anything else is a literal "{".
    bool counted(long& least, long& most) {
        std::size_t i = at_ + 1;
        const auto number = [&](long& value) {
            const std::size_t from = i;
            value = 0;
            while (i < p_.size() && is_digit(p_[i]) && value < 1'000'000) {
                value = value * 10 + (p_[i] - u'0');
                ++i;
            }
            return i > from;
        };
        if (!number(least)) {
            return false;
        }
        most = least;
        if (i < p_.size() && p_[i] == u',') {
            ++i;
            if (!number(most)) {
                most = kVaries;
            }
        }
        if (i >= p_.size() || p_[i] != u'}') {
            return false;
        }
        at_ = i + 1;
        return true;
    }

    Item atom() {
        const char16_t c = p_[at_++];
        switch (c) {
            case u'(':
                return group();
            case u'[':
                skip_class();
                return {1, true};
            case u'\\':
                return escape();
            case u'^':
            case u'$':
                return {0, false};
            default:
                return {1, true};
        }
    }

    Item escape() {
        if (at_ >= p_.size()) {
            unreadable_ = true;
            return {kVaries, false};
        }
        const char16_t c = p_[at_++];
        if (is_letter(c) && at(u'{')) {  // \x{...}; \g{...} is a back reference
            while (at_ < p_.size() && !at(u'}')) {
                ++at_;
            }
            ++at_;
            return c == u'g' ? Item{kVaries, false} : Item{1, true};
        }
        if (is_digit(c) || c == u'g' || c == u'k') {
            return {kVaries, false};  // a back reference
        }
        if (c == u'b' || c == u'B' || c == u'A' || c == u'z' || c == u'Z' || c == u'G') {
            return {0, false};
        }
        return {1, true};
    }

    void skip_class() {
        if (at(u'^')) {
            ++at_;
        }
        if (at(u']')) {
            ++at_;  // first, it is a member
        }
        while (at_ < p_.size() && !at(u']')) {
            at_ += at(u'\\') ? 2 : 1;
        }
        if (at_ >= p_.size()) {
            unreadable_ = true;
        }
        ++at_;
    }

    // After "(": the group, its closing ")" included.
    Item group() {
        long length = 0;
        bool counts_as_group = true;
        if (at(u'?')) {
            ++at_;
            if (at(u':')) {
                ++at_;
            } else if (at(u'=') || at(u'!')) {
                ++at_;
                counts_as_group = false;  // a look-ahead takes no room
            } else if (at(u'C')) {
                return skip_to_close(0);  // a callout
            } else if (at(u'(')) {
                // A condition such as (DEFINE): what it holds is not matched in place.
                skip_to_close(0);
                counts_as_group = false;
                length = kVaries;
            } else {
                return skip_to_close(kVaries);  // a call such as (?1), or unknown
            }
        }
        bool uneven = false;
        const long inner = alternatives(uneven);
        if (!at(u')')) {
            unreadable_ = true;
            return {kVaries, false};
        }
        ++at_;
        if (uneven) {
            after_uneven_group_ = true;
        }
        if (!counts_as_group) {
            return {length == kVaries ? kVaries : 0, false};
        }
        return {inner, false};
    }

    Item skip_to_close(long length) {
        while (at_ < p_.size() && !at(u')')) {
            at_ += at(u'\\') ? 2 : 1;
        }
        if (at_ >= p_.size()) {
            unreadable_ = true;
        }
        ++at_;
        return {length, false};
    }

    std::u16string_view p_;
    std::size_t at_ = 0;
    bool after_uneven_group_ = false;
    bool risky_ = false;
    bool unreadable_ = false;
};

}  // namespace

bool jit_may_miss_matches(std::u16string_view pattern) {
    return Scan(pattern).risky();
}

}  // namespace xlt::regex::pcre
