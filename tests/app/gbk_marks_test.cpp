// Characters GBK lacks, which the program reads as "?": marked in the expression and the
// source, said by the hover, and counted after a load.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_indexes.h"
#include "gui_support.h"
#include "sys/file_dialog.h"

namespace xlt::test {
namespace {

using Mark = ui::GbkMarks::Mark;

// The tooltip shown when the mouse rests on character `position` of the document.
std::string hover(QPlainTextEdit* edit, int position) {
    QTextCursor cursor(edit->document());
    cursor.setPosition(position);
    const QRect left = edit->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = edit->cursorRect(cursor);
    const QPoint at((left.x() + (right.y() == left.y() ? right.x() : left.x() + 4)) / 2 + 1,
                    left.center().y());
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, edit->viewport()->mapToGlobal(at));
    QApplication::sendEvent(edit->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

// Pasted, as a user brings such characters in.
void paste(QPlainTextEdit* edit, const char* utf8) {
    edit->clear();
    edit->insertPlainText(q(utf8));
}

class GbkMarksTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        w().handle_tool_bar_click(app::kMatchPageButton);
    }
    QPlainTextEdit* expression() { return find<QPlainTextEdit>("编辑框_表达式"); }
    QPlainTextEdit* source() { return find<QPlainTextEdit>("编辑框_源文本"); }
    std::string status() { return U(w().状态条1.part_text(app::kMessagePart)); }
};

TEST_F(GbkMarksTest, TypedCharactersAreMarkedWhereTheyBecomeQuestionMarks) {
    struct Case {
        const char* typed;
        std::string text;  // what the program reads (UTF-8)
        std::vector<Mark> marks;
    };
    const Case cases[] = {
        {"价格\\d+", "价格\\d+", {}},
        {"价格¥\\d+", "价格?\\d+", {{2, U'¥', false}}},
        {"₩(\\d+)", "?(\\d+)", {{0, U'₩', false}}},
        {"a😀b𠮷c", "a?b?c", {{1, U'😀', false}, {4, U'𠮷', false}}},
        {"x\n¥", "x\r\n?", {{2, U'¥', false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        paste(expression(), c.typed);
        EXPECT_EQ(U(w().编辑框_表达式.text()), c.text);  // the "?" stays
        EXPECT_EQ(w().expression_lacking().marked(), c.marks);
        paste(source(), c.typed);
        EXPECT_EQ(w().source_lacking().marked(), c.marks);
    }
}

TEST_F(GbkMarksTest, MarkCoversItsCharacterAloneWhileTypingGoesOn) {
    paste(expression(), "价格¥");
    expression()->moveCursor(QTextCursor::End);
    QTest::keyClicks(expression(), "\\d+");
    EXPECT_EQ(U(w().编辑框_表达式.text()), "价格?\\d+");
    int marked = 0;
    for (const QTextEdit::ExtraSelection& s : expression()->extraSelections()) {
        EXPECT_EQ(s.cursor.selectionStart(), 2);
        EXPECT_EQ(s.cursor.selectionEnd(), 3);
        ++marked;
    }
    EXPECT_EQ(marked, 1);
}

TEST_F(GbkMarksTest, HoverSaysWhatTheCharacterBecomesBeforeWhatItMeans) {
    paste(expression(), "价格¥\\d+");
    const std::string tip = hover(expression(), 2);
    EXPECT_EQ(tip.rfind("「¥」不在 GBK 字符集中，程序中会变成 ?\n", 0), 0u) << tip;
    EXPECT_NE(tip.find("?"), std::string::npos);
    EXPECT_GT(tip.size(), std::string("「¥」不在 GBK 字符集中，程序中会变成 ?\n").size()) << tip;
    // Other characters keep their plain explanation.
    EXPECT_EQ(w().expression_lacking().note_at(3), "");
    EXPECT_EQ(hover(expression(), 3).find("GBK"), std::string::npos);

    paste(source(), "付款 ₩200");
    EXPECT_EQ(hover(source(), 3), "「₩」不在 GBK 字符集中，程序中会变成 ?");
    EXPECT_EQ(w().source_lacking().note_at(0), "");  // 付: nothing to say
}

TEST_F(GbkMarksTest, LoadedFileSaysHowManyWereReplacedAndMarksThem) {
    const auto file = dir_ / "page.txt";
    std::ofstream(file, std::ios::binary) << "价格：¥100\r\n韩元₩200 表情😀\r\n真的?";
    auto previous = sys::file_dialog::set_handler([&](const sys::file_dialog::Options&) {
        sys::file_dialog::Answer a;
        a.paths = {file.string()};
        return a;
    });
    find<QAbstractButton>("按钮7")->click();
    w().wait_for_tasks();
    sys::file_dialog::set_handler(previous);
    EXPECT_EQ(status(), "读取文件成功：24 个字符，其中 3 个不在 GBK 中，已换成 ?");
    EXPECT_EQ(U(w().编辑框_源文本.text()), "价格：?100\r\n韩元?200 表情?\r\n真的?");
    const std::vector<Mark> marks = {{3, U'¥', true}, {10, U'₩', true}, {17, U'😀', true}};
    EXPECT_EQ(w().source_lacking().marked(), marks);
    EXPECT_EQ(hover(source(), 10), "「₩」不在 GBK 字符集中，已换成 ?");
    EXPECT_EQ(w().source_lacking().note_at(21), "");  // a question mark of the file itself

    // An edit before them moves the marks along; an edit of one takes its mark away.
    QTextCursor cursor(source()->document());
    cursor.insertText(QStringLiteral("ab"));
    cursor.setPosition(12);
    cursor.deleteChar();
    const std::vector<Mark> moved = {{5, U'¥', true}, {18, U'😀', true}};
    EXPECT_EQ(w().source_lacking().marked(), moved);

    // A file all in GBK says nothing more.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << G("中文");
    previous = sys::file_dialog::set_handler([&](const sys::file_dialog::Options&) {
        sys::file_dialog::Answer a;
        a.paths = {file.string()};
        return a;
    });
    find<QAbstractButton>("按钮7")->click();
    w().wait_for_tasks();
    sys::file_dialog::set_handler(previous);
    EXPECT_EQ(status(), "读取文件成功：2 个字符");
    EXPECT_TRUE(w().source_lacking().marked().empty());
}

}  // namespace
}  // namespace xlt::test
