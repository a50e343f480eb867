// JSON output of the commands. The layout (", " and ": " between items, the order of
// the keys) is written by the caller. Strings are escaped as nlohmann-json's serializer
// escapes them: the spelling of each byte that needs an escape (quote, backslash,
// control characters) is taken from the serializer once, and the bytes between are
// copied as they are, which is what the serializer does with UTF-8 and keeps a page of
// matches at the speed of a copy. With a stream to write to, the text goes there in
// chunks of about kChunk bytes as it is made, and the buffer never holds much more.
#pragma once

#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace xlt::cli {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out, std::ostream* sink = nullptr) : out_(out), sink_(sink) {
        if (sink_) {
            out_.reserve(kChunk + kChunk / 2);
        }
    }
    ~JsonWriter() { flush(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    static constexpr std::size_t kChunk = 64 * 1024;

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
            } else if (i - plain >= kChunk && sink_) {  // a long text goes out in chunks too
                out_.append(utf8.data() + plain, i - plain);
                plain = i;
                spill();
            }
        }
        out_.append(utf8.data() + plain, utf8.size() - plain);
        out_ += '"';
        spill();
    }
    void raw(std::string_view text) {
        out_ += text;
        spill();
    }
    void number(long long value) {
        char digits[24];
        const int n = std::snprintf(digits, sizeof digits, "%lld", value);
        raw(std::string_view(digits, static_cast<std::size_t>(n)));
    }
    void boolean(bool value) { raw(value ? "true" : "false"); }
    // What is held goes to the stream (when there is one).
    void flush() {
        if (sink_ && !out_.empty()) {
            sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
            out_.clear();
        }
    }

private:
    // For each byte, its escape as nlohmann-json writes it; empty for a byte written as
    // itself.
    static const std::array<std::string, 256>& escape_table();

    void spill() {
        if (sink_ && out_.size() >= kChunk) {
            flush();
        }
    }

    std::string& out_;
    std::ostream* sink_;
};

}  // namespace xlt::cli
