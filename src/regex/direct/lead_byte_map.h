// The lead-byte map of the direct matcher: one bit per byte of a text, set where a
// two-byte character starts, made 64 bytes at a time with the widest vector
// instructions the processor has; on the way it checks that the text is plain GBK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "regex/direct/direct_matcher.h"

namespace xlt::regex::direct {

struct MaskBatch;
// Fills the masks of a batch of 64-byte blocks at one vector level.
using BatchMasker = void (*)(const unsigned char*, std::size_t, MaskBatch&);

// The lead bits of words [first, last) of `text` (64 bytes each), given whether the
// byte before word `first` is a lead byte; `carry` then says whether the last byte of
// word `last` - 1 is one. False when those bytes are not plain GBK. With `copy`, the
// bytes are copied there at the same offsets on the way. With `nul_at`, a NUL byte
// stops it too: false, with the NUL's position there.
bool map_lead_words(std::string_view text, std::size_t first, std::size_t last,
                    std::uint64_t* leads, char* copy, std::uint64_t& carry,
                    std::size_t* nul_at = nullptr, BatchMasker masks_of = nullptr);

// The lead bits of the whole text into `leads`: whether it is plain GBK (see
// map_lead_words for `copy`, `nul_at` and `masks_of`).
bool map_whole_text(std::string_view text, std::vector<std::uint64_t>& leads, char* copy,
                    std::size_t* nul_at = nullptr, BatchMasker masks_of = nullptr);

}  // namespace xlt::regex::direct
