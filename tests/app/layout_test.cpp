#include "app/layout.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QRect>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gui_support.h"

namespace xlt::ui {
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << ")";
}
}  // namespace xlt::ui

namespace xlt::app {
namespace {

using test::find;
using ui::Rect;

struct PlanCase {
    int width, height;
    bool tree;
    Rect LayoutPlan::*control;
    const char* name;
    Rect expected;
};

TEST(LayoutPlanTest, PlacesFollowTheWindowSize) {
    const std::vector<PlanCase> cases = {
        // The size after start-up, tree hidden.
        {800, 600, false, &LayoutPlan::main_tab, "main tab", {4, 57, 776, 479}},
        {800, 600, false, &LayoutPlan::sample_edit, "sample", {6, 40, 764, 88}},
        {800, 600, false, &LayoutPlan::target_tab, "target tab", {6, 135, 764, 339}},
        {800, 600, false, &LayoutPlan::target_list, "target list", {8, 60, 748, 273}},
        {800, 600, false, &LayoutPlan::generate_button, "generate", {6, 5, 64, 32}},
        {800, 600, false, &LayoutPlan::rules_button, "rules", {6, 5, 64, 32}},
        {800, 600, false, &LayoutPlan::match_button, "match", {70, 5, 64, 32}},
        {800, 600, false, &LayoutPlan::replace_button, "replace", {134, 5, 64, 32}},
        {800, 600, false, &LayoutPlan::code_button, "code", {198, 5, 64, 32}},
        {800, 600, false, &LayoutPlan::tutorial_button, "tutorial", {262, 5, 64, 32}},
        {800, 600, false, &LayoutPlan::expression_edit, "expression", {6, 40, 764, 88}},
        {800, 600, false, &LayoutPlan::match_tab, "match tab", {6, 135, 764, 339}},
        {800, 600, false, &LayoutPlan::hint_edit, "hint", {8, 30, 748, 303}},
        {800, 600, false, &LayoutPlan::source_edit, "source", {8, 60, 748, 273}},
        {800, 600, false, &LayoutPlan::result_list, "results", {8, 60, 748, 273}},
        {800, 600, false, &LayoutPlan::replace_edit, "replace result", {8, 30, 748, 303}},
        {800, 600, false, &LayoutPlan::code_edit, "code edit", {8, 60, 748, 273}},
        // The tree shifts the tool row and the match area, not the target tab.
        {800, 600, true, &LayoutPlan::tree, "tree", {5, 5, 180, 469}},
        {800, 600, true, &LayoutPlan::rules_button, "rules", {191, 5, 64, 32}},
        {800, 600, true, &LayoutPlan::tutorial_button, "tutorial", {447, 5, 64, 32}},
        {800, 600, true, &LayoutPlan::expression_edit, "expression", {191, 40, 579, 88}},
        {800, 600, true, &LayoutPlan::match_tab, "match tab", {191, 135, 579, 339}},
        {800, 600, true, &LayoutPlan::source_edit, "source", {8, 60, 563, 273}},
        {800, 600, true, &LayoutPlan::target_tab, "target tab", {6, 135, 764, 339}},
        // The minimum size still leaves positive areas.
        {550, 530, false, &LayoutPlan::main_tab, "main tab", {4, 57, 526, 409}},
        {550, 530, false, &LayoutPlan::target_list, "target list", {8, 60, 498, 203}},
        {550, 530, true, &LayoutPlan::expression_edit, "expression", {191, 40, 329, 88}},
        // Far below the minimum, sizes stop at 0 and feed the rows inside as 0.
        {10, 10, false, &LayoutPlan::main_tab, "main tab", {4, 57, 0, 0}},
        {10, 10, false, &LayoutPlan::target_tab, "target tab", {6, 135, 0, 0}},
        {10, 10, true, &LayoutPlan::tree, "tree", {5, 5, 180, 0}},
        {10, 10, false, &LayoutPlan::code_edit, "code edit", {8, 60, 0, 0}},
    };
    for (const auto& c : cases) {
        const LayoutPlan plan = plan_layout(c.width, c.height, 20, c.tree);
        EXPECT_EQ(plan.*c.control, c.expected)
            << c.name << " at " << c.width << "x" << c.height << (c.tree ? " with tree" : "");
    }
}

TEST(LayoutPlanTest, StatusBarHeightShrinksThePages) {
    EXPECT_EQ(plan_layout(800, 600, 30, false).main_tab, (Rect{4, 57, 776, 469}));
}

// --- On the real window -----------------------------------------------------------------

class WindowLayoutTest : public test::RunDirectoryTest {
protected:
    static Rect geometry(const char* name) {
        QWidget* w = find(name);
        EXPECT_NE(w, nullptr) << name;
        if (w == nullptr) {
            return {};
        }
        const QRect g = w->geometry();
        return {g.x(), g.y(), g.width(), g.height()};
    }

    struct Expect {
        const char* name;
        Rect place;
    };

    static void check(const std::vector<Expect>& expected, const std::string& when) {
        for (const auto& e : expected) {
            EXPECT_EQ(geometry(e.name), e.place) << e.name << " " << when;
        }
    }
};

TEST_F(WindowLayoutTest, StartUpSizeWithAndWithoutTheTree) {
    MainWindow window(dir_);
    window.start();
    ASSERT_EQ(window.窗口.outer_width(), 800);
    ASSERT_EQ(window.窗口.outer_height(), 600);
    ASSERT_EQ(window.状态条1.height(), 20);

    check({{"高级选择夹_主", {4, 57, 776, 479}},
           {"编辑框_待生成文本", {6, 40, 764, 88}},
           {"高级选择夹_待取", {6, 135, 764, 339}},
           {"超级列表框_待取文本", {8, 60, 748, 273}},
           {"按钮_生成表达式", {6, 5, 64, 32}},
           {"按钮_规则", {6, 5, 64, 32}},
           {"按钮_匹配", {70, 5, 64, 32}},
           {"按钮_替换", {134, 5, 64, 32}},
           {"按钮_生成", {198, 5, 64, 32}},
           {"按钮_教程", {262, 5, 64, 32}},
           {"编辑框_表达式", {6, 40, 764, 88}},
           {"高级选择夹_表达式匹配", {6, 135, 764, 339}},
           // Pages that are not current are laid out too.
           {"编辑框_提示", {8, 30, 748, 303}},
           {"编辑框_源文本", {8, 60, 748, 273}},
           {"超级列表框_匹配结果", {8, 60, 748, 273}},
           {"编辑框_替换结果", {8, 30, 748, 303}},
           {"编辑框_生成代码", {8, 60, 748, 273}},
           // Never moved: designed places.
           {"树型框1", {492, 55, 180, 56}},
           {"选择框_全局", {334, 11, 48, 24}},
           {"按钮_添加", {348, 30, 80, 20}}},
          "at start");

    find<QAbstractButton>("按钮_规则")->click();
    check({{"树型框1", {5, 5, 180, 469}},
           {"按钮_规则", {191, 5, 64, 32}},
           {"按钮_匹配", {255, 5, 64, 32}},
           {"按钮_替换", {319, 5, 64, 32}},
           {"按钮_生成", {383, 5, 64, 32}},
           {"按钮_教程", {447, 5, 64, 32}},
           {"编辑框_表达式", {191, 40, 579, 88}},
           {"高级选择夹_表达式匹配", {191, 135, 579, 339}},
           {"编辑框_源文本", {8, 60, 563, 273}},
           {"高级选择夹_待取", {6, 135, 764, 339}},
           // The option check boxes move with the row, clear of the buttons.
           {"选择框_全局", {519, 11, 48, 24}},
           {"选择框_区分大小写", {575, 12, 88, 24}},
           {"选择框_多行模式", {663, 12, 88, 24}}},
          "with the tree");
    // No control of the tool row lies over another, and the row fits on its page.
    const std::vector<const char*> row = {"按钮_规则",         "按钮_匹配",      "按钮_替换",
                                          "按钮_生成",         "按钮_教程",      "选择框_全局",
                                          "选择框_区分大小写", "选择框_多行模式"};
    for (std::size_t i = 0; i < row.size(); ++i) {
        const QRect a = find(row[i])->geometry();
        EXPECT_LE(a.right(), find("高级选择夹_主")->width()) << row[i];
        for (std::size_t j = i + 1; j < row.size(); ++j) {
            EXPECT_FALSE(a.intersects(find(row[j])->geometry())) << row[i] << " / " << row[j];
        }
    }

    // Hidden again: the row goes back, and the tree keeps its last place.
    find<QAbstractButton>("按钮_规则")->click();
    check({{"树型框1", {5, 5, 180, 469}},
           {"按钮_规则", {6, 5, 64, 32}},
           {"选择框_全局", {334, 11, 48, 24}},
           {"选择框_多行模式", {478, 12, 88, 24}},
           {"编辑框_表达式", {6, 40, 764, 88}},
           {"高级选择夹_表达式匹配", {6, 135, 764, 339}}},
          "tree hidden again");
}

struct SizeCase {
    int width, height;
    int expected_width, expected_height;
};

TEST_F(WindowLayoutTest, MinimumSizeIsEnforcedAfterTheFact) {
    MainWindow window(dir_);
    window.start();
    // 550 wide, or wider where the option captions (全局, 区分大小写, 多行模式) would be cut
    // even packed side by side: the face at hand decides.
    const OptionWidths needed{find("选择框_全局")->sizeHint().width(),
                              find("选择框_区分大小写")->sizeHint().width(),
                              find("选择框_多行模式")->sizeHint().width()};
    const int least = minimum_width(false, needed);
    EXPECT_GE(least, 550);
    EXPECT_LT(least, 600);
    const std::vector<SizeCase> cases = {
        {400, 400, least, 530},    // a drag below the minimum in both directions
        {least, 530, least, 530},  // exactly the minimum
        {500, 700, least, 700},           {900, 300, 900, 530},
        {least + 1, 531, least + 1, 531}, {800, 600, 800, 600},
    };
    for (const auto& c : cases) {
        window.窗口.set_outer_size(c.width, c.height);
        EXPECT_EQ(window.窗口.outer_width(), c.expected_width) << c.width << "x" << c.height;
        EXPECT_EQ(window.窗口.outer_height(), c.expected_height) << c.width << "x" << c.height;
    }

    window.窗口.set_outer_size(400, 400);
    check({{"高级选择夹_主", {4, 57, least - 24, 409}},
           {"超级列表框_待取文本", {8, 60, least - 52, 203}}},
          "after a drag to 400x400");
    // Showing the tree widens the window until 多行模式 fits whole on the page, and
    // keeps it that wide while the tree is shown.
    find<QAbstractButton>("按钮_规则")->click();
    EXPECT_EQ(window.窗口.outer_width(), kMinimumWidthWithTree);
    EXPECT_EQ(window.窗口.outer_height(), 530);
    const auto multiline = geometry("选择框_多行模式");
    EXPECT_LE(multiline.left + multiline.width, geometry("高级选择夹_主").width);
    window.窗口.set_outer_size(400, 400);
    EXPECT_EQ(window.窗口.outer_width(), kMinimumWidthWithTree);
    find<QAbstractButton>("按钮_规则")->click();
    window.窗口.set_outer_size(400, 400);
    EXPECT_EQ(window.窗口.outer_width(), least);
}

// The status bar and each of its framed parts lie whole inside the window's client area,
// on its bottom edge and below the pages, at every size.
TEST_F(WindowLayoutTest, StatusBarLiesInsideTheClientArea) {
    MainWindow window(dir_);
    window.start();
    window.状态条1.set_part_text(1, "gjpqy|");  // glyphs that reach below the line
    const std::vector<std::pair<int, int>> sizes = {
        {800, 600}, {550, 530}, {1024, 700}, {551, 531}, {400, 400}};
    for (const auto& [width, height] : sizes) {
        window.窗口.set_outer_size(width, height);
        QCoreApplication::processEvents();
        const std::string when = std::to_string(width) + "x" + std::to_string(height);
        const QRect client(0, 0, window.窗口.client_width(), window.窗口.client_height());
        const QRect bar = find("状态条1")->geometry();
        EXPECT_TRUE(client.contains(bar)) << when;
        EXPECT_EQ(bar.bottom(), client.bottom()) << when;
        EXPECT_EQ(bar.width(), client.width()) << when;
        EXPECT_EQ(bar.height(), 20) << when;
        EXPECT_LE(find("高级选择夹_主")->geometry().bottom(), bar.top()) << when;
        for (const char* part : {"状态条1_part0", "状态条1_part1"}) {
            const QWidget* label = find(part);
            ASSERT_NE(label, nullptr) << part;
            EXPECT_TRUE(QRect(QPoint(0, 0), bar.size()).contains(label->geometry()))
                << part << " at " << when;
            EXPECT_GE(label->contentsRect().height(), label->fontMetrics().height())
                << part << " at " << when;
        }
    }
}

}  // namespace
}  // namespace xlt::app
