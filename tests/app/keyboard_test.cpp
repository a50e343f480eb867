// The keyboard: Tab leaves the boxes that hold one value (Ctrl+Tab types a tab there),
// Enter in 待取文本 adds the target, and 匹配 and 生成 have keys of their own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <string>

#include "app/main_window.h"
#include "app/window_indexes.h"
#include "gui_support.h"

namespace xlt::test {
namespace {

// A key clicks its button as the mouse would, the button shown pressed for a moment
// first.
constexpr int kClickShown = 300;

class KeyboardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        QWidget* window = w().窗口.widget();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void show_page(int page) { w().handle_tool_bar_click(page); }
};

TEST_F(KeyboardTest, TabMovesOnFromTheOneValueBoxesAndCtrlTabTypesATab) {
    struct Case {
        const char* box;
        int page;
    };
    const Case cases[] = {{"编辑框_表达式", app::kMatchPage},
                          {"编辑框_待取文本", app::kGeneratePage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        show_page(c.page);
        QWidget* box = find(c.box);
        ASSERT_NE(box, nullptr);
        app::MainWindow& window = w();
        ui::EditBox& edit =
            std::string(c.box) == "编辑框_表达式" ? window.编辑框_表达式 : window.编辑框_待取文本;
        edit.set_text("ab");
        box->setFocus();
        ASSERT_TRUE(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(edit.text(), "ab");
        EXPECT_FALSE(box->hasFocus());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(edit.text(), "ab");
        EXPECT_FALSE(box->hasFocus());

        box->setFocus();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
            plain->moveCursor(QTextCursor::End);
        } else {
            qobject_cast<QLineEdit*>(box)->end(false);
        }
        QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(edit.text(), "ab\t");
        EXPECT_TRUE(box->hasFocus());
    }
}

TEST_F(KeyboardTest, OtherBoxesStillTakeTabs) {
    show_page(app::kGeneratePage);
    auto* sample = find<QPlainTextEdit>("编辑框_待生成文本");
    sample->setFocus();
    QTest::keyClick(sample, Qt::Key_Tab);
    EXPECT_EQ(w().编辑框_待生成文本.text(), "\t");
    EXPECT_TRUE(sample->hasFocus());
}

TEST_F(KeyboardTest, EnterInTargetBoxAdds) {
    show_page(app::kGeneratePage);
    auto* target = find<QLineEdit>("编辑框_待取文本");
    target->setFocus();
    QTest::keyClicks(target, "128");
    QTest::keyClick(target, Qt::Key_Return);
    ASSERT_EQ(w().超级列表框_待取文本.row_count(), 1);
    EXPECT_EQ(w().超级列表框_待取文本.cell(0, 0), "128");
    EXPECT_EQ(U(w().超级列表框_待取文本.cell(0, 1)), "通常方式");
    // Enter on the keypad too; an empty box says so, as 添加 does.
    target->clear();
    QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w().超级列表框_待取文本.row_count(), 1);
    EXPECT_EQ(U(w().状态条1.part_text(app::kMessagePart)), "错误！待取文本不能为空");
}

TEST_F(KeyboardTest, KeysForMatchAndGenerateAreShownInTheirTips) {
    struct Case {
        const char* button;
        const char* tip;
    };
    const Case cases[] = {
        {"按钮_匹配", "匹配 (F5)"},
        {"按钮_生成表达式", "生成表达式 (Ctrl+G)"},
        {"按钮_生成", "生成代码 (Ctrl+G)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find(c.button)->toolTip(), q(c.tip)) << c.button;
    }
}

TEST_F(KeyboardTest, F5MatchesAndCtrlGGeneratesOnThePageShown) {
    // 匹配, from the expression box.
    show_page(app::kMatchPage);
    w().编辑框_表达式.set_text("b+");
    w().编辑框_源文本.set_text("abba");
    auto* expression = find("编辑框_表达式");
    expression->setFocus();
    QTest::keyClick(expression, Qt::Key_F5);
    spin(kClickShown);
    w().wait_for_match();
    EXPECT_EQ(U(w().状态条1.part_text(app::kMessagePart)),
              "匹配成功 - 匹配数量： 1   子匹配数量： 0");
    EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), app::kResultsPage);

    // 生成 on the match page writes the code, after its question.
    BoxRecorder boxes;
    boxes.reply.answer = ui::Answer::yes;
    QTest::keyClick(expression, Qt::Key_G, Qt::ControlModifier);
    spin(kClickShown);
    EXPECT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), app::kCodePage);
    EXPECT_FALSE(w().编辑框_生成代码.text().empty());

    // 生成 on the generation page makes an expression; F5 there does not run a match.
    show_page(app::kGeneratePage);
    w().编辑框_待生成文本.set_text("id=42;");
    const int row = w().超级列表框_待取文本.append_row();
    w().超级列表框_待取文本.set_cell(row, 0, "42");
    w().超级列表框_待取文本.set_cell(row, 1, G("整数型"));
    auto* sample = find("编辑框_待生成文本");
    sample->setFocus();
    QTest::keyClick(sample, Qt::Key_F5);
    spin(kClickShown);
    EXPECT_FALSE(w().match_running());
    EXPECT_EQ(w().高级选择夹_主.current_page(), app::kGeneratePage);
    QTest::keyClick(sample, Qt::Key_G, Qt::ControlModifier);
    spin(kClickShown);
    w().wait_for_generation();
    EXPECT_EQ(w().高级选择夹_主.current_page(), app::kMatchPage);
    EXPECT_NE(w().编辑框_表达式.text(), "b+");
}

}  // namespace
}  // namespace xlt::test
