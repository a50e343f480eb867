#include "generator/substring_index.h"

#include <divsufsort.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace xlt::generator {

// libdivsufsort builds the array. It replaced an induced sort (SA-IS) of our own: on GBK
// pages it gives the same array in about the same time up to 100 KB (0.25 ms at 10 KB)
// and in about half of it at 1-5 MB (medians of interleaved rounds: 0.52-0.63x at 1 MB,
// 0.35-0.46x at 5 MB).
std::vector<std::int32_t> build_suffix_array(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<saidx_t>::max())) {
        throw std::length_error("text too long for a suffix array of 32-bit positions");
    }
    std::vector<std::int32_t> suffixes(text.size());
    if (text.empty()) {
        return suffixes;
    }
    const saint_t status = divsufsort(reinterpret_cast<const sauchar_t*>(text.data()),
                                      suffixes.data(), static_cast<saidx_t>(text.size()));
    if (status != 0) {
        throw std::bad_alloc();  // its only failure for a valid text and array
    }
    return suffixes;
}

SubstringIndex::SubstringIndex(std::string_view text)
    : text_(text), suffixes_(build_suffix_array(text)) {}

std::vector<std::size_t> SubstringIndex::occurrences(std::string_view needle) const {
    std::vector<std::size_t> found;
    if (needle.empty() || needle.size() > text_.size()) {
        return found;
    }
    // Compares the first needle.size() bytes of a suffix with the needle (unsigned, as
    // char_traits<char> does).
    auto head = [&](std::int32_t start) { return text_.substr(start, needle.size()); };
    const auto first = std::lower_bound(
        suffixes_.begin(), suffixes_.end(), needle,
        [&](std::int32_t start, std::string_view key) { return head(start) < key; });
    const auto last = std::upper_bound(
        first, suffixes_.end(), needle,
        [&](std::string_view key, std::int32_t start) { return key < head(start); });
    found.assign(first, last);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace xlt::generator
