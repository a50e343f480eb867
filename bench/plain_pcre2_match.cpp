// The straightforward whole job that bench_cli_match measures `xilitong-cli match`
// against: read a UTF-8 file, decode it to UTF-16 by hand, find every match with PCRE2's
// 16-bit JIT (ignoring case, as the command does by default), and print the same JSON as
// the command, written once at the end. Nothing of the product is linked in.
// usage: plain_pcre2_match PATTERN-FILE SOURCE-FILE
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

bool read_file(const char* path, std::string& bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        return false;
    }
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, got);
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// UTF-8 to UTF-16, a malformed byte as U+FFFD.
std::u16string decode(const std::string& bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned b = p[i];
        unsigned length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        bool ok = length > 0 && i + length <= n;
        for (unsigned k = 1; ok && k < length; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
        }
        if (!ok) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (unsigned k = 1; k < length; ++k) {
            c = c << 6 | (p[i + k] & 0x3F);
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD7C0 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

// Units as UTF-8 inside a JSON string, escaped as the command escapes.
void append_json(std::string& out, const char16_t* units, std::size_t n) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = '?';
        }
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out += hex[c >> 4];
                        out += hex[c & 0xF];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out += '"';
}

}  // namespace

int main(int argc, char** argv) {
    std::string pattern_bytes;
    std::string source_bytes;
    if (argc != 3 || !read_file(argv[1], pattern_bytes) || !read_file(argv[2], source_bytes)) {
        std::fprintf(stderr, "usage: plain_pcre2_match PATTERN-FILE SOURCE-FILE\n");
        return 2;
    }
    const std::u16string pattern = decode(pattern_bytes);
    const std::u16string subject = decode(source_bytes);

    int error = 0;
    PCRE2_SIZE error_at = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_CASELESS, &error, &error_at, nullptr);
    if (!code) {
        std::fprintf(stderr, "plain_pcre2_match: pattern error %d at %zu\n", error, error_at);
        return 1;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
    pcre2_jit_stack_assign(context, nullptr, stack);
    std::uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);

    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::string matches;
    std::size_t count = 0;
    PCRE2_SIZE start = 0;
    while (start <= subject.size()) {
        const int rc = pcre2_jit_match(code, units, subject.size(), start, 0, data, context);
        if (rc < 0) {
            break;
        }
        const PCRE2_SIZE* at = pcre2_get_ovector_pointer(data);
        matches += count++ == 0 ? "{\"text\": " : ", {\"text\": ";
        append_json(matches, subject.data() + at[0], at[1] - at[0]);
        matches += ", \"groups\": [";
        for (std::uint32_t k = 1; k <= groups; ++k) {
            if (k > 1) {
                matches += ", ";
            }
            const bool set = k < static_cast<std::uint32_t>(rc) && at[2 * k] != PCRE2_UNSET;
            append_json(matches, subject.data() + (set ? at[2 * k] : 0),
                        set ? at[2 * k + 1] - at[2 * k] : 0);
        }
        matches += "]}";
        start = at[1] > at[0] ? at[1] : at[1] + 1;
    }
    matches += "]}\n";
    const std::string head = "{\"ok\": true, \"count\": " + std::to_string(count) +
                             ", \"groups\": " + std::to_string(groups) + ", \"matches\": [";
    std::fwrite(head.data(), 1, head.size(), stdout);
    std::fwrite(matches.data(), 1, matches.size(), stdout);
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return 0;
}
