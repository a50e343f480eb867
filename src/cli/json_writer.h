// JSON output of the commands. The layout (", " and ": " between items, the order of
// the keys) is written by the caller. Strings are escaped as nlohmann-json's serializer
// escapes them: the spelling of each byte that needs an escape (quote, backslash,
// control characters) is taken from the serializer once, and the bytes between are
// copied as they are, which is what the serializer does with UTF-8 and keeps a page of
// matches at the speed of a copy.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace xlt::cli {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    std::string& out() { return out_; }

    // `utf8` (well-formed UTF-8) quoted and escaped.
    void string(std::string_view utf8) {
        const std::array<std::string, 256>& escapes = escape_table();
        out_ += '"';
        std::size_t plain = 0;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const std::string& escape = escapes[static_cast<unsigned char>(utf8[i])];
            if (!escape.empty()) {
                out_.append(utf8.data() + plain, i - plain);
                out_ += escape;
                plain = i + 1;
            }
        }
        out_.append(utf8.data() + plain, utf8.size() - plain);
        out_ += '"';
    }
    void raw(std::string_view text) { out_ += text; }
    void number(long long value) { out_ += std::to_string(value); }
    void boolean(bool value) { out_ += value ? "true" : "false"; }

private:
    // For each byte, its escape as nlohmann-json writes it; empty for a byte written as
    // itself.
    static const std::array<std::string, 256>& escape_table();

    std::string& out_;
};

}  // namespace xlt::cli
