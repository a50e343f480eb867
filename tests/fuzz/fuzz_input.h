// What the fuzz targets share: an input cut into fields, and a check that stops the run
// with the input's story when an invariant fails (libFuzzer then keeps the input).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/printing.h"

namespace xlt::fuzz {

// The deadline of one input's runs. An input of at most a few kilobytes that the engines
// handle at all takes them milliseconds, even under the sanitizers; one that backtracks
// without end costs this much and no more. With seconds here, such inputs and the
// fuzzer's mutations of them (still hostile) took most of the time: 79 runs in 20 s
// instead of thousands.
inline constexpr std::chrono::milliseconds kRunDeadline{100};

// The input as text fields separated by NUL bytes (seeds are written that way, and the
// fields themselves are texts that end at their first NUL anyway). At most `count`
// fields; the last one takes the rest, NUL bytes included.
inline std::vector<std::string_view> fields(const std::uint8_t* data, std::size_t size,
                                            std::size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> out;
    while (out.size() + 1 < count) {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) {
            break;
        }
        out.push_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    out.push_back(rest);
    out.resize(count);
    return out;
}

// An input that starts with a byte of flags, the fields after it as above.
struct FlaggedInput {
    unsigned flags = 0;
    std::vector<std::string_view> fields;
};
inline std::optional<FlaggedInput> flagged(const std::uint8_t* data, std::size_t size,
                                           std::size_t count) {
    if (size == 0) {
        return std::nullopt;
    }
    return FlaggedInput{data[0], fields(data + 1, size - 1, count)};
}

// Printable ASCII as it is, every other byte as \xHH.
inline std::string shown(std::string_view bytes) {
    return xlt::test::escaped(bytes);
}

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "\ninvariant broken: %s\n", what.c_str());
    std::abort();
}

}  // namespace xlt::fuzz

// The message is built only when the check fails.
#define FUZZ_CHECK(condition, message)  \
    do {                                \
        if (!(condition)) {             \
            ::xlt::fuzz::fail(message); \
        }                               \
    } while (false)
