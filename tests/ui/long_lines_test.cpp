// Multi-line boxes with lines long enough to be held in pieces, and the text a box gives
// after every kind of change, on real widgets (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/test_application.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/error_marker.h"
#include "ui/line_pieces.h"

namespace xlt::ui {
namespace {

class LongLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensure_application();
        // The window is sizeable and larger than the 500 by 300 box, so the whole box is laid out
        // inside it; showing it makes the widgets real, so key clicks and focus behave as they do
        // on screen.
        window_ = std::make_unique<Window>("W", "w", 600, 400, Window::Frame::sizeable);
        box_ = std::make_unique<EditBox>(*window_, "e", Rect{0, 0, 500, 300},
                                         EditBox::Kind::multi_line);
        window_->show();
    }
    void TearDown() override {
        // The box is released before the window it was built on, the reverse of the order they
        // were made.
        box_.reset();
        window_.reset();
    }
    // This cast holds only because SetUp makes the box multi_line, whose widget these tests treat
    // as a QPlainTextEdit.
    QPlainTextEdit* edit() { return static_cast<QPlainTextEdit*>(box_->widget()); }
    // The cursor at document position `position`.
    void put_cursor(int position, int anchor = -1) {
        // With no anchor, the cursor is set once and selects nothing; with one, the anchor is set
        // first and the cursor then moves to `position` keeping it, so the selection runs from
        // `anchor` to `position` in either direction.
        QTextCursor cursor(edit()->document());
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0) {
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        }
        edit()->setTextCursor(cursor);
        // Focus is needed so the key clicks that follow reach this widget.
        edit()->setFocus();
    }
    // The document position where piece `n` (from 0) of the first line starts.
    int piece_start(int n) { return edit()->document()->findBlockByNumber(n).position(); }

    std::unique_ptr<Window> window_;
    std::unique_ptr<EditBox> box_;
};

// A line of `n` characters that tells each place apart.
std::string line_of(std::size_t n) {
    std::string line;
    // Letters run from a to z and start again, so neighbouring characters always differ and any
    // shift of a substring shows in the comparison.
    for (std::size_t i = 0; line.size() < n; ++i) {
        line += static_cast<char>('a' + i % 26);
    }
    return line;
}

TEST_F(LongLinesTest, EditsAtThePiecesOfALineChangeTheLineOnly) {
    // Each piece is a block of the document, and each block boundary takes one document position
    // but no character of the text, so piece_start(1) is 1025 while the line character there is
    // 1024.
    const std::string line = line_of(5000);  // pieces start at 1024, 2048, ...
    // Builds the expected text: `line` with `remove` characters at `at` replaced by `insert`.
    const auto with = [&](std::size_t at, std::size_t remove, const std::string& insert) {
        std::string out = line;
        return out.replace(at, remove, insert);
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Backspace at a piece's start",
         [&] {
             put_cursor(piece_start(1));
             QTest::keyClick(edit(), Qt::Key_Backspace);
         },
         with(1023, 1, "")},
        {"Delete at a piece's end",
         [&] {
             // One before piece_start(1) is the end of piece 0, so Delete there must remove line
             // character 1024, not the break.
             put_cursor(piece_start(1) - 1);
             QTest::keyClick(edit(), Qt::Key_Delete);
         },
         with(1024, 1, "")},
        {"Enter at a piece's start",
         [&] {
             put_cursor(piece_start(1));
             QTest::keyClick(edit(), Qt::Key_Return);
         },
         with(1024, 0, "\r\n")},
        {"Enter inside a piece",
         [&] {
             // Document 1025 + 476 is line character 1024 + 476 = 1500.
             put_cursor(piece_start(1) + 476);
             QTest::keyClick(edit(), Qt::Key_Return);
         },
         with(1500, 0, "\r\n")},
        {"Enter, then undo",
         [&] {
             put_cursor(piece_start(2) + 10);
             QTest::keyClick(edit(), Qt::Key_Return);
             edit()->undo();
         },
         line},
        {"typing at a piece's start",
         [&] {
             put_cursor(piece_start(3));
             // Piece 3 starts at line character 3072, so "XY" lands there.
             QTest::keyClicks(edit(), "XY");
         },
         with(3072, 0, "XY")},
        {"a selection across a piece cut and pasted back elsewhere",
         [&] {
             // Document places: 50 before the break and 50 after it are 99 characters.
             put_cursor(piece_start(1) + 50, piece_start(1) - 50);
             // The selection runs from document 975 to 1075: 100 positions, one of them the break,
             // so line characters 975 to 1073 are cut and the rest closes up at 975.
             edit()->cut();
             put_cursor(0);
             edit()->paste();
         },
         line.substr(975, 99) + line.substr(0, 975) + line.substr(1074)},
        {"a pasted text of several lines",
         [&] {
             // Bare "\n" breaks in the pasted text come back as "\r\n" in the box's text, like the
             // Enter cases above.
             QApplication::clipboard()->setText("1\r\n2\n\n3");
             put_cursor(piece_start(1) + 1);
             // Document 1026 is line character 1025.
             edit()->paste();
         },
         with(1025, 0, "1\r\n2\r\n\r\n3")},
        {"a pasted long line",
         [&] {
             // A 6000-character line, longer than a piece, is pasted whole at the start of piece 4
             // (line character 4096).
             QApplication::clipboard()->setText(QString::fromStdString(line_of(6000)));
             put_cursor(piece_start(4));
             edit()->paste();
         },
         with(4096, 0, line_of(6000))},
    };
    for (const Case& c : cases) {
        // Each case starts from the unchanged line, and the block count checks it is again held as
        // five pieces before acting.
        box_->set_text(line);
        ASSERT_EQ(edit()->document()->blockCount(), 5) << c.what;
        c.act();
        EXPECT_EQ(box_->text(), c.expected) << c.what;
    }
}

TEST_F(LongLinesTest, CopyAndSelectionCountTheLineNotItsPieces) {
    const std::string line = line_of(5000);
    box_->set_text("x\r\n" + line);
    // Characters 1000 to 1100 of the long line: across its first break between pieces.
    select_characters(*box_, 3 + 1000, 3 + 1100);
    // Positions given to select_characters count "x\r\n" as 3 characters, and the copied 100
    // characters hold no break where the pieces meet.
    edit()->copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), line.substr(1000, 100));
    // The whole text copied keeps its one line break.
    edit()->selectAll();
    edit()->copy();
    // The clipboard gets "\n" for the real line break and nothing between pieces.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "x\n" + line);
}

TEST_F(LongLinesTest, TheTextFollowsEveryChange) {
    struct Case {
        EditBox::Kind kind;
        const char* what;
        std::function<void(EditBox&)> act;
        std::string expected;
    };
    const auto type = [](const char* keys) {
        // Focus comes first so the typed keys go into this box.
        return [keys](EditBox& box) {
            box.widget()->setFocus();
            QTest::keyClicks(box.widget(), keys);
        };
    };
    const std::vector<Case> cases = {
        {EditBox::Kind::multi_line, "typed", type("ab"), "start ab"},
        {EditBox::Kind::multi_line, "typed, then undone",
         [&](EditBox& box) {
             type("ab")(box);
             static_cast<QPlainTextEdit*>(box.widget())->undo();
         },
         "start "},
        {EditBox::Kind::multi_line, "replaced undoably",
         [](EditBox& box) { box.replace_text_undoably("new"); }, "new"},
        {EditBox::Kind::multi_line, "prepared elsewhere",
         [](EditBox& box) {
             std::unique_ptr<PreparedText> prepared;
             // The PreparedText is built on another thread, joined, then moved into the box on
             // this one.
             std::thread([&] { prepared = std::make_unique<PreparedText>("p\nq"); }).join();
             box.set_text(std::move(*prepared));
         },
         "p\r\nq"},
        {EditBox::Kind::multi_line, "a long line prepared elsewhere",
         [](EditBox& box) {
             std::unique_ptr<PreparedText> prepared;
             std::thread([&] {
                 prepared = std::make_unique<PreparedText>(std::string(10000, 'L') + "\nq");
             }).join();
             box.set_text(std::move(*prepared));
         },
         std::string(10000, 'L') + "\r\nq"},
        {EditBox::Kind::multi_line_no_scroll, "typed", type("ab"), "start ab"},
        {EditBox::Kind::multi_line_centred, "typed", type("ab"), "start ab"},
        {EditBox::Kind::single_line, "typed", type("ab"), "start ab"},
        {EditBox::Kind::single_line, "replaced undoably",
         [](EditBox& box) { box.replace_text_undoably("new"); }, "new"},
    };
    for (const Case& c : cases) {
        // Each kind gets its own box starting with "start ", so the cases do not affect each
        // other.
        EditBox box(*window_, "b", {0, 0, 300, 100}, c.kind, "start ");
        box.widget()->show();
        int changes = 0;
        box.on_change = [&] { ++changes; };
        // The text is read once before acting, so a value kept from this read must not come back
        // after the change.
        ASSERT_EQ(box.text(), "start ") << c.what;  // read once before the change
        if (auto* plain = qobject_cast<QPlainTextEdit*>(box.widget())) {
            // The cursor goes to the end so typed keys append after "start "; widgets of other
            // classes are left as they are.
            plain->moveCursor(QTextCursor::End);
        } else if (auto* rich = qobject_cast<QTextEdit*>(box.widget())) {
            rich->moveCursor(QTextCursor::End);
        }
        c.act(box);
        EXPECT_EQ(box.text(), c.expected) << static_cast<int>(c.kind) << " " << c.what;
        // Every kind of change, including undo and text set from another thread, must call
        // on_change at least once.
        EXPECT_GT(changes, 0) << static_cast<int>(c.kind) << " " << c.what;
    }
}

}  // namespace
}  // namespace xlt::ui
