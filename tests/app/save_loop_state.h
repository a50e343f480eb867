// The states the save loop writes one after another, and how to tell from the files
// which one they hold: shared by the loop program and the kill test.
#pragma once

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/state_files.h"

namespace xlt::test {

// A source of a quarter megabyte or more that ends with its number, so that a file cut
// short or left from another save is seen.
inline std::string loop_source(std::uint64_t n) {
    std::string text((std::size_t{1} << 18) + (n % 7) * 1000, static_cast<char>('a' + n % 26));
    return text + "#" + std::to_string(n);
}
inline std::string loop_sample(std::uint64_t n) {
    return "sample #" + std::to_string(n);
}
inline std::string loop_expression(std::uint64_t n) {
    return "#" + std::to_string(n);
}

inline app::SharedState loop_state(std::uint64_t n) {
    return {std::make_shared<const Text>(loop_source(n)),
            std::make_shared<const Text>(loop_sample(n)),
            std::make_shared<const Text>(loop_expression(n)),
            {{std::to_string(n), "int"}}};
}

// The number after the last "#", when the whole text is the one of that number.
inline std::optional<std::uint64_t> loop_number(std::string_view text,
                                                std::string (*of)(std::uint64_t)) {
    const std::size_t hash = text.rfind('#');
    std::uint64_t n = 0;
    if (hash == std::string_view::npos ||
        std::from_chars(text.data() + hash + 1, text.data() + text.size(), n).ec != std::errc()) {
        return std::nullopt;
    }
    if (of(n) != text) {
        return std::nullopt;
    }
    return n;
}

}  // namespace xlt::test
