// The main window's controls that are reached by index, in one table: the pages of its tab
// controls, the parts of its status bar and the buttons of its tool bar. Each list follows
// the order in which the window creates the pages, parts and buttons.
#pragma once

namespace xlt::app {

// Pages of 高级选择夹_主.
inline constexpr int kGeneratePage = 0;  // "生成表达式"
inline constexpr int kMatchPage = 1;     // "表达式匹配"

// The one page of 高级选择夹_待取.
inline constexpr int kTargetsPage = 0;  // "待取文本"

// Pages of 高级选择夹_表达式匹配.
inline constexpr int kHintPage = 0;     // "语法提示"
inline constexpr int kSourcePage = 1;   // "源文本"
inline constexpr int kResultsPage = 2;  // "匹配结果"
inline constexpr int kReplacePage = 3;  // "替换结果"
inline constexpr int kCodePage = 4;     // "生成代码"

// Parts of 状态条1.
inline constexpr int kPromptPart = 0;   // "提示："
inline constexpr int kMessagePart = 1;  // what the last command says
inline constexpr int kReasonPart = 2;   // why a match run failed, beside its message
// At the right end, shown while a state file could not be saved; no command writes it.
inline constexpr int kSavePart = 3;

// Buttons of 工具条1; separators count.
enum ToolBarButton : int {
    kGeneratePageButton = 0,  // shows kGeneratePage
    kMatchPageButton = 1,     // shows kMatchPage
    kCheckUpdateButton = 3,
    kSponsorButton = 5,
    kFeedbackButton = 6,
    kSettingsButton = 8,
};

}  // namespace xlt::app
