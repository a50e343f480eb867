// The marking of an invalid expression in 编辑框_表达式, on the real widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gui_support.h"

namespace xlt::app {
namespace {

using test::find;
using test::q;
using test::utf8;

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
        w().编辑框_表达式.set_text(gbk(c.expression));
        run_match();
        EXPECT_EQ(utf8(w().状态条1.part_text(1)), "匹配失败") << c.expression;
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

}  // namespace
}  // namespace xlt::app
