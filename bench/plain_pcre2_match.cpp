// The straightforward whole job that bench_cli_match measures `xilitong-cli match`
// against, as lean as a plain program gets: read the UTF-8 file into a buffer of its
// size, decode it to UTF-16 in one pass, find every match with PCRE2's 16-bit JIT
// (ignoring case and globally, as the command does by default) and write the same JSON
// as the command into one growing buffer, written at the end. No threads, nothing of the
// product linked in, the system's allocator.
// usage: plain_pcre2_match PATTERN-FILE SOURCE-FILE
#define PCRE2_CODE_UNIT_WIDTH 16
#include <fcntl.h>
#include <pcre2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A file's bytes in a buffer from malloc; `size` counts the bytes actually read, which may be
// fewer than were allocated.
struct Bytes {
    char* data = nullptr;
    std::size_t size = 0;
};

// The whole file in one buffer of its size.
bool read_file(const char* path, Bytes& out) {
    const int fd = open(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        return false;
    }
    // One byte more than the file's size is requested, so the read after the last byte returns 0
    // at end of file and ends the loop.
    out.data = static_cast<char*>(std::malloc(static_cast<std::size_t>(st.st_size) + 1));
    while (out.data) {
        const ssize_t got =
            read(fd, out.data + out.size, static_cast<std::size_t>(st.st_size) + 1 - out.size);
        // A failing read also ends the loop, keeping the bytes read so far; the result reports
        // only whether the buffer was allocated.
        if (got <= 0) {
            break;
        }
        out.size += static_cast<std::size_t>(got);
    }
    close(fd);
    return out.data != nullptr;
}

// UTF-8 to UTF-16 in one pass into `out` (room for `n` units), a malformed byte as
// U+FFFD; the number of units.
std::size_t decode(const unsigned char* p, std::size_t n, char16_t* out) {
    char16_t* o = out;
    std::size_t i = 0;
    while (i < n) {
        const unsigned b = p[i];
        if (b < 0x80) {
            *o++ = static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length: 0xF0 and above is 4, 0xE0 is 3, 0xC0 is 2, and
        // a stray continuation byte (0x80–0xBF) is 0, which counts as malformed.
        const unsigned length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        // A sequence cut off by the end of the input is also malformed, and so is one whose
        // following bytes are not all of the form 10xxxxxx.
        bool ok = length > 0 && i + length <= n;
        for (unsigned k = 1; ok && k < length; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
        }
        if (!ok) {
            *o++ = u'\xFFFD';
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        // For example, E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
        char32_t c = b & (0x7F >> length);
        for (unsigned k = 1; k < length; ++k) {
            c = c << 6 | (p[i + k] & 0x3F);
        }
        // Above the BMP the code point becomes a surrogate pair, and 0xD7C0 is 0xD800 less 0x10000
        // >> 10. For example, U+1F600 gives 0xD83D and then 0xDE00.
        if (c >= 0x10000) {
            *o++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
            *o++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(c);
        }
        i += length;
    }
    // Each input byte yields at most one unit, because a four-byte sequence yields two, so `n`
    // units of room always suffice.
    return static_cast<std::size_t>(o - out);
}

// The output: one buffer that doubles when it runs out.
struct Out {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    // Returns where the next bytes go without advancing `size`; the caller adds what it actually
    // wrote.
    char* room(std::size_t n) {
        if (size + n > capacity) {
            // Doubling is used when it is enough; otherwise the buffer grows to the need plus 64
            // KiB. For example, from empty a request of 20 bytes gives a capacity of 65556.
            capacity = capacity * 2 > size + n ? capacity * 2 : size + n + (1 << 16);
            data = static_cast<char*>(std::realloc(data, capacity));
            if (!data) {
                std::abort();
            }
        }
        return data + size;
    }
    void add(const char* text, std::size_t n) {
        std::memcpy(room(n), text, n);
        size += n;
    }
};

// Units as UTF-8 inside a JSON string, escaped as the command escapes.
void append_json(Out& out, const char16_t* units, std::size_t n) {
    static const char* hex = "0123456789abcdef";
    // Six bytes per unit bounds every case: an escaped control unit is six bytes, a BMP unit is at
    // most three, and a surrogate pair takes two units for four bytes. The 2 covers the quotes.
    char* const begin = out.room(6 * n + 2);  // the longest: \u00XX for one unit
    char* o = begin;
    *o++ = '"';
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = units[i];
        // Printable ASCII other than the quote and backslash is copied as it is.
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            *o++ = static_cast<char>(c);
            continue;
        }
        // A high surrogate followed by a low one is combined into one code point and written as
        // four UTF-8 bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            *o++ = '?';  // a lone surrogate
            continue;
        }
        if (c < 0x80) {
            *o++ = '\\';
            switch (c) {
                case '"':
                case '\\':
                    *o++ = static_cast<char>(c);
                    break;
                case '\n':
                    *o++ = 'n';
                    break;
                case '\r':
                    *o++ = 'r';
                    break;
                case '\t':
                    *o++ = 't';
                    break;
                case '\b':
                    *o++ = 'b';
                    break;
                case '\f':
                    *o++ = 'f';
                    break;
                default:
                    std::memcpy(o, "u00", 3);
                    o[3] = hex[c >> 4];
                    o[4] = hex[c & 0xF];
                    o += 5;
            }
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | c >> 6);
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = static_cast<char>(0xE0 | c >> 12);
            *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | c >> 18);
            *o++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
            *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *o++ = '"';
    // `room` reserved the space without counting it, so the size grows here by the bytes actually
    // written.
    out.size += static_cast<std::size_t>(o - begin);
}

void add(Out& out, const char* text) {
    out.add(text, std::strlen(text));
}

}  // namespace

int main(int argc, char** argv) {
    Bytes pattern_bytes;
    Bytes source_bytes;
    // Any wrong argument count or unreadable file exits with status 2 and the usage line.
    if (argc != 3 || !read_file(argv[1], pattern_bytes) || !read_file(argv[2], source_bytes)) {
        std::fprintf(stderr, "usage: plain_pcre2_match PATTERN-FILE SOURCE-FILE\n");
        return 2;
    }
    const auto decoded = [](const Bytes& bytes, std::size_t& n) {
        // 2 * size + 2 bytes is size + 1 UTF-16 units, which is enough because `decode` writes at
        // most one unit per byte.
        auto* units = static_cast<char16_t*>(std::malloc(2 * bytes.size + 2));
        n = decode(reinterpret_cast<const unsigned char*>(bytes.data), bytes.size, units);
        return units;
    };
    std::size_t pattern_size = 0;
    std::size_t subject_size = 0;
    char16_t* pattern = decoded(pattern_bytes, pattern_size);
    char16_t* subject = decoded(source_bytes, subject_size);
    std::free(source_bytes.data);

    int error = 0;
    PCRE2_SIZE error_at = 0;
    // The pattern length is passed explicitly, so no terminator is needed; matching is caseless,
    // with no other options.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), pattern_size,
                                     PCRE2_CASELESS, &error, &error_at, nullptr);
    if (!code) {
        std::fprintf(stderr, "plain_pcre2_match: pattern error %d at %zu\n", error, error_at);
        return 1;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    // The JIT stack starts at 32 KiB and may grow to 8 MiB, for lazy patterns such as [\S\s]*?
    // that recurse deeply on long rows.
    pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
    pcre2_jit_stack_assign(context, nullptr, stack);
    std::uint32_t groups = 0;
    // The capture count fixes how many groups each match prints, whether or not they took part.
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);

    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject);
    Out out;
    std::size_t count = 0;
    PCRE2_SIZE start = 0;
    // `start` may equal the subject's length so an empty match at the very end is still found.
    while (start <= subject_size) {
        const int rc = pcre2_jit_match(code, units, subject_size, start, 0, data, context);
        if (rc < 0) {
            break;
        }
        const PCRE2_SIZE* at = pcre2_get_ovector_pointer(data);
        add(out, count++ == 0 ? "{\"text\": " : ", {\"text\": ");
        append_json(out, subject + at[0], at[1] - at[0]);
        add(out, ", \"groups\": [");
        for (std::uint32_t k = 1; k <= groups; ++k) {
            if (k > 1) {
                add(out, ", ");
            }
            // A group past the returned count, or one left unset, is written as an empty string.
            const bool set = k < static_cast<std::uint32_t>(rc) && at[2 * k] != PCRE2_UNSET;
            append_json(out, subject + (set ? at[2 * k] : 0), set ? at[2 * k + 1] - at[2 * k] : 0);
        }
        add(out, "]}");
        // After an empty match the search moves on one unit, so it cannot find the same empty
        // match again; for example, an empty match at 5 resumes at 6.
        start = at[1] > at[0] ? at[1] : at[1] + 1;
    }
    add(out, "]}\n");
    // The head carries the count, known only after the loop, so it is printed before the buffered
    // matches and their closing "]}".
    char head[128];
    const int head_size = std::snprintf(
        head, sizeof head, "{\"ok\": true, \"count\": %zu, \"groups\": %u, \"matches\": [", count,
        groups);
    std::fwrite(head, 1, static_cast<std::size_t>(head_size), stdout);
    std::fwrite(out.data, 1, out.size, stdout);
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return 0;
}
