#include "regex/direct/prefilter.h"

#include <algorithm>
#include <utility>

#include "regex/direct/vector_widths.h"

namespace xlt::regex::direct {
namespace {

// What a probe search compares: one, two or three bytes (width 0, 1, 2, as above), with
// or without case folding, with or without ranges; each search is compiled for its
// own, so that one without them does none of their work.
template <int width_, bool folded_, bool ranged_>
struct Compare {
    static constexpr int width = width_;
    static constexpr bool folded = folded_;
    static constexpr bool ranged = ranged_;
};

#if defined(__SSE2__)
// A probe set's bytes spread over vectors of one width, made once per search: only
// those that C compares.
template <typename W, std::size_t K, typename C>
struct Splats {
    typename W::Bytes first[K];
    typename W::Bytes second[K];
    typename W::Bytes middle[K];
    typename W::Bytes first_fold;
    typename W::Bytes second_fold;
    typename W::Bytes middle_fold;
    typename W::Bytes range_lo[2];
    typename W::Bytes range_width[2];
    typename W::Bytes range_fold[2];

    [[gnu::always_inline]] void splat_range(const ProbeSet& ps, std::size_t r) {
        W::splat(range_lo[r], ps.ranges[r].lo);
        W::splat(range_width[r], ps.ranges[r].width);
        W::splat(range_fold[r], ps.ranges[r].fold);
    }

    [[gnu::always_inline]] explicit Splats(const ProbeSet& ps) {
        // Unrolled here and where they are compared, so that the splats stay in
        // registers: a loop over them keeps them on the stack.
#pragma GCC unroll 6
        for (std::size_t j = 0; j < K; ++j) {
            W::splat(first[j], ps.first[j]);
            if constexpr (C::width >= 1) {
                W::splat(second[j], ps.second[j]);
            }
            if constexpr (C::width == 2) {
                W::splat(middle[j], ps.middle[j]);
            }
        }
        if constexpr (C::folded) {
            W::splat(first_fold, ps.first_fold);
            W::splat(second_fold, ps.second_fold);
            W::splat(middle_fold, ps.middle_fold);
        }
        if constexpr (C::ranged) {
            // Both slots, written out, unused ones too: that keeps them in registers.
            splat_range(ps, 0);
            splat_range(ps, 1);
        }
    }
};

// Keeps the hits whose place `r` (counted from `at`) holds a value of its range.
template <typename W>
[[gnu::always_inline]] inline void only_in_range(const ProbeSet& ps, const typename W::Bytes& lo,
                                                 const typename W::Bytes& width,
                                                 const typename W::Bytes& fold, std::size_t r,
                                                 const unsigned char* at, typename W::Hits& hits) {
    typename W::Bytes b;
    W::load(b, at + ps.ranges[r].at);
    W::fold(b, fold);
    typename W::Hits h;
    W::within(h, b, lo, width);
    W::both(hits, h);
}

// The hits of the probes among the W::kWidth bytes from `i` (which has the reach after
// it), one bit per byte.
template <typename W, std::size_t K, typename C>
[[gnu::always_inline]] inline std::uint64_t hits_at(const ProbeSet& ps, const Splats<W, K, C>& v,
                                                    const unsigned char* s, std::size_t i) {
    typename W::Bytes x;
    typename W::Bytes y;
    typename W::Bytes z;
    W::load(x, s + i);
    if constexpr (C::width >= 1) {
        W::load(y, s + i + ps.distance);
    }
    if constexpr (C::width == 2) {
        W::load(z, s + i + ps.middle_at);
    }
    if constexpr (C::folded) {
        W::fold(x, v.first_fold);
        if constexpr (C::width >= 1) {
            W::fold(y, v.second_fold);
        }
        if constexpr (C::width == 2) {
            W::fold(z, v.middle_fold);
        }
    }
    typename W::Hits hits;
    W::none(hits);
#pragma GCC unroll 6
    for (std::size_t j = 0; j < K; ++j) {
        typename W::Hits h;
        W::equal(h, x, v.first[j]);
        if constexpr (C::width >= 1) {
            typename W::Hits h2;
            W::equal(h2, y, v.second[j]);
            W::both(h, h2);
        }
        if constexpr (C::width == 2) {
            typename W::Hits h3;
            W::equal(h3, z, v.middle[j]);
            W::both(h, h3);
        }
        W::either(hits, h);
    }
    if constexpr (C::ranged) {
        // A ranged search has one range or two, written out as the splats are.
        only_in_range<W>(ps, v.range_lo[0], v.range_width[0], v.range_fold[0], 0, s + i, hits);
        if (ps.range_count > 1) {
            only_in_range<W>(ps, v.range_lo[1], v.range_width[1], v.range_fold[1], 1, s + i, hits);
        }
    }
    return W::bits(hits);
}

template <std::size_t K, typename C>
std::size_t probes_sse2(const ProbeSet& ps, const unsigned char* s, std::size_t i, std::size_t n);

// The probe search, W::kWidth bytes at a time; a wider one looks at the first sixteen
// bytes first (most targets are near), and leaves the last bytes to the narrower one.
template <typename W, std::size_t K, typename C>
[[gnu::always_inline]] inline std::size_t probes_with(const ProbeSet& ps, const unsigned char* s,
                                                      std::size_t i, std::size_t n) {
    i = std::max(i, ps.before);
    if constexpr (W::kWidth > Sse2::kWidth) {
        if (i + Sse2::kWidth + ps.reach <= n) {
            const Splats<Sse2, K, C> narrow(ps);
            if (const std::uint64_t hit = hits_at<Sse2, K, C>(ps, narrow, s, i)) {
                return i + static_cast<std::size_t>(__builtin_ctzll(hit));
            }
            i += Sse2::kWidth;
        }
    }
    const Splats<W, K, C> wide(ps);
    for (; i + W::kWidth + ps.reach <= n; i += W::kWidth) {
        if (const std::uint64_t hit = hits_at<W, K, C>(ps, wide, s, i)) {
            W::leave();
            return i + static_cast<std::size_t>(__builtin_ctzll(hit));
        }
    }
    W::leave();
    if constexpr (W::kWidth > Sse2::kWidth) {
        return probes_sse2<K, C>(ps, s, i, n);  // a call: the wide search stays small
    } else {
        return ps.scan(s, i, n);
    }
}

template <std::size_t K, typename C>
[[gnu::flatten, gnu::noinline]] std::size_t probes_sse2(const ProbeSet& ps, const unsigned char* s,
                                                        std::size_t i, std::size_t n) {
    return probes_with<Sse2, K, C>(ps, s, i, n);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Flattened: every width operation is inlined here, compiled for the width.
template <std::size_t K, typename C>
[[gnu::target("avx2"), gnu::flatten]] std::size_t probes_avx2(const ProbeSet& ps,
                                                              const unsigned char* s, std::size_t i,
                                                              std::size_t n) {
    return probes_with<Avx2, K, C>(ps, s, i, n);
}

template <std::size_t K, typename C>
[[gnu::target("avx512f,avx512bw"), gnu::flatten]] std::size_t probes_avx512(const ProbeSet& ps,
                                                                            const unsigned char* s,
                                                                            std::size_t i,
                                                                            std::size_t n) {
    return probes_with<Avx512, K, C>(ps, s, i, n);
}
#endif

// The probe search of K probes comparing C at `level` (not widest); null when the
// processor can't run that level.
template <std::size_t K, typename C>
ProbeSearch probe_search_at(VectorLevel level) {
    if (!can_run(level)) {
        return nullptr;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    switch (level) {
        case VectorLevel::avx512:
            return probes_avx512<K, C>;
        case VectorLevel::avx2:
            return probes_avx2<K, C>;
        default:
            return probes_sse2<K, C>;
    }
#elif defined(__SSE2__)
    return level == VectorLevel::baseline ? probes_sse2<K, C> : nullptr;
#else
    if (level != VectorLevel::baseline) {
        return nullptr;
    }
    return [](const ProbeSet& ps, const unsigned char* s, std::size_t i, std::size_t n) {
        return ps.scan(s, i, n);
    };
#endif
}

// The searches of K probes for the first `Ways` of the twelve ways to compare (see
// Compare), made once: the way numbered width + 3 * folded + 6 * ranged.
template <std::size_t K, int... way>
ProbeSearch probe_search_of(int index, VectorLevel level, std::integer_sequence<int, way...>) {
    using Maker = ProbeSearch (*)(VectorLevel);
    static constexpr Maker kMakers[] = {
        probe_search_at<K, Compare<way % 3, way / 3 % 2 != 0, way / 6 != 0>>...};
    return kMakers[index](level);
}

template <std::size_t K, int Ways = 12>
ProbeSearch probe_search_of(int index, VectorLevel level) {
    return probe_search_of<K>(index, level, std::make_integer_sequence<int, Ways>());
}

template <std::size_t K = 1>
ProbeSearch probe_search_for(const ProbeSet& ps, VectorLevel level) {
    if constexpr (K > 6) {
        return nullptr;
    } else if (ps.count == 0) {
        // Nothing is wanted: never a hit.
        return [](const ProbeSet&, const unsigned char*, std::size_t, std::size_t n) { return n; };
    } else if (ps.count != K) {
        return probe_search_for<K + 1>(ps, level);
    } else {
        if (level == VectorLevel::widest) {
            level = can_run(VectorLevel::avx512) ? VectorLevel::avx512
                    : can_run(VectorLevel::avx2) ? VectorLevel::avx2
                                                 : VectorLevel::baseline;
        }
        const int width = ps.distance == 0 ? 0 : ps.middle_at == 0 ? 1 : 2;
        const bool folded = (ps.first_fold | ps.second_fold | ps.middle_fold) != 0;
        const bool ranged = ps.range_count != 0;
        if constexpr (K > kMaxWindowProbes) {
            // Only a window of probes folds case or has ranges, and it has few probes;
            // should another ever come, it is searched byte by byte.
            if (folded || ranged) {
                return [](const ProbeSet& probes, const unsigned char* s, std::size_t i,
                          std::size_t n) { return probes.scan(s, i, n); };
            }
            return probe_search_of<K, 3>(width, level);
        } else {
            return probe_search_of<K>(width + 3 * folded + 6 * ranged, level);
        }
    }
}

}  // namespace

ProbeSearch probe_search(const ProbeSet& ps, VectorLevel level) {
    return probe_search_for(ps, level);
}

ByteFinder::ByteFinder(const std::vector<Probe>& probes, std::size_t distance, std::size_t middle,
                       std::array<unsigned char, 3> folds,
                       const std::vector<ProbeSet::Range>& ranges) {
    if (probes.size() > kMaxProbes) {
        // More than the searches compare (no caller asks for that): the first bytes
        // alone find a superset of the places, which the matching then sorts out.
        ByteSet firsts;
        for (const Probe& p : probes) {
            firsts.set(p.first);
            if (folds[0] != 0) {
                firsts.set(p.first & ~folds[0]);
            }
        }
        *this = ByteFinder(firsts);
        return;
    }
    mode_ = Mode::probes;
    probes_.count = probes.size();
    probes_.distance = distance;
    probes_.middle_at = middle;
    probes_.first_fold = folds[0];
    probes_.second_fold = distance == 0 ? 0 : folds[1];
    probes_.middle_fold = middle == 0 ? 0 : folds[2];
    for (std::size_t j = 0; j < probes.size(); ++j) {
        probes_.first[j] = probes[j].first;
        probes_.second[j] = probes[j].second;
        probes_.middle[j] = probes[j].middle;
        table_.set(probes[j].first);
    }
    set_ranges(ranges);
    if (probes.size() == 1 && distance == 0 && folds[0] == 0 && ranges.empty()) {
        mode_ = Mode::one_byte;
    }
}

ByteFinder::ByteFinder(const ByteSet& set) : table_(set) {
    if (set.count() <= kMaxProbes) {
        std::vector<Probe> probes;
        for (unsigned b = 0; b < 256; ++b) {
            if (set.test(b)) {
                probes.push_back({static_cast<unsigned char>(b), 0});
            }
        }
        *this = ByteFinder(probes, 0);
        return;
    }
    for (unsigned b = 0; b < 256;) {
        if (!set.test(b)) {
            ++b;
            continue;
        }
        unsigned e = b;
        while (e + 1 < 256 && set.test(e + 1)) {
            ++e;
        }
        ranges_.push_back({static_cast<unsigned char>(b), static_cast<unsigned char>(e)});
        b = e + 1;
    }
    mode_ = ranges_.size() <= kMaxRanges ? Mode::ranges : Mode::table;
    make_vectors();
}

ByteFinder ByteFinder::with_ranges(const std::vector<ProbeSet::Range>& ranges) const {
    ByteFinder out = *this;
    out.mode_ = Mode::probes;
    out.set_ranges(ranges);
    return out;
}

bool ByteFinder::use_level(VectorLevel level) {
    if (mode_ != Mode::probes) {
        return true;
    }
    search_ = probe_search(probes_, level);
    return search_ != nullptr;
}

void ByteFinder::set_ranges(const std::vector<ProbeSet::Range>& ranges) {
    probes_.range_count = 0;
    probes_.before = 0;
    probes_.reach = probes_.distance;
    for (const ProbeSet::Range& r : ranges) {
        if (probes_.range_count == probes_.ranges.size()) {
            break;
        }
        probes_.ranges[probes_.range_count++] = r;
        if (r.at < 0) {
            probes_.before = std::max(probes_.before, static_cast<std::size_t>(-r.at));
        } else {
            probes_.reach = std::max(probes_.reach, static_cast<std::size_t>(r.at));
        }
    }
    search_ = probe_search(probes_, VectorLevel::widest);
}

void ByteFinder::make_vectors() {
#if defined(__SSE2__)
    if (mode_ != Mode::ranges) {
        return;
    }
    const std::size_t k = ranges_.size();
    for (std::size_t j = 0; j < k; ++j) {
        vectors_[j] = _mm_set1_epi8(static_cast<char>(ranges_[j].first));
        vectors_[k + j] = _mm_set1_epi8(static_cast<char>(ranges_[j].second - ranges_[j].first));
    }
#endif
}

}  // namespace xlt::regex::direct
