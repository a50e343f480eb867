// The prefilter of the direct matcher: finds the places where a match, or what follows
// a lazy repeat, can start, by looking for anchor bytes (one to three bytes at fixed
// distances, optionally with classes beside them checked as ranges) with the widest
// vector instructions the processor has.
//
// Its contract: a finder may report places where no match starts (false candidates,
// which the backtracking search then rejects), but it never skips a place where one
// does. Every true match start is among its candidates, at every vector level.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "regex/direct/direct_matcher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xlt::regex::direct {

using ByteSet = std::bitset<256>;

// Byte combinations worth probing for as an anchor.
constexpr std::size_t kMaxWindowProbes = 4;

// A byte, and (for finders with a distance) the byte that must stand that far after it.
struct Probe {
    unsigned char first;
    unsigned char second;
    unsigned char middle = 0;  // for finders with a middle distance: the byte there
};

// The probes of a finder as the searches below read them: K probes compare one byte
// (width 0), two bytes `distance` apart (width 1) or three, with the middle one
// `middle_at` bytes after the first (width 2).
struct ProbeSet {
    std::array<unsigned char, 6> first{};
    std::array<unsigned char, 6> second{};
    std::array<unsigned char, 6> middle{};
    std::size_t count = 0;  // probes in use
    std::size_t distance = 0;
    std::size_t middle_at = 0;
    // Or-ed into the text's byte at each compared place before it is compared: 0x20
    // where the probes stand for an ASCII letter in either case (one probe instead of
    // two), else 0.
    unsigned char first_fold = 0;
    unsigned char second_fold = 0;
    unsigned char middle_fold = 0;
    // Places checked against a range of values besides the probes (for a class such as
    // [a-z] or \d next to them): `at` bytes from the first compared byte (before it
    // when negative), where a byte b fits when (b | fold) - lo is at most `width`.
    struct Range {
        std::ptrdiff_t at = 0;
        unsigned char lo = 0;
        unsigned char width = 0;
        unsigned char fold = 0;
    };
    std::array<Range, 2> ranges{};
    std::size_t range_count = 0;
    std::size_t before = 0;  // bytes read before the first compared one (no hit before it)
    std::size_t reach = 0;   // bytes read after it

    bool fits(unsigned char b, const Range& r) const {
        return static_cast<unsigned char>((b | r.fold) - r.lo) <= r.width;
    }
    bool hit(const unsigned char* s, std::size_t i, std::size_t n) const {
        if (i < before || reach >= n - i) {
            return false;
        }
        for (std::size_t r = 0; r < range_count; ++r) {
            if (!fits(s[i + ranges[r].at], ranges[r])) {
                return false;
            }
        }
        for (std::size_t j = 0; j < count; ++j) {
            if ((s[i] | first_fold) == first[j] &&
                (distance == 0 ||
                 ((s[i + distance] | second_fold) == second[j] &&
                  (middle_at == 0 || (s[i + middle_at] | middle_fold) == middle[j])))) {
                return true;
            }
        }
        return false;
    }
    // The first hit from `i` by single bytes, or n.
    std::size_t scan(const unsigned char* s, std::size_t i, std::size_t n) const {
        for (i = std::max(i, before); i < n; ++i) {
            if (hit(s, i, n)) {
                return i;
            }
        }
        return n;
    }
};

using ProbeSearch = std::size_t (*)(const ProbeSet&, const unsigned char*, std::size_t,
                                    std::size_t);

// The probe search for `ps` at `level` (widest: the processor's); null when the
// processor can't run that level.
ProbeSearch probe_search(const ProbeSet& ps, VectorLevel level);

// Finds the next place where one of a few byte values, or byte pairs, occurs, or the
// next byte of a larger set.
class ByteFinder {
public:
    static constexpr std::size_t kMaxProbes = 6;

    ByteFinder() = default;
    // Finds where a probe's first byte stands with its second `distance` bytes later
    // (distance 0: the first byte alone).
    // With a `middle` distance (between 0 and `distance`), the probe's middle byte must
    // stand there too.
    // `folds` (first, second, middle): or-ed into the text's bytes before they are
    // compared (0x20: the probes' letters in either case).
    // `ranges`: at most two places checked against a range of values too.
    ByteFinder(const std::vector<Probe>& probes, std::size_t distance, std::size_t middle = 0,
               std::array<unsigned char, 3> folds = {},
               const std::vector<ProbeSet::Range>& ranges = {});
    explicit ByteFinder(const ByteSet& set);

    // This finder of probes with places checked as ranges too.
    ByteFinder with_ranges(const std::vector<ProbeSet::Range>& ranges) const;

    // The probe search of a finder of probes at another vector level (tests run each
    // one); false when the processor can't run it.
    bool use_level(VectorLevel level);

    // The first position from `from` where a wanted byte (or pair) starts, or n.
    std::size_t find(const unsigned char* s, std::size_t from, std::size_t n) const {
        if (from >= n) {
            return n;
        }
        if (mode_ == Mode::probes) {
            return search_(probes_, s, from, n);
        }
        if (mode_ == Mode::one_byte) {
            const void* hit = std::memchr(s + from, probes_.first[0], n - from);
            return hit ? static_cast<const unsigned char*>(hit) - s : n;
        }
        std::size_t i = from;
#if defined(__SSE2__)
        if (mode_ == Mode::ranges) {
            const std::size_t k = ranges_.size();
            const __m128i* lows = vectors_;
            const __m128i* widths = vectors_ + k;
            for (; i + 16 <= n; i += 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                __m128i hits = _mm_setzero_si128();
                for (std::size_t j = 0; j < k; ++j) {
                    const __m128i t = _mm_sub_epi8(x, lows[j]);
                    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(t, widths[j]), t));
                }
                if (const int mask = _mm_movemask_epi8(hits)) {
                    return i + __builtin_ctz(static_cast<unsigned>(mask));
                }
            }
        }
#endif
        for (; i < n; ++i) {
            if (table_.test(s[i])) {
                return i;
            }
        }
        return n;
    }

private:
    static constexpr std::size_t kMaxRanges = 4;
    enum class Mode : std::uint8_t { one_byte, probes, ranges, table };

    // The probes' ranges (at most two), how far around the first byte they make the
    // search read, and the search for it all.
    void set_ranges(const std::vector<ProbeSet::Range>& ranges);
    // The ranges' bytes spread over vectors, made once.
    void make_vectors();

    ByteSet table_;
    Mode mode_ = Mode::table;
    ProbeSet probes_;
    ProbeSearch search_ = nullptr;
    std::vector<std::pair<unsigned char, unsigned char>> ranges_;
#if defined(__SSE2__)
    __m128i vectors_[2 * kMaxRanges] = {};
#endif
};

// Where a match of what follows a step can start: at `offset` bytes before each place
// the chosen finder reports (it looks for bytes at fixed distances into that text), or
// wherever its first byte can be when no such anchor exists.
struct Scanner {
    struct Option {
        ByteFinder finder;
        std::size_t offset = 0;
        std::size_t compares = 1;  // vector compares per probe and sixteen bytes
        std::size_t probes = 1;
        std::size_t ranges = 0;  // places checked as ranges (three vector steps each)
    };
    // The best window for one, two and three compared bytes, each also with the
    // classes beside it checked as ranges where there are such: which pays depends on
    // the text (bytes that often stand together make the smaller windows stop in vain),
    // so each run picks one from a sample of its text.
    std::vector<Option> options;
};

}  // namespace xlt::regex::direct
