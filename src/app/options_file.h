// The window's options kept between runs, in a file of their own beside the state files
// (options.ini, an INI file in GBK): the ticks, the code type and the widths the user gave
// the result list's columns. Older versions do not read it, and the state files stay as
// they were.
#pragma once

#include <filesystem>
#include <vector>

namespace xlt::app {

inline constexpr const char* kOptionsFile = "options.ini";

struct WindowOptions {
    // The ticks and selections as the window starts with them.
    bool submatch = true;           // 选择框_子匹配模式
    bool global = true;             // 选择框_全局
    bool case_sensitive = false;    // 选择框_区分大小写
    bool multiline = false;         // 选择框_多行模式
    bool omit_number = true;        // 选择框2 "不复制序号"
    bool only_sub_matches = false;  // 选择框3 "只复制子匹配文本"
    int code_library = 0;           // 组合框1 "生成类型"
    int code_style = 0;             // 组合框2 "匹配方式"
    // Widths the user dragged the result list's columns to, by column; 0 for a column
    // sized to its content.
    std::vector<int> result_widths;
    bool operator==(const WindowOptions&) const = default;
};

// What options.ini in `folder` holds; a missing file, key or unreadable value gives the
// start-up default of that option.
WindowOptions read_options(const std::filesystem::path& folder);

// Replaces options.ini in `folder` atomically; false when it cannot be written.
bool write_options(const std::filesystem::path& folder, const WindowOptions& options);

}  // namespace xlt::app
