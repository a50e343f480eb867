#include "text/gbk_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "text/gbk_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xlt::text {
namespace {

using text::gbk_tables::kPairUnits;
using text::gbk_tables::kUnitBytes;

constexpr char16_t kReplacement = 0xFFFD;
constexpr char32_t kMalformed = 0x110000;  // above every code point

// ---- ASCII runs -------------------------------------------------------------------------
// Each helper goes on from `in[i]` while whole blocks are ASCII, writing each block to
// `out[j]` before it knows: when a block holds a byte above ASCII, only the ASCII before
// it counts and the rest is written again later. Callers leave room for a whole block
// past any position they can reach with room for the input's rest.

template <class Out>  // char or char16_t
void ascii_run(const unsigned char* in, std::size_t n, std::size_t& i, Out* out, std::size_t& j) {
#if defined(__SSE2__)
    while (i + 16 <= n) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if constexpr (sizeof(Out) == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), block);
        } else {
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 8),
                             _mm_unpackhi_epi8(block, zero));
        }
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (high != 0) {
            const unsigned ascii = static_cast<unsigned>(__builtin_ctz(high));
            i += ascii;
            j += ascii;
            return;
        }
        i += 16;
        j += 16;
    }
#endif
    while (i < n && in[i] < 0x80) {
        out[j++] = static_cast<Out>(in[i++]);
    }
}

// Eight units at a time; stops before a block that holds a unit above ASCII.
void ascii_run(const char16_t* in, std::size_t n, std::size_t& i, char* out, std::size_t& j) {
#if defined(__SSE2__)
    const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (i + 8 <= n) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(block, high_bits), zero)) != 0xFFFF) {
            break;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(block, block));
        i += 8;
        j += 8;
    }
#endif
    while (i < n && in[i] < 0x80) {
        out[j++] = static_cast<char>(in[i++]);
    }
}

// ---- UTF-8 ------------------------------------------------------------------------------

struct CodePoint {
    char32_t value;  // kMalformed for a malformed stretch
    std::size_t length;
};

// Any character that starts at `p[0]`, a byte of 0x80 or above, with `left` bytes from
// there to the end. A malformed stretch is the longest start of a well-formed sequence
// (at least one byte).
CodePoint next_code_point_checked(const unsigned char* p, std::size_t left) {
    const unsigned char b = p[0];
    auto continues = [&](std::size_t k, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return k < left && p[k] >= low && p[k] <= high;
    };
    if (b >= 0xE0 && b <= 0xEF) {  // the BMP above U+07FF, every Chinese character
        if (!continues(1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF)) {
            return {kMalformed, 1};
        }
        if (!continues(2)) {
            return {kMalformed, 2};
        }
        return {static_cast<char32_t>((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), 3};
    }
    if (b >= 0xC2 && b <= 0xDF) {
        if (!continues(1)) {
            return {kMalformed, 1};
        }
        return {static_cast<char32_t>((b & 0x1F) << 6 | (p[1] & 0x3F)), 2};
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!continues(1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF)) {
            return {kMalformed, 1};
        }
        if (!continues(2)) {
            return {kMalformed, 2};
        }
        if (!continues(3)) {
            return {kMalformed, 3};
        }
        return {static_cast<char32_t>((b & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 |
                                      (p[3] & 0x3F)),
                4};
    }
    return {kMalformed, 1};  // a continuation byte, an overlong lead, or past U+10FFFF
}

// The same, with a shortcut for the three-byte characters of the BMP, every Chinese one
// among them.
inline CodePoint next_code_point(const unsigned char* p, std::size_t left) {
    if ((p[0] & 0xF0) == 0xE0 && left >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        const char32_t c = (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            return {c, 3};
        }
    }
    return next_code_point_checked(p, left);
}

// ---- Characters -------------------------------------------------------------------------
// Each decoder reads the character at `p[0]`, which is not ASCII, with `left` units from
// there to the end; each encoder writes a character above ASCII, or kMalformed, and gives
// the number of units it wrote.

// A unit of the BMP for each GBK character; U+FFFD for a lead byte without its second byte.
inline CodePoint next_gbk(const unsigned char* p, std::size_t left) {
    const unsigned char b = p[0];
    if (b >= 0x81 && b <= 0xFE && left >= 2) {
        const char16_t unit = kPairUnits[(b - 0x81) * 256 + p[1]];
        if (unit != 0) {
            return {unit, 2};
        }
    }
    return {b == 0x80   ? text::gbk_tables::kByte80Unit
            : b == 0xFF ? text::gbk_tables::kByteFFUnit
                        : kReplacement,
            1};
}

// kMalformed for a lone surrogate.
inline CodePoint next_utf16(const char16_t* p, std::size_t left) {
    const char16_t u = p[0];
    if (u < 0xD800 || u > 0xDFFF) {
        return {u, 1};
    }
    if (u <= 0xDBFF && left >= 2 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        return {0x10000 + (static_cast<char32_t>(u - 0xD800) << 10) + (p[1] - 0xDC00), 2};
    }
    return {kMalformed, 1};
}

// "?" for every character the code page lacks, those beyond the BMP among them.
inline std::size_t put_gbk(char32_t c, char* out) {
    const std::uint16_t bytes = c < 0x10000 ? kUnitBytes[c] : 0;
    if (bytes > 0xFF) {
        out[0] = static_cast<char>(bytes >> 8);
        out[1] = static_cast<char>(bytes & 0xFF);
        return 2;
    }
    out[0] = bytes == 0 ? '?' : static_cast<char>(bytes);
    return 1;
}

// "?" for a lone surrogate.
inline std::size_t put_utf8(char32_t c, char* out) {
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c == kMalformed) {
        out[0] = '?';
        return 1;
    }
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// U+FFFD for a malformed stretch of UTF-8.
inline std::size_t put_utf16(char32_t c, char16_t* out) {
    if (c < 0x10000) {
        out[0] = static_cast<char16_t>(c);
        return 1;
    }
    if (c == kMalformed) {
        out[0] = kReplacement;
        return 1;
    }
    out[0] = static_cast<char16_t>(0xD7C0 + (c >> 10));
    out[1] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    return 2;
}

// Converts from `in[i]` on, up to `stop` (or a unit or three past it, when a character
// starts just before it) of the `n` units, to `out[j]` on. Callers leave room for a
// vector block past the most the input can give.
template <class In, class Out, CodePoint (*next)(const In*, std::size_t),
          std::size_t (*put)(char32_t, Out*)>
void transcode(const In* in, std::size_t n, std::size_t stop, std::size_t& i, Out* out,
               std::size_t& j) {
    while (i < stop) {
        if (in[i] < 0x80) {
            ascii_run(in, stop, i, out, j);
            continue;
        }
        const CodePoint c = next(in + i, n - i);
        j += put(c.value, out + j);
        i += c.length;
    }
}

template <class In, CodePoint (*next)(const In*, std::size_t)>
bool well_formed(const In* in, std::size_t n, char32_t bad) {
    for (std::size_t i = 0; i < n;) {
        if (in[i] < 0x80) {
            ++i;
            continue;
        }
        const CodePoint c = next(in + i, n - i);
        if (c.value == bad) {
            return false;
        }
        i += c.length;
    }
    return true;
}

const unsigned char* bytes_of(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The bytes that `write` puts into a buffer of `bound` bytes (and returns the number of),
// as a string of their exact size. A short result is written on the stack and may then
// fit inside the string itself (a match's text, converted thousands of times in a run). A
// long one is written in place when the bound is `tight` (the result is usually about as
// long), else into memory that is never cleared first and touched only as far as it is
// written, then copied.
template <class Write>
std::string exact_string(std::size_t bound, bool tight, Write write) {
    constexpr std::size_t kOnStack = 2048;
    if (bound <= kOnStack) {
        char buffer[kOnStack];
        return std::string(buffer, write(buffer));
    }
    if (tight) {
        std::string out(bound, '\0');
        out.resize(write(out.data()));
        return out;
    }
    const std::unique_ptr<char[]> buffer(new char[bound]);
    return std::string(buffer.get(), write(buffer.get()));
}

// Bytes to UTF-16 in `buffer`, which never needs more units than there are bytes.
template <CodePoint (*next)(const unsigned char*, std::size_t)>
std::u16string to_units(std::string_view bytes, std::u16string buffer) {
    const std::size_t n = bytes.size();
    buffer.resize(n);
    std::size_t i = 0;
    std::size_t j = 0;
    transcode<unsigned char, char16_t, next, put_utf16>(bytes_of(bytes), n, n, i, buffer.data(), j);
    buffer.resize(j);
    return buffer;
}

}  // namespace

std::string utf8_to_gbk(std::string_view utf8) {
    // A character never takes more bytes in GBK than in UTF-8, nor a malformed stretch
    // more than its "?".
    const std::size_t n = utf8.size();
    return exact_string(n, true, [&](char* out) {
        std::size_t i = 0;
        std::size_t j = 0;
        transcode<unsigned char, char, next_code_point, put_gbk>(bytes_of(utf8), n, n, i, out, j);
        return j;
    });
}

void utf8_to_gbk_in_place(std::string& bytes, std::size_t skip) {
    // Each character is written no later than it is read (GBK never takes more bytes),
    // and a block of sixteen is written only when all of it is ASCII: a block written
    // before its rest is known would overwrite bytes not yet read.
    const auto* in = bytes_of(bytes);
    char* out = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = std::min(skip, n);
    std::size_t j = 0;
    while (i < n) {
        if (in[i] >= 0x80) {
            const CodePoint c = next_code_point(in + i, n - i);
            i += c.length;
            j += put_gbk(c.value, out + j);
            continue;
        }
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            if (_mm_movemask_epi8(block) != 0) {
                break;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), block);
            i += 16;
            j += 16;
        }
#endif
        while (i < n && in[i] < 0x80) {
            out[j++] = static_cast<char>(in[i++]);
        }
    }
    bytes.resize(j);
}

void append_utf16_as_gbk(std::string& out, std::u16string_view units) {
    // Two bytes at most for each unit, and room for a vector block.
    const std::size_t n = units.size();
    std::size_t j = out.size();
    out.resize(j + 2 * n + 16);
    std::size_t i = 0;
    transcode<char16_t, char, next_utf16, put_gbk>(units.data(), n, n, i, out.data(), j);
    out.resize(j);
}

void append_gbk_as_utf8(std::string& out, std::string_view gbk) {
    // Room for the usual case (three UTF-8 bytes for every two GBK bytes), more when a
    // stretch of lone bytes above ASCII (three UTF-8 bytes each) needs it.
    const std::size_t n = gbk.size();
    std::size_t j = out.size();
    out.resize(j + n + n / 2 + 16);
    std::size_t i = 0;
    constexpr std::size_t kStretch = 4096;
    while (i < n) {
        const std::size_t stop = std::min(n, i + kStretch);
        if (out.size() - j < 3 * (stop - i) + 16) {
            out.resize(std::max(out.size() * 2, j + 3 * (stop - i) + 16));
        }
        transcode<unsigned char, char, next_gbk, put_utf8>(bytes_of(gbk), n, stop, i, out.data(),
                                                           j);
    }
    out.resize(j);
}

std::string gbk_to_utf8(std::string_view gbk) {
    const std::size_t n = gbk.size();
    return exact_string(3 * n + 16, false, [&](char* out) {
        std::size_t i = 0;
        std::size_t j = 0;
        transcode<unsigned char, char, next_gbk, put_utf8>(bytes_of(gbk), n, n, i, out, j);
        return j;
    });
}

std::u16string gbk_to_utf16(std::string_view gbk, std::u16string buffer) {
    return to_units<next_gbk>(gbk, std::move(buffer));
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    return to_units<next_code_point>(utf8, {});
}

std::string utf16_to_gbk(std::u16string_view units) {
    const std::size_t n = units.size();
    return exact_string(2 * n, false, [&](char* out) {
        std::size_t i = 0;
        std::size_t j = 0;
        transcode<char16_t, char, next_utf16, put_gbk>(units.data(), n, n, i, out, j);
        return j;
    });
}

std::string utf16_to_utf8(std::u16string_view units) {
    const std::size_t n = units.size();
    return exact_string(3 * n, false, [&](char* out) {
        std::size_t i = 0;
        std::size_t j = 0;
        transcode<char16_t, char, next_utf16, put_utf8>(units.data(), n, n, i, out, j);
        return j;
    });
}

namespace {

template <class In, CodePoint (*next)(const In*, std::size_t)>
std::vector<NotInGbk> not_in_gbk(const In* in, std::size_t n) {
    std::vector<NotInGbk> found;
    std::size_t character = 0;
    for (std::size_t i = 0; i < n; ++character) {
        if (in[i] < 0x80) {
            ++i;
            continue;
        }
        const CodePoint c = next(in + i, n - i);
        if (c.value >= 0x10000 || kUnitBytes[c.value] == 0) {
            found.push_back(
                {i, c.length, character, c.value == kMalformed ? kReplacement : c.value});
        }
        i += c.length;
    }
    return found;
}

}  // namespace

std::vector<NotInGbk> chars_not_in_gbk(std::string_view utf8) {
    return not_in_gbk<unsigned char, next_code_point>(bytes_of(utf8), utf8.size());
}

std::vector<NotInGbk> chars_not_in_gbk(std::u16string_view utf16) {
    return not_in_gbk<char16_t, next_utf16>(utf16.data(), utf16.size());
}

bool is_well_formed_utf8(std::string_view bytes) {
    return well_formed<unsigned char, next_code_point>(bytes_of(bytes), bytes.size(), kMalformed);
}

bool is_well_formed_gbk(std::string_view bytes) {
    // Every two-byte character decodes to a character of its own, never to U+FFFD.
    return well_formed<unsigned char, next_gbk>(bytes_of(bytes), bytes.size(), kReplacement);
}

const char16_t* gbk_pair_units() {
    return kPairUnits;
}

}  // namespace xlt::text
