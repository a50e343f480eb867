/*
 * Builds tables of ignore-case equivalence over all 65536 UTF-16 units from the generated
 * upper-case table, once and on first use, and answers the translator's questions from them. Units
 * fall into classes by their canonical value. case_partners lists one unit's class,
 * add_case_partners widens a range list by the classes of its members, and canonical_case and
 * case_representative read single entries. The tables are never changed after construction, so the
 * calls need no order.
 */
#include "regex/syntax/regexp_case.h"

#include "regex/syntax/case_table.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace xlt::regex::syntax {
namespace {

// Indexed by unit: canonical and representative map each unit, and class_size counts its class.
// cased is ascending because it is filled in unit order, which the binary searches in
// add_case_partners need.
struct CaseTables {
    std::array<char16_t, 0x10000> canonical{};
    std::array<std::uint8_t, 0x10000> class_size{};           // members sharing the canonical value
    std::vector<char16_t> cased;                              // every unit with a case partner
    std::vector<std::pair<char16_t, char16_t>> by_canonical;  // (canonical, unit), sorted
    std::array<char16_t, 0x10000> representative{};           // least unit sharing the canonical

    CaseTables() {
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            canonical[c] = static_cast<char16_t>(c);
        }
        for (std::size_t i = 0; i < case_table::kUpperCount; ++i) {
            const auto [c, upper] = case_table::kUpper[i];
            // A mapping beyond the BMP cannot be one unit, and a non-ASCII unit that maps onto
            // ASCII (U+017F long s onto 'S') would join ASCII letters that PCRE2 folds itself, so
            // such units stay their own canonical value.
            if (upper <= 0xFFFF && !(c >= 0x80 && upper < 0x80)) {
                canonical[c] = static_cast<char16_t>(upper);
            }
        }
        std::vector<std::uint32_t> count(0x10000, 0);
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            ++count[canonical[c]];
        }
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            const std::uint32_t n = count[canonical[c]];
            // Capped at 255 to fit a byte; case_partners only compares it with 1.
            class_size[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(n, 255));
            if (n > 1) {
                cased.push_back(static_cast<char16_t>(c));
                by_canonical.emplace_back(canonical[c], static_cast<char16_t>(c));
            }
        }
        std::sort(by_canonical.begin(), by_canonical.end());
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            representative[c] = static_cast<char16_t>(c);
        }
        for (std::size_t i = 0; i < by_canonical.size(); ++i) {
            // The sorted pairs put each class together with its least unit first, so that unit
            // becomes every member's representative: é (0xE9) and É (0xC9) both have canonical
            // 0xC9, and the pairs (0xC9,0xC9),(0xC9,0xE9) give representative 0xC9 to both.
            const bool first = i == 0 || by_canonical[i - 1].first != by_canonical[i].first;
            representative[by_canonical[i].second] =
                first ? by_canonical[i].second : representative[by_canonical[i - 1].second];
        }
    }
};

const CaseTables& case_tables() {
    // A function-local static is constructed once, on the first call, and C++ makes that
    // initialisation thread-safe.
    static const CaseTables tables;
    return tables;
}

}  // namespace

void add_case_partners(RangeList& ranges) {
    const CaseTables& t = case_tables();
    // The members that have a partner, range by range in the sorted list of such units.
    // A set with none needs nothing, and one that holds them all (a negated class,
    // say) is closed already.
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // in t.cased
    std::size_t members = 0;
    for (const Range& r : ranges) {
        const auto from = std::lower_bound(t.cased.begin(), t.cased.end(), r.first);
        const auto to = std::upper_bound(from, t.cased.end(), r.second);
        if (from != to) {
            spans.emplace_back(from - t.cased.begin(), to - t.cased.begin());
            members += static_cast<std::size_t>(to - from);
        }
    }
    if (members == 0 || members == t.cased.size()) {
        return;
    }
    // Every unit whose canonical value is a member's joins (members again are merged
    // away by normalise).
    std::vector<char16_t> wanted;
    for (const auto& [from, to] : spans) {
        for (std::size_t i = from; i < to; ++i) {
            wanted.push_back(t.canonical[t.cased[i]]);
        }
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    auto it = t.by_canonical.begin();
    // wanted is ascending, so each search starts where the previous one ended and the walk over
    // by_canonical only goes forward.
    for (const char16_t w : wanted) {
        it = std::lower_bound(it, t.by_canonical.end(), std::pair<char16_t, char16_t>{w, 0});
        for (; it != t.by_canonical.end() && it->first == w; ++it) {
            ranges.emplace_back(it->second, it->second);
        }
    }
}

RangeList case_partners(char16_t c) {
    const CaseTables& t = case_tables();
    RangeList members;
    // A class of one holds the unit alone, which means it has no partner.
    if (t.class_size[c] <= 1) {
        return members;
    }
    const auto range =
        std::equal_range(t.by_canonical.begin(), t.by_canonical.end(),
                         std::pair<char16_t, char16_t>{t.canonical[c], 0},
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
        members.emplace_back(it->second, it->second);
    }
    return members;
}

char16_t canonical_case(char16_t c) {
    return case_tables().canonical[c];
}

char16_t case_representative(char16_t c) {
    return case_tables().representative[c];
}

}  // namespace xlt::regex::syntax
