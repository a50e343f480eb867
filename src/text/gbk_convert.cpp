#include "text/gbk_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "text/gbk_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xlt::convert {
namespace {

using gbk_tables::kPairUnits;
using gbk_tables::kUnitBytes;

constexpr char16_t kReplacement = 0xFFFD;
constexpr char32_t kMalformed = 0x110000;  // above every code point

// ---- ASCII runs -------------------------------------------------------------------------
// Each helper goes on from `in[i]` while whole blocks are ASCII, writing each block to
// `out[j]` before it knows: when a block holds a byte above ASCII, only the ASCII before
// it counts and the rest is written again later. Callers leave room for a whole block
// past any position they can reach with room for the input's rest.

void copy_ascii(const unsigned char* in, std::size_t n, std::size_t& i, char* out, std::size_t& j) {
#if defined(__SSE2__)
    while (i + 16 <= n) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), block);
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
        out[j++] = static_cast<char>(in[i++]);
    }
}

void widen_ascii(const unsigned char* in, std::size_t n, std::size_t& i, char16_t* out,
                 std::size_t& j) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 8), _mm_unpackhi_epi8(block, zero));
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
        out[j++] = in[i++];
    }
}

// Eight units at a time; stops before a block that holds a unit above ASCII.
void narrow_ascii(const char16_t* in, std::size_t n, std::size_t& i, char* out, std::size_t& j) {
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

// Writes the UTF-8 of `c` (not a surrogate, at most U+10FFFF, at least U+0080).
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
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// ---- GBK --------------------------------------------------------------------------------

// The GBK bytes of a unit above ASCII, or "?".
inline std::size_t put_gbk(char32_t c, char* out) {
    const std::uint16_t bytes = c < 0x10000 ? kUnitBytes[c] : 0;
    if (bytes == 0) {
        out[0] = '?';
        return 1;
    }
    if (bytes < 0x100) {
        out[0] = static_cast<char>(bytes);
        return 1;
    }
    out[0] = static_cast<char>(bytes >> 8);
    out[1] = static_cast<char>(bytes & 0xFF);
    return 2;
}

// The unit of the character that starts at `p[0]`, a byte of 0x80 or above, and its
// length in bytes.
inline char16_t next_gbk_unit(const unsigned char* p, std::size_t left, std::size_t& length) {
    const unsigned char b = p[0];
    if (b >= 0x81 && b <= 0xFE && left >= 2) {
        const char16_t unit = kPairUnits[(b - 0x81) * 256 + p[1]];
        if (unit != 0) {
            length = 2;
            return unit;
        }
    }
    length = 1;
    return b == 0x80 ? gbk_tables::kByte80Unit : b == 0xFF ? gbk_tables::kByteFFUnit : kReplacement;
}

inline bool is_lead_surrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool is_trail_surrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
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

}  // namespace

std::string utf8_to_gbk(std::string_view utf8) {
    // A character never takes more bytes in GBK than in UTF-8, nor a malformed stretch
    // more than its "?".
    const std::size_t n = utf8.size();
    return exact_string(n, true, [&](char* o) {
        const unsigned char* in = bytes_of(utf8);
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < n) {
            if (in[i] < 0x80) {
                copy_ascii(in, n, i, o, j);
                continue;
            }
            const CodePoint c = next_code_point(in + i, n - i);
            if (c.value == kMalformed) {
                o[j++] = '?';
            } else {
                j += put_gbk(c.value, o + j);
            }
            i += c.length;
        }
        return j;
    });
}

// GBK from `in[i]` on, up to `stop` (or one byte past it, when a character starts just
// before it), written as UTF-8 to `o[j]` on: at most three bytes for each byte read, and a
// block of sixteen past the end.
void write_gbk_as_utf8(const unsigned char* in, std::size_t n, std::size_t stop, std::size_t& i,
                       char* o, std::size_t& j) {
    while (i < stop) {
        if (in[i] < 0x80) {
            copy_ascii(in, stop, i, o, j);
            continue;
        }
        std::size_t length = 0;
        const char16_t unit = next_gbk_unit(in + i, n - i, length);
        j += put_utf8(unit, o + j);
        i += length;
    }
}

void append_gbk_as_utf8(std::string& out, std::string_view gbk) {
    // Room for the usual case (three UTF-8 bytes for every two GBK bytes), more when a
    // stretch of lone bytes above ASCII (three UTF-8 bytes each) needs it.
    const std::size_t n = gbk.size();
    std::size_t j = out.size();
    out.resize(j + n + n / 2 + 16);
    const unsigned char* in = bytes_of(gbk);
    std::size_t i = 0;
    constexpr std::size_t kStretch = 4096;
    while (i < n) {
        const std::size_t stop = std::min(n, i + kStretch);
        if (out.size() - j < 3 * (stop - i) + 16) {
            out.resize(std::max(out.size() * 2, j + 3 * (stop - i) + 16));
        }
        write_gbk_as_utf8(in, n, stop, i, out.data(), j);
    }
    out.resize(j);
}

std::string gbk_to_utf8(std::string_view gbk) {
    const std::size_t n = gbk.size();
    return exact_string(3 * n + 16, false, [&](char* o) {
        std::size_t i = 0;
        std::size_t j = 0;
        write_gbk_as_utf8(bytes_of(gbk), n, n, i, o, j);
        return j;
    });
}

std::u16string gbk_to_utf16(std::string_view gbk, std::u16string buffer) {
    const std::size_t n = gbk.size();
    buffer.resize(n);  // never more units than bytes
    const unsigned char* in = bytes_of(gbk);
    char16_t* o = buffer.data();
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n) {
        if (in[i] < 0x80) {
            widen_ascii(in, n, i, o, j);
            continue;
        }
        std::size_t length = 0;
        o[j++] = next_gbk_unit(in + i, n - i, length);
        i += length;
    }
    buffer.resize(j);
    return buffer;
}

std::string utf16_to_gbk(std::u16string_view units) {
    const std::size_t n = units.size();
    return exact_string(2 * n, false, [&](char* o) {
        const char16_t* in = units.data();
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < n) {
            const char16_t u = in[i];
            if (u < 0x80) {
                o[j++] = static_cast<char>(u);
                ++i;
                narrow_ascii(in, n, i, o, j);
                continue;
            }
            if (is_lead_surrogate(u) && i + 1 < n && is_trail_surrogate(in[i + 1])) {
                o[j++] = '?';  // every character beyond the BMP is missing from the code page
                i += 2;
                continue;
            }
            j += put_gbk(u, o + j);
            ++i;
        }
        return j;
    });
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    const std::size_t n = utf8.size();
    std::u16string out(n, u'\0');  // a surrogate pair takes four bytes
    const unsigned char* in = bytes_of(utf8);
    char16_t* o = out.data();
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n) {
        if (in[i] < 0x80) {
            widen_ascii(in, n, i, o, j);
            continue;
        }
        const CodePoint c = next_code_point(in + i, n - i);
        if (c.value == kMalformed) {
            o[j++] = kReplacement;
        } else if (c.value < 0x10000) {
            o[j++] = static_cast<char16_t>(c.value);
        } else {
            o[j++] = static_cast<char16_t>(0xD7C0 + (c.value >> 10));
            o[j++] = static_cast<char16_t>(0xDC00 | (c.value & 0x3FF));
        }
        i += c.length;
    }
    out.resize(j);
    return out;
}

std::string utf16_to_utf8(std::u16string_view units) {
    const std::size_t n = units.size();
    return exact_string(3 * n, false, [&](char* o) {
        const char16_t* in = units.data();
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < n) {
            const char16_t u = in[i];
            if (u < 0x80) {
                o[j++] = static_cast<char>(u);
                ++i;
                narrow_ascii(in, n, i, o, j);
                continue;
            }
            if (is_lead_surrogate(u) && i + 1 < n && is_trail_surrogate(in[i + 1])) {
                j += put_utf8(0x10000 + ((u - 0xD800) << 10) + (in[i + 1] - 0xDC00), o + j);
                i += 2;
                continue;
            }
            if (is_lead_surrogate(u) || is_trail_surrogate(u)) {
                o[j++] = '?';
            } else {
                j += put_utf8(u, o + j);
            }
            ++i;
        }
        return j;
    });
}

bool is_well_formed_utf8(std::string_view bytes) {
    const unsigned char* in = bytes_of(bytes);
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        if (in[i] < 0x80) {
            ++i;
            continue;
        }
        const CodePoint c = next_code_point(in + i, n - i);
        if (c.value == kMalformed) {
            return false;
        }
        i += c.length;
    }
    return true;
}

bool is_well_formed_gbk(std::string_view bytes) {
    const unsigned char* in = bytes_of(bytes);
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        if (in[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        if (next_gbk_unit(in + i, n - i, length) == kReplacement) {
            return false;  // a lead byte without its second byte
        }
        i += length;
    }
    return true;
}

const char16_t* gbk_pair_units() {
    return kPairUnits;
}

}  // namespace xlt::convert
