/*
 * Reads and writes the window's options as INI text. Two tables tie each key to a bool or int
 * member of WindowOptions through member pointers, so reading and writing go through the same keys
 * in the same order. read_options starts from the defaults and changes an option only when its
 * value parses and lies in range. write_options builds the text from nothing, key by key, adds the
 * column widths as a comma list, and replaces the file atomically. Section and key names are UTF-8
 * literals, converted to GBK before each lookup or write.
 */
#include "app/options_file.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "sys/files.h"
#include "sys/ini.h"
#include "text/codepage.h"

namespace xlt::app {
namespace {

// Keys are the controls' captions, so that a person reading the file knows them.
struct TickKey {
    const char* name;  // UTF-8
    // The bool this key sets. Both functions reach it as options.*field.
    bool WindowOptions::*field;
};
constexpr TickKey kTicks[] = {
    {"子匹配模式", &WindowOptions::submatch},
    {"全局", &WindowOptions::global},
    {"区分大小写", &WindowOptions::case_sensitive},
    {"多行模式", &WindowOptions::multiline},
    {"不复制序号", &WindowOptions::omit_number},
    {"只复制子匹配文本", &WindowOptions::only_sub_matches},
};
struct ChoiceKey {
    const char* name;
    int WindowOptions::*field;
    int items;  // how many items the combo box has
};
// A stored choice counts only from 0 to items - 1. With items 2, a stored "2" is dropped and the
// default stays.
constexpr ChoiceKey kChoices[] = {
    {"生成类型", &WindowOptions::code_library, 2},
    {"匹配方式", &WindowOptions::code_style, 2},
};
constexpr const char* kOptionsSection = "选项";
constexpr const char* kWidthsSection = "列宽";
constexpr const char* kResultWidthsKey = "匹配结果";
// No column is dragged narrower than this or wider than a screen or two.
constexpr int kLeastWidth = 8;
constexpr int kMostWidth = 10000;
// Caps the widths both when they are read and when they are written. Entries past the hundredth
// are ignored.
constexpr std::size_t kMostColumns = 100;

// Trims blanks (spaces only, not tabs) from both ends, then requires from_chars to use up the
// whole rest. " 12 " gives 12. "12px", an empty value, or a number beyond int's range gives
// nullopt.
std::optional<int> to_int(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A field that fails to parse or lies outside 8..10000 becomes 0, and trailing zeros are dropped.
// For example, "120,,5,300,0" gives 120, 0, 0, 300, 0, and the last 0 is removed, leaving {120, 0,
// 0, 300}. A trailing comma adds no field.
std::vector<int> to_widths(std::string_view text) {
    std::vector<int> widths;
    while (!text.empty() && widths.size() < kMostColumns) {
        const std::size_t comma = text.find(',');
        const std::optional<int> width = to_int(text.substr(0, comma));
        widths.push_back(width && *width >= kLeastWidth && *width <= kMostWidth ? *width : 0);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    while (!widths.empty() && widths.back() == 0) {
        widths.pop_back();
    }
    return widths;
}

}  // namespace

WindowOptions read_options(const std::filesystem::path& folder) {
    WindowOptions options;
    // No file, or one that cannot be read, leaves every option at its default.
    const std::optional<ByteString> bytes = sys::files::read_file(folder / kOptionsFile);
    if (!bytes) {
        return options;
    }
    const Text content = text::text_from_file_bytes(*bytes);
    const Text section = text::utf8_to_gbk(kOptionsSection);
    for (const TickKey& key : kTicks) {
        const auto value = sys::ini::find_value(content, section, text::utf8_to_gbk(key.name));
        const std::optional<int> number = value ? to_int(*value) : std::nullopt;
        // Only 0 or 1 is taken. Any other number, such as 2, keeps the default.
        if (number && (*number == 0 || *number == 1)) {
            options.*key.field = *number == 1;
        }
    }
    for (const ChoiceKey& key : kChoices) {
        const auto value = sys::ini::find_value(content, section, text::utf8_to_gbk(key.name));
        const std::optional<int> number = value ? to_int(*value) : std::nullopt;
        if (number && *number >= 0 && *number < key.items) {
            options.*key.field = *number;
        }
    }
    // A missing key leaves result_widths empty. A present but empty value also gives an empty
    // list.
    if (const auto widths = sys::ini::find_value(content, text::utf8_to_gbk(kWidthsSection),
                                                 text::utf8_to_gbk(kResultWidthsKey))) {
        options.result_widths = to_widths(*widths);
    }
    return options;
}

bool write_options(const std::filesystem::path& folder, const WindowOptions& options) {
    // Starts empty, so sections or keys in the old file that these tables don't list are not
    // carried into the new one.
    Text content;
    const Text section = text::utf8_to_gbk(kOptionsSection);
    for (const TickKey& key : kTicks) {
        content = sys::ini::with_value(content, section, text::utf8_to_gbk(key.name),
                                       options.*key.field ? "1" : "0");
    }
    for (const ChoiceKey& key : kChoices) {
        content = sys::ini::with_value(content, section, text::utf8_to_gbk(key.name),
                                       std::to_string(options.*key.field));
    }
    std::string widths;
    for (std::size_t i = 0; i < options.result_widths.size() && i < kMostColumns; ++i) {
        // Zeros are kept between entries so that later widths stay on their own columns. For
        // example, {120, 0, 300} is written as "120,0,300".
        widths += (i == 0 ? "" : ",") + std::to_string(options.result_widths[i]);
    }
    // Written even when there are no widths, as an empty value, which reads back as an empty list.
    content = sys::ini::with_value(content, text::utf8_to_gbk(kWidthsSection),
                                   text::utf8_to_gbk(kResultWidthsKey), widths);
    return sys::files::write_file_atomic(folder / kOptionsFile, content);
}

}  // namespace xlt::app
