// The vector widths the direct matcher's byte loops are written for, once each (the
// prefilter's probe search, the lead-byte map's block masks): each width says how its
// registers load, compare and give their hits. The operations take and give vectors by
// reference only, so that a template written over them stays free of a width's
// instructions until it is inlined (flattened) into a function compiled for that width.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xlt::regex::direct {

#if defined(__SSE2__)
struct Sse2 {
    using Bytes = __m128i;
    using Hits = __m128i;  // all ones in the lanes of the bytes that are hits
    static constexpr std::size_t kWidth = 16;
    [[gnu::always_inline]] static void load(Bytes& v, const unsigned char* p) {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    [[gnu::always_inline]] static void splat(Bytes& v, unsigned char b) {
        v = _mm_set1_epi8(static_cast<char>(b));
    }
    [[gnu::always_inline]] static void fold(Bytes& v, const Bytes& f) { v = _mm_or_si128(v, f); }
    [[gnu::always_inline]] static void none(Hits& h) { h = _mm_setzero_si128(); }
    [[gnu::always_inline]] static void equal(Hits& h, const Bytes& a, const Bytes& b) {
        h = _mm_cmpeq_epi8(a, b);
    }
    [[gnu::always_inline]] static void both(Hits& h, const Hits& o) { h = _mm_and_si128(h, o); }
    [[gnu::always_inline]] static void either(Hits& h, const Hits& o) { h = _mm_or_si128(h, o); }
    // Where v - lo (unsigned, wrapping) is at most `width`.
    [[gnu::always_inline]] static void within(Hits& h, const Bytes& v, const Bytes& lo,
                                              const Bytes& width) {
        const __m128i t = _mm_sub_epi8(v, lo);
        h = _mm_cmpeq_epi8(_mm_min_epu8(t, width), t);
    }
    // Where the byte's top bit is set.
    [[gnu::always_inline]] static void high(Hits& h, const Bytes& v) { h = v; }
    [[gnu::always_inline]] static std::uint64_t bits(const Hits& h) {
        return static_cast<unsigned>(_mm_movemask_epi8(h));
    }
    [[gnu::always_inline]] static void leave() {}
};
#endif

#if defined(__x86_64__) && defined(__GNUC__)
struct Avx2 {
    using Bytes = __m256i;
    using Hits = __m256i;
    static constexpr std::size_t kWidth = 32;
    [[gnu::target("avx2")]] static void load(Bytes& v, const unsigned char* p) {
        v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    [[gnu::target("avx2")]] static void splat(Bytes& v, unsigned char b) {
        v = _mm256_set1_epi8(static_cast<char>(b));
    }
    [[gnu::target("avx2")]] static void fold(Bytes& v, const Bytes& f) {
        v = _mm256_or_si256(v, f);
    }
    [[gnu::target("avx2")]] static void none(Hits& h) { h = _mm256_setzero_si256(); }
    [[gnu::target("avx2")]] static void equal(Hits& h, const Bytes& a, const Bytes& b) {
        h = _mm256_cmpeq_epi8(a, b);
    }
    [[gnu::target("avx2")]] static void both(Hits& h, const Hits& o) { h = _mm256_and_si256(h, o); }
    [[gnu::target("avx2")]] static void either(Hits& h, const Hits& o) {
        h = _mm256_or_si256(h, o);
    }
    [[gnu::target("avx2")]] static void within(Hits& h, const Bytes& v, const Bytes& lo,
                                               const Bytes& width) {
        const __m256i t = _mm256_sub_epi8(v, lo);
        h = _mm256_cmpeq_epi8(_mm256_min_epu8(t, width), t);
    }
    [[gnu::target("avx2")]] static void high(Hits& h, const Bytes& v) { h = v; }
    [[gnu::target("avx2")]] static std::uint64_t bits(const Hits& h) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(h));
    }
    [[gnu::target("avx2")]] static void leave() { _mm256_zeroupper(); }
};

struct Avx512 {
    using Bytes = __m512i;
    using Hits = std::uint64_t;  // a mask register: one bit per byte
    static constexpr std::size_t kWidth = 64;
    [[gnu::target("avx512f,avx512bw")]] static void load(Bytes& v, const unsigned char* p) {
        v = _mm512_loadu_si512(p);
    }
    [[gnu::target("avx512f,avx512bw")]] static void splat(Bytes& v, unsigned char b) {
        v = _mm512_set1_epi8(static_cast<char>(b));
    }
    [[gnu::target("avx512f,avx512bw")]] static void fold(Bytes& v, const Bytes& f) {
        v = _mm512_or_si512(v, f);
    }
    [[gnu::target("avx512f,avx512bw")]] static void none(Hits& h) { h = 0; }
    [[gnu::target("avx512f,avx512bw")]] static void equal(Hits& h, const Bytes& a, const Bytes& b) {
        h = _mm512_cmpeq_epi8_mask(a, b);
    }
    [[gnu::target("avx512f,avx512bw")]] static void both(Hits& h, const Hits& o) { h &= o; }
    [[gnu::target("avx512f,avx512bw")]] static void either(Hits& h, const Hits& o) { h |= o; }
    [[gnu::target("avx512f,avx512bw")]] static void within(Hits& h, const Bytes& v, const Bytes& lo,
                                                           const Bytes& width) {
        h = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, lo), width);
    }
    [[gnu::target("avx512f,avx512bw")]] static void high(Hits& h, const Bytes& v) {
        h = _mm512_movepi8_mask(v);
    }
    [[gnu::target("avx512f,avx512bw")]] static std::uint64_t bits(const Hits& h) { return h; }
    [[gnu::target("avx512f,avx512bw")]] static void leave() { _mm256_zeroupper(); }
};
#endif

}  // namespace xlt::regex::direct
