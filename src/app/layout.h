// Where the large controls of the main window go for a given window size.
#pragma once

#include "ui/controls.h"

namespace xlt::app {

// The smallest outer size the main window keeps.
inline constexpr int kMinimumWidth = 550;
inline constexpr int kMinimumHeight = 530;
// How far the tool row and the match area move right while the rules tree is shown.
inline constexpr int kTreeOffset = 185;
// The tool row's option check boxes (全局, 区分大小写, 多行模式) at their designed places;
// they move right with the buttons while the tree is shown, so nothing lies over them.
inline constexpr ui::Rect kGlobalBox{334, 11, 48, 24};
inline constexpr ui::Rect kCaseBox{390, 12, 88, 24};
inline constexpr ui::Rect kMultilineBox{478, 12, 88, 24};

// The smallest outer width at which the shifted row still fits whole on its page
// (多行模式 is never cut): the page's width is the window's less 24.
inline constexpr int kMinimumWidthWithTree =
    kTreeOffset + kMultilineBox.left + kMultilineBox.width + 24;

// What the option check boxes need to show their captions whole.
struct OptionWidths {
    int global = kGlobalBox.width;
    int case_sensitive = kCaseBox.width;
    int multiline = kMultilineBox.width;
};

// The smallest outer width for the tree's visibility. Without the tree, a page too narrow
// for the designed row packs the option boxes (see plan_layout); the window is never so
// narrow that even the packed row is cut.
int minimum_width(bool tree_shown, const OptionWidths& needed = {});

// Places of the controls that follow the window's size, in the order they are moved.
// Places on a tab page are relative to that tab control.
struct LayoutPlan {
    ui::Rect main_tab;         // 高级选择夹_主
    ui::Rect sample_edit;      // 编辑框_待生成文本
    ui::Rect target_tab;       // 高级选择夹_待取
    ui::Rect target_list;      // 超级列表框_待取文本
    ui::Rect generate_button;  // 按钮_生成表达式
    bool tree_shown = false;
    ui::Rect tree;             // 树型框1, moved only while it is shown
    ui::Rect rules_button;     // 按钮_规则
    ui::Rect match_button;     // 按钮_匹配
    ui::Rect replace_button;   // 按钮_替换
    ui::Rect code_button;      // 按钮_生成
    ui::Rect tutorial_button;  // 按钮_教程
    ui::Rect global_box;       // 选择框_全局
    ui::Rect case_box;         // 选择框_区分大小写
    ui::Rect multiline_box;    // 选择框_多行模式
    ui::Rect expression_edit;  // 编辑框_表达式
    ui::Rect match_tab;        // 高级选择夹_表达式匹配
    ui::Rect hint_edit;        // 编辑框_提示
    ui::Rect source_edit;      // 编辑框_源文本
    ui::Rect result_list;      // 超级列表框_匹配结果
    ui::Rect replace_edit;     // 编辑框_替换结果
    ui::Rect code_edit;        // 编辑框_生成代码
};

// The plan for a window of the given outer size whose status bar is `status_height`
// high. Sizes of the tab controls feed the rows inside them as a control reports its size
// back: a control is never less than 0 wide or high, so a window far below the minimum
// (while minimised, say) gives empty controls rather than negative ones.
// The option boxes keep their designed places while those fit on the page; otherwise
// they stand as wide as `needed` says, side by side at the page's right edge, clear of
// the buttons.
LayoutPlan plan_layout(int outer_width, int outer_height, int status_height, bool tree_shown,
                       const OptionWidths& needed = {});

}  // namespace xlt::app
