#include "app/layout.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace xlt::app {
namespace {

// A place as the control keeps it: negative sizes become 0.
ui::Rect placed(int left, int top, int width, int height) {
    return {left, top, std::max(0, width), std::max(0, height)};
}

// The packed option row: a small gap between the boxes, after the last button and
// before the page's edge.
constexpr int kPackedGap = 4;
constexpr int kButtonsEnd = 326;  // 按钮_教程's right edge, without the tree

int packed_width(const OptionWidths& needed) {
    return needed.global + needed.case_sensitive + needed.multiline + 2 * kPackedGap;
}

}  // namespace

int minimum_width(bool tree_shown, const OptionWidths& needed) {
    if (tree_shown) {
        return kMinimumWidthWithTree;
    }
    // The page is the window's width less 24.
    return std::max(kMinimumWidth, kButtonsEnd + 2 * kPackedGap + packed_width(needed) + 24);
}

LayoutPlan plan_layout(int outer_width, int outer_height, int status_height, bool tree_shown,
                       const OptionWidths& needed) {
    LayoutPlan p;
    p.main_tab = placed(4, 57, outer_width - 24, outer_height - 101 - status_height);
    const int wm = p.main_tab.width;
    const int hm = p.main_tab.height;

    p.sample_edit = placed(6, 40, wm - 12, 88);
    p.target_tab = placed(6, 135, wm - 12, hm - 140);
    p.target_list = placed(8, 60, p.target_tab.width - 16, p.target_tab.height - 66);
    p.generate_button = placed(6, 5, 64, 32);

    p.tree_shown = tree_shown;
    const int x = tree_shown ? kTreeOffset : 0;
    if (tree_shown) {
        p.tree = placed(5, 5, 180, hm - 10);
    }
    p.rules_button = placed(x + 6, 5, 64, 32);
    p.match_button = placed(x + 70, 5, 64, 32);
    p.replace_button = placed(x + 134, 5, 64, 32);
    p.code_button = placed(x + 198, 5, 64, 32);
    p.tutorial_button = placed(x + 262, 5, 64, 32);
    if (x + kMultilineBox.left + kMultilineBox.width <= wm) {
        for (auto [box, designed] :
             {std::pair{&p.global_box, kGlobalBox}, std::pair{&p.case_box, kCaseBox},
              std::pair{&p.multiline_box, kMultilineBox}}) {
            *box = placed(x + designed.left, designed.top, designed.width, designed.height);
        }
    } else {
        // Right-aligned on the page, but never over the buttons.
        int left = std::max(x + kButtonsEnd + kPackedGap, wm - kPackedGap - packed_width(needed));
        for (auto [box, designed, width] :
             {std::tuple{&p.global_box, kGlobalBox, needed.global},
              std::tuple{&p.case_box, kCaseBox, needed.case_sensitive},
              std::tuple{&p.multiline_box, kMultilineBox, needed.multiline}}) {
            *box = placed(left, designed.top, width, designed.height);
            left += width + kPackedGap;
        }
    }
    p.expression_edit = placed(x + 6, 40, wm - x - 12, 88);
    p.match_tab = placed(x + 6, 135, wm - x - 12, hm - 140);

    const int we = p.match_tab.width;
    const int he = p.match_tab.height;
    p.hint_edit = placed(8, 30, we - 16, he - 36);
    p.source_edit = placed(8, 60, we - 16, he - 66);
    p.result_list = placed(8, 60, we - 16, he - 66);
    p.replace_edit = placed(8, 30, we - 16, he - 36);
    p.code_edit = placed(8, 60, we - 16, he - 66);
    return p;
}

}  // namespace xlt::app
