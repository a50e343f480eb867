#include "regex/direct/lead_byte_map.h"

#include <algorithm>
#include <cstring>

#include "regex/direct/program.h"
#include "regex/direct/vector_widths.h"

namespace xlt::regex::direct {

// The masks of a batch of whole blocks, made by one masker call, and each block's lead
// bytes for both cases of the block before: it ended in a lead byte (whose trail is
// this block's first byte) or not. In a run of high bytes the first is a lead (what
// precedes the run can't be one), then trail and lead alternate. The leads are worked
// out for several blocks at once, a vector lane per block; the arithmetic that ties
// each block to the one before runs afterwards in ordinary registers (compiled for
// the vector extensions, it would use mask registers, which are slow at it).
constexpr std::size_t kBatch = 64;
struct MaskBatch {
    std::uint64_t high[kBatch];  // 0x81-0xFE: the bytes that lead or trail in a run
    std::uint64_t not_trail[kBatch];
    std::uint64_t odd[kBatch];
    std::uint64_t nul[kBatch];
    std::uint64_t leads_after_lead[kBatch];
    std::uint64_t leads_after_other[kBatch];
};
namespace {

// One bit per byte of a 64-byte block.
struct BlockMasks {
    std::uint64_t high = 0;       // 0x80-0xFF
    std::uint64_t not_trail = 0;  // 0x00-0x3F, 0x7F, 0xFF: can't follow a lead byte
    std::uint64_t odd = 0;        // 0x80 or 0xFF
    std::uint64_t nul = 0;        // 0x00
};

[[maybe_unused]] inline BlockMasks block_masks_plain(const unsigned char* p) {
    BlockMasks m;
    for (int k = 0; k < 64; ++k) {
        const unsigned b = p[k];
        m.high |= static_cast<std::uint64_t>(b >= 0x80) << k;
        m.not_trail |= static_cast<std::uint64_t>(!is_trail(b)) << k;
        m.odd |= static_cast<std::uint64_t>(b == 0x80 || b == 0xFF) << k;
        m.nul |= static_cast<std::uint64_t>(b == 0) << k;
    }
    return m;
}

#if defined(__SSE2__)
// The masks of one block with vectors of one width (see vector_widths.h), a vector at
// a time.
template <typename W>
[[gnu::always_inline]] inline BlockMasks block_masks_with(const unsigned char* p) {
    typename W::Bytes ff;
    typename W::Bytes x80;
    typename W::Bytes x7f;
    typename W::Bytes zero;
    typename W::Bytes x3f;
    W::splat(ff, 0xFF);
    W::splat(x80, 0x80);
    W::splat(x7f, 0x7F);
    W::splat(zero, 0);
    W::splat(x3f, 0x3F);
    BlockMasks m;
    for (std::size_t k = 0; k < 64 / W::kWidth; ++k) {
        typename W::Bytes x;
        W::load(x, p + W::kWidth * k);
        typename W::Hits high;
        typename W::Hits not_trail;
        typename W::Hits odd;
        typename W::Hits is_ff;
        typename W::Hits is_7f;
        typename W::Hits nul;
        W::high(high, x);
        W::within(not_trail, x, zero, x3f);  // below 0x40
        W::equal(is_ff, x, ff);
        W::equal(is_7f, x, x7f);
        W::equal(odd, x, x80);
        W::equal(nul, x, zero);
        W::either(not_trail, is_ff);
        W::either(not_trail, is_7f);
        W::either(odd, is_ff);
        const std::size_t shift = W::kWidth * k;
        m.high |= W::bits(high) << shift;
        m.not_trail |= W::bits(not_trail) << shift;
        m.odd |= W::bits(odd) << shift;
        m.nul |= W::bits(nul) << shift;
    }
    return m;
}
#endif

constexpr std::uint64_t kEven = 0x5555555555555555ULL;

// The leads among the high bytes `h` of one block (a 64-bit word), or of several at
// once (a vector of words; passed by reference, as vectors can only be passed by value
// to functions compiled for their width).
template <typename Words>
[[gnu::always_inline]] inline void leads_in_runs(const Words& h, Words& leads) {
    const Words starts = h & ~(h << 1);
    const Words from_even = h & ~(h + (starts & kEven));
    leads = (from_even & kEven) | (h & ~from_even & ~kEven);
}

// Fills the masks of `count` blocks, and zeroes those up to `round` (a multiple of the
// lanes that work out the leads).
template <BlockMasks (*masks_of)(const unsigned char*)>
[[gnu::always_inline]] inline void fill_batch(const unsigned char* p, std::size_t count,
                                              std::size_t round, MaskBatch& out) {
    for (std::size_t b = 0; b < count; ++b) {
        const BlockMasks m = masks_of(p + 64 * b);
        out.high[b] = m.high & ~m.odd;
        out.not_trail[b] = m.not_trail;
        out.odd[b] = m.odd;
        out.nul[b] = m.nul;
    }
    for (std::size_t b = count; b < round; ++b) {
        out.high[b] = 0;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The masks of a batch and, eight (or four) blocks at a time, both cases of their
// leads, written with the compiler's vector types: inlined into a function for each
// processor level, it is compiled for that level.
template <typename Lanes, BlockMasks (*masks_of)(const unsigned char*)>
[[gnu::always_inline]] inline void fill_batch_and_leads(const unsigned char* p, std::size_t count,
                                                        MaskBatch& out) {
    constexpr std::size_t lanes = sizeof(Lanes) / sizeof(std::uint64_t);
    const std::size_t round = (count + lanes - 1) / lanes * lanes;
    fill_batch<masks_of>(p, count, round, out);
    for (std::size_t b = 0; b < round; b += lanes) {
        Lanes h;
        std::memcpy(&h, out.high + b, sizeof h);
        const Lanes first_is_trail = h & ~1ULL;
        Lanes after_other;
        Lanes after_lead;
        leads_in_runs(h, after_other);
        leads_in_runs(first_is_trail, after_lead);
        std::memcpy(out.leads_after_other + b, &after_other, sizeof after_other);
        std::memcpy(out.leads_after_lead + b, &after_lead, sizeof after_lead);
    }
}

using Lanes8 = std::uint64_t __attribute__((vector_size(64)));
using Lanes4 = std::uint64_t __attribute__((vector_size(32)));

// Flattened: every width operation is inlined here, compiled for the width.
[[gnu::target("avx512f,avx512bw"), gnu::flatten]] void batch_avx512(const unsigned char* p,
                                                                    std::size_t count,
                                                                    MaskBatch& out) {
    fill_batch_and_leads<Lanes8, block_masks_with<Avx512>>(p, count, out);
}
[[gnu::target("avx2"), gnu::flatten]] void batch_avx2(const unsigned char* p, std::size_t count,
                                                      MaskBatch& out) {
    fill_batch_and_leads<Lanes4, block_masks_with<Avx2>>(p, count, out);
}
#endif
void batch_baseline(const unsigned char* p, std::size_t count, MaskBatch& out) {
#if defined(__SSE2__)
    fill_batch<block_masks_with<Sse2>>(p, count, count, out);
#else
    fill_batch<block_masks_plain>(p, count, count, out);
#endif
    for (std::size_t b = 0; b < count; ++b) {
        leads_in_runs(out.high[b], out.leads_after_other[b]);
        const std::uint64_t first_is_trail = out.high[b] & ~std::uint64_t{1};
        leads_in_runs(first_is_trail, out.leads_after_lead[b]);
    }
}

// The masker for `level`; null when the processor can't run it.
BatchMasker batch_masker(VectorLevel level) {
#if defined(__x86_64__) && defined(__GNUC__)
    const bool avx512 = __builtin_cpu_supports("avx512bw");
    const bool avx2 = __builtin_cpu_supports("avx2");
#else
    const bool avx512 = false;
    const bool avx2 = false;
#endif
    switch (level) {
        case VectorLevel::widest:
            return avx512 ? batch_masker(VectorLevel::avx512)
                   : avx2 ? batch_masker(VectorLevel::avx2)
                          : batch_baseline;
#if defined(__x86_64__) && defined(__GNUC__)
        case VectorLevel::avx512:
            return avx512 ? batch_avx512 : nullptr;
        case VectorLevel::avx2:
            return avx2 ? batch_avx2 : nullptr;
#else
        case VectorLevel::avx512:
        case VectorLevel::avx2:
            return nullptr;
#endif
        case VectorLevel::baseline:
            return batch_baseline;
    }
    return nullptr;
}

}  // namespace

bool map_lead_words(std::string_view text, std::size_t first, std::size_t last,
                    std::uint64_t* leads, char* copy, std::uint64_t& carry, std::size_t* nul_at,
                    BatchMasker masks_of) {
    static const BatchMasker widest = batch_masker(VectorLevel::widest);
    if (!masks_of) {
        masks_of = widest;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const std::size_t whole = std::min(last, n / 64);  // words that lie wholly in the text
    MaskBatch batch;
    unsigned char tail[64];
    for (std::size_t w = first; w < last;) {
        // The next batch of whole blocks, or the last block, padded with NUL (which
        // can't be a trail byte) in a buffer of its own.
        const unsigned char* from = data + w * 64;
        std::size_t count = std::min(kBatch, whole > w ? whole - w : 0);
        std::uint64_t in_text = ~0ULL;  // of the last block: its bytes that are the text's
        if (count != 0) {
            masks_of(from, count, batch);
            if (copy) {
                std::memcpy(copy + w * 64, from, count * 64);  // while it is at hand
            }
        } else {
            count = 1;
            in_text = (1ULL << (n - w * 64)) - 1;
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, from, n - w * 64);
            if (copy) {
                std::memcpy(copy + w * 64, from, n - w * 64);
            }
            from = tail;
            masks_of(from, 1, batch);
        }
        for (std::size_t b = 0; b < count; ++b, ++w) {
            const unsigned char* p = from + 64 * b;
            if (nul_at && (batch.nul[b] & in_text) != 0) {
                *nul_at =
                    w * 64 + static_cast<std::size_t>(__builtin_ctzll(batch.nul[b] & in_text));
                return false;
            }
            const std::uint64_t not_trail = batch.not_trail[b];
            std::uint64_t euro = 0;  // 0x80
            std::uint64_t ff = 0;
            if (batch.odd[b] != 0) {
                for (int k = 0; k < 64; ++k) {
                    euro |= static_cast<std::uint64_t>(p[k] == 0x80) << k;
                    ff |= static_cast<std::uint64_t>(p[k] == 0xFF) << k;
                }
            }
            // A lead at the end of the last block takes this block's first byte as its
            // trail.
            const std::uint64_t lead =
                carry ? batch.leads_after_lead[b] : batch.leads_after_other[b];
            const std::uint64_t trail = (lead << 1) | carry;
            if ((trail & not_trail) != 0 || ff != 0 || (euro & ~trail) != 0) {
                return false;
            }
            leads[w] = lead;
            carry = lead >> 63;
        }
    }
    return true;
}

bool map_whole_text(std::string_view text, std::vector<std::uint64_t>& leads, char* copy,
                    std::size_t* nul_at, BatchMasker masks_of) {
    const std::size_t words = (text.size() + 63) / 64;
    leads.resize(words);
    std::uint64_t carry = 0;
    return map_lead_words(text, 0, words, leads.data(), copy, carry, nul_at, masks_of) &&
           carry == 0;
}

bool can_run(VectorLevel level) {
    return direct::batch_masker(level) != nullptr;
}

bool map_lead_bytes(std::string_view text, std::vector<std::uint64_t>& leads, char* copy,
                    VectorLevel level) {
    const direct::BatchMasker masks_of = direct::batch_masker(level);
    return masks_of && direct::map_whole_text(text, leads, copy, nullptr, masks_of);
}

}  // namespace xlt::regex::direct
