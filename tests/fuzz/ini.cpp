// INI write then read: after setting a key, reading it gives what a file holding only
// that key would give, and a second key, of another name, reads as it did before.
//
// Input: the file's content, then after NULs: section, key, value, and the section and
// key of the second one.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "sys/ini.h"
#include "text/text.h"

namespace {

using namespace xlt;

bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool is_trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !s.empty() && !blank(s.front()) && !blank(s.back());
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names the reader surely tells apart: they differ even with every ASCII letter folded
// (it folds only letters that are characters of their own).
bool surely_differ(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return true;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return true;
        }
    }
    return false;
}

// A name that the writer can write and the reader find again: one line, no blanks at
// its ends; a section name whose "]" is the first one the reader finds; a key without
// "=" that is not read as a section line.
bool usable_section(std::string_view s) {
    const std::string line = "[" + std::string(s) + "]";
    return is_trimmed(s) && !has_line_break(s) && text::find_aligned(line, "]") == line.size() - 1;
}
bool usable_key(std::string_view k) {
    return is_trimmed(k) && !has_line_break(k) && k.find('=') == std::string_view::npos &&
           k.front() != '[' && text::find_aligned(std::string(k) + "=", "=") == k.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::shown;
    const auto parts = fuzz::fields(data, size, 6);
    const std::string_view content = parts[0];
    const std::string_view section = parts[1];
    const std::string_view key = parts[2];
    const std::string_view value = parts[3];
    const std::string_view other_section = parts[4];
    const std::string_view other_key = parts[5];
    if (!usable_section(section) || !usable_key(key) || has_line_break(value) ||
        value.find('\0') != std::string_view::npos) {
        return 0;
    }
    const Text written = sys::ini::with_value(content, section, key, value);
    const std::string where = "content '" + shown(content) + "' [" + shown(section) + "] " +
                              shown(key) + "=" + shown(value) + "\n  written '" + shown(written) +
                              "'";
    const Text alone = "[" + Text(section) + "]\r\n" + Text(key) + "=" + Text(value) + "\r\n";
    const std::optional<Text> expected = sys::ini::find_value(alone, section, key);
    FUZZ_CHECK(expected.has_value(), where + ": a file of the key alone doesn't hold it");
    const std::optional<Text> read = sys::ini::find_value(written, section, key);
    FUZZ_CHECK(read == expected, where + "\n  reads back '" + shown(read.value_or("(none)")) +
                                     "', expected '" + shown(*expected) + "'");
    // Writing the same again changes nothing.
    FUZZ_CHECK(sys::ini::with_value(written, section, key, value) == written,
               where + ": a second write of the same value changed the file");
    if (surely_differ(section, other_section) || surely_differ(key, other_key)) {
        const std::optional<Text> before = sys::ini::find_value(content, other_section, other_key);
        const std::optional<Text> after = sys::ini::find_value(written, other_section, other_key);
        FUZZ_CHECK(before == after, where + "\n  [" + shown(other_section) + "] " +
                                        shown(other_key) + " read '" +
                                        shown(before.value_or("(none)")) + "', now '" +
                                        shown(after.value_or("(none)")) + "'");
    }
    return 0;
}
