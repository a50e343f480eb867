#include "regex/direct/program.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace xlt::regex::direct {

PairTables::PairTables() : units(text::gbk_pair_units()) {
    complete = true;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (!is_trail(trail)) {
                continue;
            }
            const std::size_t i = text::gbk_pair_index(static_cast<unsigned char>(lead),
                                                       static_cast<unsigned char>(trail));
            if (units[i] == 0) {
                complete = false;
            } else {
                by_unit.emplace_back(units[i], static_cast<std::uint16_t>(i));
            }
        }
    }
    std::sort(by_unit.begin(), by_unit.end());
}

const PairTables& pair_tables() {
    static const PairTables tables;
    return tables;
}

CharSet::CharSet(const RangeList& set) {
    for (unsigned c = 0; c < 0x80; ++c) {
        ascii[c] = syntax::contains(set, c);
        (ascii[c] ? first : first_of_other).set(c);
    }
    RangeList high_part;
    for (const syntax::Range& r : set) {
        if (r.second >= 0x80) {
            high_part.emplace_back(std::max<char32_t>(r.first, 0x80), r.second);
        }
    }
    if (high_part.empty()) {
        for (unsigned b = 0x81; b <= 0xFE; ++b) {
            first_of_other.set(b);
        }
        return;
    }
    if (high_part.size() == 1 && high_part[0].first == 0x80 && high_part[0].second >= 0xFFFF) {
        high = High::all;
        pairs_listed = false;
        for (unsigned b = 0x81; b <= 0xFE; ++b) {
            first.set(b);
        }
        return;
    }
    high = High::some;
    pair_bits.assign(text::kGbkPairCount / 64, 0);
    const auto& by_unit = pair_tables().by_unit;
    std::size_t members = 0;
    for (const syntax::Range& r : high_part) {
        auto it =
            std::lower_bound(by_unit.begin(), by_unit.end(),
                             std::pair<char16_t, std::uint16_t>{
                                 static_cast<char16_t>(std::min<char32_t>(r.first, 0xFFFF)), 0});
        for (; it != by_unit.end() && it->first <= r.second; ++it) {
            pair_bits[it->second / 64] |= 1ULL << (it->second % 64);
            const BytePair bytes = pair_bytes(it->second);
            first.set(bytes.first);
            if (++members <= kMaxExactPairs) {
                member_pairs.push_back(bytes);
            }
        }
    }
    pairs_listed = members <= kMaxExactPairs;
    if (!pairs_listed) {
        member_pairs.clear();
    }
    // A lead byte starts a non-member when any of its pairs is not in the set.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const std::size_t i = text::gbk_pair_index(static_cast<unsigned char>(lead),
                                                       static_cast<unsigned char>(trail));
            if (is_trail(trail) && !((pair_bits[i / 64] >> (i % 64)) & 1)) {
                first_of_other.set(lead);
                break;
            }
        }
    }
}

// What can start the text matched from a step.
struct First {
    ByteSet bytes;
    bool nullable = false;        // the rest can match the empty text
    std::vector<BytePair> pairs;  // the two-byte starts, when listed
    bool pairs_listed = true;

    void add(const First& other) {
        bytes |= other.bytes;
        nullable = nullable || other.nullable;
        if (pairs_listed && other.pairs_listed) {
            for (const BytePair& p : other.pairs) {
                if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) {
                    pairs.push_back(p);
                }
            }
            pairs_listed = pairs.size() <= kMaxExactPairs;
        } else {
            pairs_listed = false;
        }
        if (!pairs_listed) {
            pairs.clear();
        }
    }
};

// The bytes of a one-character atom that is a plain byte sequence in the text: an ASCII
// unit (under ignore-case an ASCII letter with its partner), or a unit with exactly
// one pair and no case partner. Each byte comes with a mask that folds case.
bool literal_bytes(const RangeList& set, std::vector<unsigned char>& bytes,
                   std::vector<unsigned char>& folds) {
    if (set.size() == 1 && set[0].first == set[0].second) {
        const char32_t u = set[0].first;
        if (u < 0x80) {
            bytes.push_back(static_cast<unsigned char>(u));
            folds.push_back(0);
            return true;
        }
        const auto& by_unit = pair_tables().by_unit;
        auto it = std::lower_bound(by_unit.begin(), by_unit.end(),
                                   std::pair<char16_t, std::uint16_t>{static_cast<char16_t>(u), 0});
        if (u > 0xFFFF || it == by_unit.end() || it->first != u ||
            (it + 1 != by_unit.end() && (it + 1)->first == u)) {
            return false;
        }
        const BytePair pair = pair_bytes(it->second);
        bytes.insert(bytes.end(), {pair.first, pair.second});
        folds.insert(folds.end(), {0, 0});
        return true;
    }
    if (set.size() == 2 && set[0].first == set[0].second && set[1].first == set[1].second &&
        set[0].first >= 'A' && set[0].first <= 'Z' && set[1].first == set[0].first + 0x20) {
        bytes.push_back(static_cast<unsigned char>(set[1].first));
        folds.push_back(0x20);
        return true;
    }
    return false;
}

void DirectMatcher::Program::emit(const SimpleNode& node) {
    if (steps.size() > kMaxSteps) {
        too_big = true;
        return;
    }
    switch (node.kind) {
        case SimpleNode::Kind::alternation: {
            std::vector<std::size_t> jumps;
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                const bool last = i + 1 == node.children.size();
                std::size_t split = 0;
                if (!last) {
                    split = steps.size();
                    Step s;
                    s.op = Step::Op::split;
                    s.preferred = static_cast<std::uint32_t>(split + 1);
                    steps.push_back(s);
                }
                emit(node.children[i]);
                if (!last) {
                    jumps.push_back(steps.size());
                    Step j;
                    j.op = Step::Op::jump;
                    steps.push_back(j);
                    steps[split].alternative = static_cast<std::uint32_t>(steps.size());
                }
            }
            for (std::size_t j : jumps) {
                steps[j].target = static_cast<std::uint32_t>(steps.size());
            }
            // The jumps land here: a literal after the alternation starts a byte run
            // of its own instead of extending the last alternative's.
            if (!jumps.empty()) {
                join_from = steps.size();
            }
            return;
        }
        case SimpleNode::Kind::sequence:
            for (const SimpleNode& child : node.children) {
                emit(child);
            }
            return;
        case SimpleNode::Kind::atom: {
            if (node.max == 0) {
                return;  // x{0} matches the empty text
            }
            if (node.min == 1 && node.max == 1 && emit_literal(node.set)) {
                return;
            }
            Step s;
            s.op = Step::Op::set;
            s.set = static_cast<std::uint32_t>(sets.size());
            sets.emplace_back(node.set);
            s.min = node.min;
            s.max = node.max;
            s.lazy = node.lazy && node.min != node.max;
            steps.push_back(s);
            return;
        }
        case SimpleNode::Kind::group: {
            Step save;
            save.op = Step::Op::save;
            if (node.group != 0) {
                save.slot = 2 * node.group;
                steps.push_back(save);
            }
            for (const SimpleNode& child : node.children) {
                emit(child);
            }
            if (node.group != 0) {
                save.slot = 2 * node.group + 1;
                steps.push_back(save);
            }
            return;
        }
        default: {
            Step s;
            s.op = Step::Op::assertion;
            s.assertion = node.kind;
            steps.push_back(s);
            return;
        }
    }
}

// A one-character literal joins the byte run of the step before it, if that is one.
bool DirectMatcher::Program::emit_literal(const RangeList& set) {
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> fold;
    if (!literal_bytes(set, bytes, fold)) {
        return false;
    }
    if (steps.size() <= join_from || steps.back().op != Step::Op::bytes ||
        steps.back().pool_at + steps.back().length != pool.size()) {
        Step s;
        s.op = Step::Op::bytes;
        s.pool_at = static_cast<std::uint32_t>(pool.size());
        s.length = 0;
        steps.push_back(s);
    }
    pool.insert(pool.end(), bytes.begin(), bytes.end());
    folds.insert(folds.end(), fold.begin(), fold.end());
    steps.back().length += static_cast<std::uint32_t>(bytes.size());
    return true;
}

// The byte values possible at each of the first bytes matched from `pc`, as long as
// every character there has a fixed width; a position with too many pairs' bytes to
// list is empty (useless as an anchor, but it counts).
std::vector<std::vector<unsigned char>> DirectMatcher::Program::fixed_prefix(std::size_t pc) const {
    std::vector<std::vector<unsigned char>> out;
    for (; pc < steps.size() && out.size() < 32; ++pc) {
        const Step& s = steps[pc];
        if (s.op == Step::Op::save || s.op == Step::Op::assertion) {
            continue;  // matches no text
        }
        if (s.op == Step::Op::bytes) {
            for (std::uint32_t i = 0; i < s.length; ++i) {
                const unsigned char b = pool[s.pool_at + i];
                out.push_back({b});
                if (folds[s.pool_at + i] != 0) {
                    out.back().push_back(static_cast<unsigned char>(b & ~0x20));
                }
            }
            continue;
        }
        if (s.op != Step::Op::set) {
            break;
        }
        const CharSet& c = sets[s.set];
        std::vector<unsigned char> ascii;
        for (unsigned b = 0; b < 0x80; ++b) {
            if (c.ascii[b]) {
                ascii.push_back(static_cast<unsigned char>(b));
            }
        }
        const bool one_byte = c.high == CharSet::High::none;
        const bool two_bytes = ascii.empty() && c.high == CharSet::High::some && c.pairs_listed;
        if (!one_byte && !two_bytes) {
            break;
        }
        for (std::uint32_t k = 0; k < s.min && out.size() < 32; ++k) {
            if (one_byte) {
                out.push_back(ascii);
            } else {
                std::vector<unsigned char> leads;
                std::vector<unsigned char> trails;
                for (const BytePair& p : c.member_pairs) {
                    leads.push_back(p.first);
                    trails.push_back(p.second);
                }
                for (auto* v : {&leads, &trails}) {
                    std::sort(v->begin(), v->end());
                    v->erase(std::unique(v->begin(), v->end()), v->end());
                    out.push_back(
                        v->size() <= ByteFinder::kMaxProbes ? *v : std::vector<unsigned char>{});
                }
            }
        }
        if (s.min != s.max) {
            break;  // a repeat: only its least number of characters stand at fixed places
        }
    }
    return out;
}

namespace {

// The places of a fixed-width start as the scanner plans them: each place's byte
// values, its case fold, and the range its values form (when they form one).
struct PrefixPlaces {
    std::vector<std::vector<unsigned char>> bytes;
    std::vector<unsigned char> fold;                    // 0x20 where compared folded
    std::vector<std::optional<ProbeSet::Range>> range;  // at 0: set where the caller puts it
};

bool is_letter(unsigned char b) {
    return (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
}

// A place that takes ASCII letters in both cases is compared with its case folded:
// half the probes.
void fold_letter_places(PrefixPlaces& places) {
    places.fold.assign(places.bytes.size(), 0);
    for (std::size_t i = 0; i < places.bytes.size(); ++i) {
        std::vector<unsigned char>& bytes = places.bytes[i];
        const bool foldable =
            !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [&](unsigned char b) {
                return is_letter(b) &&
                       std::find(bytes.begin(), bytes.end(), b ^ 0x20) != bytes.end();
            });
        if (foldable) {
            for (unsigned char& b : bytes) {
                b |= 0x20;
            }
            std::sort(bytes.begin(), bytes.end());
            bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
            places.fold[i] = 0x20;
        }
    }
}

// A place whose values (case folded) are one short run of bytes, such as [a-z] or \d,
// can be checked as a range next to the probes.
void find_range_places(PrefixPlaces& places) {
    places.range.assign(places.bytes.size(), std::nullopt);
    for (std::size_t i = 0; i < places.bytes.size(); ++i) {
        std::vector<unsigned char> sorted = places.bytes[i];
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        if (sorted.size() >= 2 && sorted.size() <= kMaxRangeWidth &&
            static_cast<std::size_t>(sorted.back() - sorted.front()) + 1 == sorted.size()) {
            places.range[i] = ProbeSet::Range{
                0, sorted.front(), static_cast<unsigned char>(sorted.back() - sorted.front()),
                places.fold[i]};
        }
    }
    // Places with more values than probes can compare are left to the ranges.
    for (auto& bytes : places.bytes) {
        if (bytes.size() > ByteFinder::kMaxProbes) {
            bytes.clear();
        }
    }
}

// A window of one to three compared places: the first at `at`, the second `distance`
// after it, the middle one `middle` after it (0: none).
struct Window {
    Scanner::Option option;
    std::pair<std::size_t, std::size_t> score;  // (distance, fewness of combinations)
    std::array<std::size_t, 3> places;
};

// The probes of a window: every combination of its places' values.
std::vector<Probe> window_probes(const std::vector<unsigned char>& firsts,
                                 const std::vector<unsigned char>* seconds,
                                 const std::vector<unsigned char>* middles) {
    const std::vector<unsigned char> none{0};
    std::vector<Probe> probes;
    for (unsigned char first : firsts) {
        for (unsigned char second : seconds ? *seconds : none) {
            for (unsigned char middle : middles ? *middles : none) {
                probes.push_back({first, second, middle});
            }
        }
    }
    return probes;
}

// For each number of compared bytes (one, two, three): the window that spans farthest
// (up to three bytes apart), then has the fewest combinations.
std::array<std::optional<Window>, 3> best_windows(const PrefixPlaces& places) {
    const auto& prefix = places.bytes;
    std::array<std::optional<Window>, 3> best;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (prefix[i].empty()) {
            continue;
        }
        for (std::size_t d = 0; d <= 3 && i + d < prefix.size(); ++d) {
            if (prefix[i + d].empty()) {
                continue;
            }
            for (std::size_t m = 0; m < std::max<std::size_t>(d, 1); ++m) {
                const auto* middle = m == 0 ? nullptr : &prefix[i + m];
                if (middle && middle->empty()) {
                    continue;
                }
                const auto* second = d == 0 ? nullptr : &prefix[i + d];
                const std::size_t count = prefix[i].size() * (second ? second->size() : 1) *
                                          (middle ? middle->size() : 1);
                if (count > kMaxWindowProbes) {
                    continue;
                }
                const std::size_t compared = 1 + (second != nullptr) + (middle != nullptr);
                const std::pair<std::size_t, std::size_t> score{d, kMaxWindowProbes - count};
                std::optional<Window>& slot = best[compared - 1];
                if (slot && score <= slot->score) {
                    continue;
                }
                const std::array<unsigned char, 3> folds = {places.fold[i], places.fold[i + d],
                                                            places.fold[i + m]};
                slot = Window{{ByteFinder(window_probes(prefix[i], second, middle), d, m, folds), i,
                               compared, count},
                              score,
                              {i, i + d, i + m}};
            }
        }
    }
    return best;
}

// The same window with the two narrowest ranges near it, if there are any: dearer per
// byte, but where the probes alone often stop in vain (a letter before a quote, a digit
// after it) the run's sample will show it pays.
std::optional<Scanner::Option> with_near_ranges(const Window& window, const PrefixPlaces& places) {
    const std::size_t i = window.places[0];
    std::vector<ProbeSet::Range> near;
    for (std::size_t p = i >= 3 ? i - 3 : 0; p < places.bytes.size() && p <= i + 6; ++p) {
        if (places.range[p] &&
            std::find(window.places.begin(), window.places.end(), p) == window.places.end()) {
            ProbeSet::Range r = *places.range[p];
            r.at = static_cast<std::ptrdiff_t>(p) - static_cast<std::ptrdiff_t>(i);
            near.push_back(r);
        }
    }
    if (near.empty()) {
        return std::nullopt;
    }
    std::stable_sort(
        near.begin(), near.end(),
        [](const ProbeSet::Range& x, const ProbeSet::Range& y) { return x.width < y.width; });
    near.resize(std::min<std::size_t>(near.size(), 2));
    Scanner::Option ranged = window.option;
    ranged.finder = window.option.finder.with_ranges(near);
    ranged.ranges = near.size();
    return ranged;
}

// Without a fixed-width start: the bytes (or listed pairs) that can start the text.
Scanner first_bytes_scanner(const First& first) {
    Scanner out;
    if (first.pairs_listed) {
        std::vector<Probe> probes;
        for (unsigned b = 0; b < 0x80; ++b) {
            if (first.bytes.test(b)) {
                probes.push_back({static_cast<unsigned char>(b), 0});
            }
        }
        const bool any_single = !probes.empty();
        for (const BytePair& p : first.pairs) {
            probes.push_back({p.first, p.second});
        }
        // Pairs alone are found with their second byte; mixed with single bytes,
        // by their first byte only.
        if (probes.size() <= ByteFinder::kMaxProbes) {
            if (!any_single) {
                out.options.push_back({ByteFinder(probes, 1), 0, 2, probes.size()});
                return out;
            }
            for (Probe& p : probes) {
                p.second = 0;
            }
            out.options.push_back({ByteFinder(probes, 0), 0, 1, probes.size()});
            return out;
        }
    }
    out.options.push_back({ByteFinder(first.bytes), 0, 1, 1});
    return out;
}

}  // namespace

// The scanner for what matches from `pc`: for one, two and three compared bytes of
// its fixed-width start, the best window, alone and with ranges near it; without such
// a start, the bytes it can start with.
Scanner DirectMatcher::Program::scanner_for(std::size_t pc, const First& first) const {
    PrefixPlaces places{fixed_prefix(pc), {}, {}};
    fold_letter_places(places);
    find_range_places(places);
    Scanner out;
    for (const std::optional<Window>& window : best_windows(places)) {
        if (!window) {
            continue;
        }
        out.options.push_back(window->option);
        if (auto ranged = with_near_ranges(*window, places)) {
            out.options.push_back(std::move(*ranged));
        }
    }
    return out.options.empty() ? first_bytes_scanner(first) : out;
}

// Literal runs of up to eight bytes as words, once the runs are complete.
void DirectMatcher::Program::plan_words() {
    for (Step& st : steps) {
        if (st.op != Step::Op::bytes || st.length > 8) {
            continue;
        }
        for (std::uint32_t i = 0; i < st.length; ++i) {
            st.word |= std::uint64_t{pool[st.pool_at + i]} << (8 * i);
            st.word_folds |= std::uint64_t{folds[st.pool_at + i]} << (8 * i);
            st.word_compared |= std::uint64_t{0xFF} << (8 * i);
        }
    }
}

// What can start a match from each step, from the last step back (jumps only go
// forward), and the scanners and finders that use it.
void DirectMatcher::Program::plan_scans() {
    std::vector<First> first(steps.size());
    for (std::size_t pc = steps.size(); pc-- > 0;) {
        const Step& s = steps[pc];
        First& f = first[pc];
        switch (s.op) {
            case Step::Op::match:
                f.nullable = true;
                break;
            case Step::Op::save:
            case Step::Op::assertion:
                f = first[pc + 1];
                break;
            case Step::Op::jump:
                f = first[s.target];
                break;
            case Step::Op::split:
                f = first[s.preferred];
                f.add(first[s.alternative]);
                break;
            case Step::Op::bytes: {
                const unsigned char b = pool[s.pool_at];
                f.bytes.set(b);
                if (folds[s.pool_at] != 0) {
                    f.bytes.set(b & ~0x20);
                }
                if (b >= 0x80) {
                    f.pairs.push_back({b, pool[s.pool_at + 1]});
                }
                break;
            }
            case Step::Op::set: {
                const CharSet& c = sets[s.set];
                f.bytes = c.first;
                f.pairs_listed = c.pairs_listed;
                f.pairs = c.member_pairs;
                if (s.min == 0) {
                    f.add(first[pc + 1]);
                }
                break;
            }
        }
    }
    start_nullable = first[0].nullable;
    if (!start_nullable) {
        start = static_cast<int>(scanners.size());
        scanners.push_back(scanner_for(0, first[0]));
    }
    for (std::size_t pc = 0; pc < steps.size(); ++pc) {
        Step& s = steps[pc];
        if (s.op == Step::Op::set && s.min != s.max && !first[pc + 1].nullable) {
            s.follow = static_cast<int>(follows.size());
            follows.push_back(first[pc + 1].bytes);
            s.possessive = (sets[s.set].first & first[pc + 1].bytes).none();
        }
        if (s.op != Step::Op::set || s.max != syntax::kUnbounded) {
            continue;
        }
        const CharSet& c = sets[s.set];
        if (c.first_of_other.any()) {
            s.end = static_cast<int>(finders.size());
            finders.emplace_back(c.first_of_other);
        }
        if (s.lazy && !first[pc + 1].nullable) {
            s.scan = static_cast<int>(scanners.size());
            scanners.push_back(scanner_for(pc + 1, first[pc + 1]));
        }
    }
}

}  // namespace xlt::regex::direct
