// The match run off the GUI thread: the window answers while it goes on, shows that it
// is busy, and a run that is cancelled or runs out of time ends as a failed run that
// says why. The texts are on disk before a run starts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <string>

#include "app/main_window.h"
#include "app/state_files.h"
#include "gui_support.h"
#include "ui/background.h"

namespace xlt::test {
namespace {

using Clock = std::chrono::steady_clock;
using test::G;

// A pattern that backtracks over the page without end, a little at every position,
// and the page (about 1 MB).
const char* kHostile = "\\ [\\S\\s]*?[a-z]e\\>(.*?)\\</[\\S\\s]*?[a-z]e\\>(.*?)$";
Text list_page(int rows) {
    Text page;
    for (int i = 0; i < rows; ++i) {
        page +=
            "<li>the compiler now supports <code>opt</code> in the <a href=\"x.html\">page</a>"
            "</li>\r\n";
    }
    return page;
}

class MatchRunWindowTest : public WindowTest {
protected:
    std::string status() { return U(w().状态条1.part_text(1)); }
    // The part right of the message: why a run failed.
    std::string reason() { return U(w().状态条1.part_text(2)); }
    bool reason_shown() { return find<QLabel>("状态条1_part2")->isVisible(); }
    void click_match() { find<QAbstractButton>("按钮_匹配")->click(); }
    double seconds_to_end() {
        const auto t0 = Clock::now();
        w().wait_for_match();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

TEST_F(MatchRunWindowTest, BusyWhileRunningAndEscCancels) {
    w().编辑框_表达式.set_text(kHostile);
    w().编辑框_源文本.set_text(list_page(12000));
    const auto t0 = Clock::now();
    click_match();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.5);  // returned
    EXPECT_TRUE(w().match_running());
    spin(600);
    EXPECT_TRUE(w().match_running());
    EXPECT_EQ(status().rfind("正在匹配… ", 0), 0u) << status();
    EXPECT_TRUE(ui::busy_cursor_shown());

    QTest::keyClick(find<QWidget>("编辑框_表达式"), Qt::Key_Escape);
    EXPECT_LT(seconds_to_end(), 0.5);
    EXPECT_EQ(status(), "匹配失败");
    EXPECT_EQ(reason(), "已取消");
    EXPECT_EQ(U(w().超级列表框_匹配结果.empty_text()), "已取消");
    EXPECT_EQ(U(w().状态条1.part_tool_tip(1)), "已取消");
    EXPECT_EQ(w().超级列表框_匹配结果.row_count(), 0);
    EXPECT_EQ(w().超级列表框_匹配结果.column_count(), 2);
    EXPECT_FALSE(ui::busy_cursor_shown());
}

TEST_F(MatchRunWindowTest, ClickingMatchAgainCancels) {
    w().编辑框_表达式.set_text(kHostile);
    w().编辑框_源文本.set_text(list_page(12000));
    click_match();
    spin(100);
    click_match();
    EXPECT_LT(seconds_to_end(), 0.5);
    EXPECT_EQ(status(), "匹配失败");
    EXPECT_EQ(U(w().超级列表框_匹配结果.empty_text()), "已取消");

    // The next run starts clean and succeeds.
    w().编辑框_表达式.set_text("<li>");
    click_match();
    w().wait_for_match();
    EXPECT_EQ(status(), "匹配成功 - 匹配数量： 12000   子匹配数量： 0");
    EXPECT_EQ(w().超级列表框_匹配结果.empty_text(), "");
    EXPECT_EQ(w().状态条1.part_tool_tip(1), "");
}

TEST_F(MatchRunWindowTest, RunOutOfTimeFailsWithItsReason) {
    w().编辑框_表达式.set_text(kHostile);
    w().编辑框_源文本.set_text(list_page(12000));
    click_match();
    EXPECT_LT(seconds_to_end(), 5.5);
    EXPECT_EQ(status(), "匹配失败");
    EXPECT_EQ(reason(), "匹配超时");
    EXPECT_EQ(U(w().超级列表框_匹配结果.empty_text()), "匹配超时：表达式在此文本上回溯过多");
    EXPECT_EQ(w().超级列表框_匹配结果.row_count(), 0);
}

TEST_F(MatchRunWindowTest, InvalidExpressionStaysSilent) {
    w().编辑框_表达式.set_text("(");
    click_match();
    w().wait_for_match();
    EXPECT_EQ(status(), "匹配失败");
    EXPECT_EQ(reason(), "表达式有误");
    EXPECT_EQ(w().超级列表框_匹配结果.empty_text(), "");
}

TEST_F(MatchRunWindowTest, FailedRunSaysWhyBesideItsMessage) {
    struct Case {
        const char* expression;
        const char* source;
        const char* status;
        const char* reason;  // "" for none, and then the part is hidden
    };
    const Case cases[] = {
        {"(abc", "abc", "匹配失败", "表达式有误"},
        {"zzz", "abc", "匹配失败", "未找到匹配"},
        {"a", "", "匹配失败", "未找到匹配"},
        {"b", "abc", "匹配成功 - 匹配数量： 1   子匹配数量： 0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        w().编辑框_表达式.set_text(c.expression);
        w().编辑框_源文本.set_text(c.source);
        click_match();
        w().wait_for_match();
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(reason(), c.reason);
        EXPECT_EQ(reason_shown(), *c.reason != '\0');
        if (*c.reason != '\0') {
            // Right of the message, in the bar.
            EXPECT_GT(find<QLabel>("状态条1_part2")->x(), find<QLabel>("状态条1_part1")->x());
        }
    }
    // The reason belongs to "匹配失败": the next message takes it away.
    w().编辑框_表达式.set_text("zzz");
    click_match();
    w().wait_for_match();
    ASSERT_EQ(reason(), "未找到匹配");
    find<QAbstractButton>("按钮10")->click();  // 复制, of no code: its own message
    EXPECT_NE(status(), "匹配失败");
    EXPECT_EQ(reason(), "");
    EXPECT_FALSE(reason_shown());
}

TEST_F(MatchRunWindowTest, TextsAreSavedBeforeTheRun) {
    w().编辑框_表达式.set_text("a(b)");
    w().编辑框_源文本.set_text("xaby");
    w().编辑框_待生成文本.set_text(G("样本"));
    const int row = w().超级列表框_待取文本.append_row();
    w().超级列表框_待取文本.set_cell(row, 0, "ab");
    w().超级列表框_待取文本.set_cell(row, 1, G("整数型"));
    click_match();
    w().wait_for_saving();
    const app::SavedState saved = app::read_state(dir_);  // before the run has ended
    EXPECT_EQ(saved.expression, "a(b)");
    EXPECT_EQ(saved.source, "xaby");
    EXPECT_EQ(saved.sample, G("样本"));
    ASSERT_EQ(saved.targets.size(), 1u);
    EXPECT_EQ(saved.targets[0].text, "ab");
    w().wait_for_match();
    EXPECT_EQ(status(), "匹配成功 - 匹配数量： 1   子匹配数量： 1");
}

}  // namespace
}  // namespace xlt::test
