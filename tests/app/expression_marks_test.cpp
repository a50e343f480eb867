// The marking of an invalid expression in 编辑框_表达式, on the real widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gui_support.h"

namespace xlt::app {
namespace {

using test::G;

using test::find;
using test::q;
using test::U;

struct Mark {
    int position = -1;  // of the underlined character in the document; -1 when none
    int length = 0;
    bool red_wave = false;
    std::string tooltip;
};

class ExpressionMarksTest : public test::WindowTest {
protected:
    QPlainTextEdit* box() { return find<QPlainTextEdit>("编辑框_表达式"); }

    Mark mark() {
        Mark m;
        const auto selections = box()->extraSelections();
        if (!selections.isEmpty()) {
            const QTextEdit::ExtraSelection& s = selections.front();
            m.position = s.cursor.selectionStart();
            m.length = s.cursor.selectionEnd() - s.cursor.selectionStart();
            m.red_wave = s.format.underlineStyle() == QTextCharFormat::WaveUnderline &&
                         s.format.underlineColor() == QColor(Qt::red);
        }
        m.tooltip = box()->toolTip().toStdString();
        return m;
    }

    // Runs the message loop until `done` holds (bounded).
    static bool wait_until(const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            QTest::qWait(10);
        }
        return done();
    }

    void run_match() {
        w().状态条1.set_part_text(1, "");
        find<QAbstractButton>("按钮_匹配")->click();
        wait_until([&] { return !w().状态条1.part_text(1).empty(); });
    }
};

TEST_F(ExpressionMarksTest, FailedRunMarksTheCharacterAtFault) {
    struct Case {
        std::string expression;
        int position;  // in the document (a line break is one character there)
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"((\d+)", 0, "缺少右括号 )"},
        {R"(a{2,1})", 1, "量词 {2,1} 的范围颠倒"},
        {R"((?<=a)b)", 0, "不支持后行断言 (?<=…)"},
        {R"(+a)", 0, "数量词前没有可重复的内容"},
        {R"(中[z-a])", 2, "字符类 [z-a] 的范围颠倒"},
        {R"(#引号(x)", 3, "缺少右括号 )"},
        {"a\r\nb\r\n(c", 4, "缺少右括号 )"},
        {R"(ab\)", 2, "表达式末尾的 \\ 后面缺少字符"},
    };
    w().编辑框_源文本.set_text("abc");
    for (const Case& c : cases) {
        w().编辑框_表达式.set_text(G(c.expression));
        run_match();
        EXPECT_EQ(U(w().状态条1.part_text(1)), "匹配失败") << c.expression;
        const Mark m = mark();
        EXPECT_EQ(m.position, c.position) << c.expression;
        EXPECT_EQ(m.length, 1) << c.expression;
        EXPECT_TRUE(m.red_wave) << c.expression;
        EXPECT_EQ(m.tooltip, c.message) << c.expression;
    }
    // A valid expression clears the mark, whether or not it matches.
    for (const char* valid : {"x", "b"}) {
        w().编辑框_表达式.set_text(valid);
        run_match();
        EXPECT_EQ(mark().position, -1) << valid;
        EXPECT_EQ(mark().tooltip, "") << valid;
    }
}

TEST_F(ExpressionMarksTest, TypingMarksAfterAPauseWithoutRunningAMatch) {
    w().状态条1.set_part_text(1, "");
    box()->setFocus();
    QTest::keyClicks(box(), "ab(c");
    EXPECT_EQ(mark().position, -1);  // not while typing
    ASSERT_TRUE(wait_until([&] { return mark().position != -1; }));
    EXPECT_EQ(mark().position, 2);
    EXPECT_EQ(mark().tooltip, "缺少右括号 )");
    EXPECT_TRUE(w().状态条1.part_text(1).empty());  // no run
    EXPECT_EQ(w().超级列表框_匹配结果.row_count(), 0);

    QTest::keyClicks(box(), ")");
    ASSERT_TRUE(wait_until([&] { return mark().position == -1; }));
    EXPECT_EQ(mark().tooltip, "");
}

// The tooltip shown when the mouse rests on character `position` of the document.
std::string hover(QPlainTextEdit* edit, int position) {
    QTextCursor cursor(edit->document());
    cursor.setPosition(position);
    const QRect left = edit->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = edit->cursorRect(cursor);
    // The middle of the character, on its line.
    const QPoint at((left.x() + (right.y() == left.y() ? right.x() : left.x() + 4)) / 2 + 1,
                    left.center().y());
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, edit->viewport()->mapToGlobal(at));
    QApplication::sendEvent(edit->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

TEST_F(ExpressionMarksTest, HoverExplainsTheConstructUnderTheMouse) {
    struct Case {
        std::string expression;
        int position;  // in the document
        bool multiline;
        std::string tip;
    };
    const std::vector<Case> cases = {
        {R"(\d+)", 1, false, "\\d+ ：一个或多个数字（0-9）"},
        {R"(a[\S\s]*?b)", 3, false, "[\\S\\s]*? ：任意字符（含换行），尽量少"},
        {R"((a)(\d))", 3, false, "(…) ：第 2 个子匹配"},
        {R"((a)(\d))", 5, false, "\\d ：数字（0-9）"},
        {R"(\<a)", 0, false, "\\< ：字符 <（在此写法中不是单词边界）"},
        {"a$", 1, false, "$ ：文本末尾（多行模式下也匹配每行末尾）"},
        {"a$", 1, true, "$ ：每行末尾（多行模式）"},
        {"中文|x", 2, false, "| ：或者（左右两边任选其一）"},
        {"a\r\nb+", 2, false, "b+ ：一个或多个字符 b（不区分大小写）"},
        {"#引号x", 1, false, "#引号 ：字符 \""},
    };
    for (const Case& c : cases) {
        w().选择框_多行模式.set_ticked(c.multiline);
        w().编辑框_表达式.set_text(G(c.expression));
        EXPECT_EQ(hover(box(), c.position), c.tip) << c.expression;
    }
    // An invalid expression shows its error, not an explanation.
    w().编辑框_表达式.set_text("(\\d+");
    ASSERT_TRUE(wait_until([&] { return mark().position == 0; }));
    const std::string tip = hover(box(), 1);
    EXPECT_TRUE(tip.empty() || tip == "缺少右括号 )") << tip;
}

}  // namespace
}  // namespace xlt::app
