// The toolkit layer on real widgets (offscreen).
#include "ui/controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/gbk.h"
#include "support/test_application.h"
#include "sys/file_dialog.h"
#include "text/codepage.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/file_dialogs.h"

namespace xlt::ui {

// GoogleTest finds PrintTo through argument-dependent lookup in the type's own namespace, so a
// failed comparison of two Rect values prints as (left, top, width, height) rather than as raw
// bytes. This is why it sits in xlt::ui and not in the anonymous namespace.
void PrintTo(const Rect& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << ")";
}

namespace {

using xlt::test::G;

// Returns piece written times over, back to back. For example, repeat("ab", 3) gives "ababab".
// Callers pass counts as large as 70000 and 300000.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    // Reserving the whole length first lets the loop append without the string growing again and
    // again.
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Each test gets a fresh 600 by 400 sizeable window. TearDown destroys it, so no widget state
// carries from one test to the next.
class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before any widget is made, so this runs before the
        // window is created.
        test::ensure_application();
        window_ = std::make_unique<Window>("W", "w", 600, 400, Window::Frame::sizeable);
    }
    void TearDown() override { window_.reset(); }
    std::unique_ptr<Window> window_;
};

// One row of the table below. It holds the box kind, the text handed to the box and the text the
// box must give back.
struct EditCase {
    EditBox::Kind kind;
    std::string in, out;
};

TEST_F(ToolkitTest, EditBoxesTakeAndGiveCrLf) {
    const std::string chinese = G("中文：ＡＢ");
    std::string long_chinese;
    // The loop appends whole copies until the text is at least 20000 bytes. That is long enough
    // that the Chinese is held in several pieces, and no character is split by the loop itself.
    while (long_chinese.size() < 20000) {
        long_chinese += chinese;
    }
    // Most inputs come back unchanged. Only a lone LF, or a CR run such as CR CR LF, is rewritten
    // to a single CR LF. For example, "ab\r\r\n" repeated 70000 times returns as "ab\r\n" repeated
    // 70000 times.
    const std::vector<EditCase> cases = {
        {EditBox::Kind::multi_line, "a\r\nb", "a\r\nb"},
        {EditBox::Kind::multi_line, "a\nb\n", "a\r\nb\r\n"},  // a lone LF becomes CR LF
        {EditBox::Kind::multi_line, "\r\n\r\n", "\r\n\r\n"},
        {EditBox::Kind::multi_line, "\t" + chinese + "\r\n", "\t" + chinese + "\r\n"},
        {EditBox::Kind::multi_line, "", ""},
        // Lines long enough to be held in pieces come back whole.
        {EditBox::Kind::multi_line, std::string(10000, 'a'), std::string(10000, 'a')},
        {EditBox::Kind::multi_line,
         "x\r\n" + std::string(5000, 'b') + "\r\n\r\n" + std::string(4097, 'c'),
         "x\r\n" + std::string(5000, 'b') + "\r\n\r\n" + std::string(4097, 'c')},
        {EditBox::Kind::multi_line, std::string(3000, 'd') + "\n" + long_chinese,
         std::string(3000, 'd') + "\r\n" + long_chinese},
        // Longer than the slices a prepared text is filled in: CR runs, a long line and
        // Chinese across the cuts.
        {EditBox::Kind::multi_line,
         repeat("ab\r\r\n", 70000) + std::string(300000, 'x') + "\n" + long_chinese,
         repeat("ab\r\n", 70000) + std::string(300000, 'x') + "\r\n" + long_chinese},
        {EditBox::Kind::multi_line_no_scroll, "x\r\ny", "x\r\ny"},
        {EditBox::Kind::multi_line_centred, "x\r\n\r\ny\r\n", "x\r\n\r\ny\r\n"},
        {EditBox::Kind::single_line, chinese + " 1", chinese + " 1"},
    };
    for (const auto& c : cases) {
        // The text is given at construction. Then set_text is fed what came back, which must come
        // back the same, so the conversion is a fixed point.
        EditBox edit(*window_, "e", {0, 0, 100, 50}, c.kind, c.in);
        EXPECT_EQ(edit.text(), c.out) << c.in.substr(0, 20);
        edit.set_text(c.out);
        EXPECT_EQ(edit.text(), c.out) << "again: " << c.in;
        // Prepared on another thread, without the box's look and in it: the box takes
        // each document over, in its own font and wrapping.
        const auto* plain = qobject_cast<QPlainTextEdit*>(edit.widget());
        // The wrap mode is captured before a prepared document replaces the box's own, so the
        // takeover can be checked to keep it. A single-line box is not a QPlainTextEdit, so the
        // cast yields null and the document checks are skipped for it.
        const QTextOption::WrapMode wrap = plain != nullptr
                                               ? plain->document()->defaultTextOption().wrapMode()
                                               : QTextOption::NoWrap;
        // The text is prepared twice: once with an empty look and once with the box's own look. In
        // both cases the box must end up with its own font and wrap mode.
        for (const auto& look : {std::shared_ptr<const PreparedText::Look>(), edit.look()}) {
            std::unique_ptr<PreparedText> prepared;
            // The worker is joined at once, so prepared is set before it is read. The point is
            // only that a PreparedText can be built off the GUI thread.
            std::thread([&] { prepared = std::make_unique<PreparedText>(c.in, look); }).join();
            ASSERT_TRUE(prepared->complete());
            // The prepared text is moved in, so *prepared is not used again after this call.
            edit.set_text(std::move(*prepared));
            EXPECT_EQ(edit.text(), c.out) << "prepared: " << c.in.substr(0, 20);
            if (plain != nullptr) {
                EXPECT_EQ(plain->document()->defaultFont(), plain->font()) << c.in.substr(0, 20);
                EXPECT_EQ(plain->document()->defaultTextOption().wrapMode(), wrap);
            }
        }
        // The shared text is the one the box gives, and stays when the box changes.
        const std::shared_ptr<const Text> shared = edit.shared_text();
        EXPECT_EQ(shared.get(), &edit.text()) << "shared: " << c.in.substr(0, 20);
        edit.set_text("changed");
        EXPECT_EQ(*shared, c.out) << "shared: " << c.in.substr(0, 20);
        EXPECT_EQ(edit.text(), "changed");
    }
}

// A preparation whose job is asked to stop ends early, at any point, and a box given
// what it made keeps its text.
TEST_F(ToolkitTest, CancelledPreparationChangesNoBox) {
    // The box starts with "kept", which every cancelled preparation below must leave untouched.
    EditBox edit(*window_, "e", {0, 0, 100, 50}, EditBox::Kind::multi_line, "kept");
    // There are 300000 lines, so a full preparation takes far longer than any of the waits below.
    const std::string page = repeat(G("第一行\r\n"), 300000);
    const auto look = edit.look();
    // Cancelling after 0, 2 and 20 ms asks the job to stop at different points: before it starts,
    // early on, and partway through.
    for (const int after_ms : {0, 2, 20}) {
        sys::JobState job;
        std::unique_ptr<PreparedText> prepared;
        // The worker reads job, and this thread writes cancel_requested into it, while both are
        // running.
        std::thread worker([&] { prepared = std::make_unique<PreparedText>(page, look, &job); });
        std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
        job.cancel_requested = true;
        const auto asked = std::chrono::steady_clock::now();
        worker.join();
        // Stops within a slice, not at the end of a page this size.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << after_ms;
        EXPECT_FALSE(prepared->complete()) << after_ms;
        // An incomplete PreparedText handed to the box is not applied, so the text stays "kept".
        edit.set_text(std::move(*prepared));
        EXPECT_EQ(edit.text(), "kept") << after_ms;
    }
}

// A character that GBK cannot hold comes back from text() as '?'. A NUL ends the text, so "a\0b"
// gives "a".
TEST_F(ToolkitTest, WidgetTextOutsideGbkOrWithNulIsCutOrReplaced) {
    EditBox edit(*window_, "e", {0, 0, 100, 20}, EditBox::Kind::single_line);
    // The static_cast is valid only because a single_line box is built on a QLineEdit.
    auto* line = static_cast<QLineEdit*>(edit.widget());
    line->setText(
        QString::fromUtf8("a\xF0\x9F\x98\x80"
                          "b"));  // an emoji GBK lacks
    EXPECT_EQ(edit.text(), "a?b");
    // The explicit length of 3 carries the NUL into the QString. Without it, fromUtf8 would stop
    // at the NUL itself, and the box would never see one.
    line->setText(QString::fromUtf8("a\0b", 3));
    EXPECT_EQ(edit.text(), "a");
}

TEST_F(ToolkitTest, KeyDownReachesTheHandlerAndTheBox) {
    EditBox edit(*window_, "e", {0, 0, 100, 50}, EditBox::Kind::multi_line);
    std::vector<KeyPress> keys;
    edit.on_key_down = [&](const KeyPress& k) { keys.push_back(k); };
    auto* widget = edit.widget();
    // Ctrl+Shift+A is sent with no text, so it types nothing into the box. B carries the text "b"
    // and is typed.
    QKeyEvent ctrl_shift_a(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(widget, &ctrl_shift_a);
    QKeyEvent b(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(widget, &b);
    ASSERT_EQ(keys.size(), 2u);
    // KeyPress.key carries Qt's key code, which for letters is the upper-case ASCII value: 65 for
    // A and 66 for B.
    EXPECT_EQ(keys[0].key, 65);
    EXPECT_TRUE(keys[0].ctrl && keys[0].shift && !keys[0].alt);
    EXPECT_EQ(keys[1].key, 66);
    EXPECT_FALSE(keys[1].ctrl || keys[1].shift || keys[1].alt);
    // The handler saw B, and the box still inserted "b", so calling on_key_down does not swallow
    // the key.
    EXPECT_EQ(edit.text(), "b");  // not consumed
}

TEST_F(ToolkitTest, ControlsMoveKeepOmittedValuesAndNeverGoNegative) {
    Label label(*window_, "l", {10, 20, 30, 40}, "x");
    // Passing nullopt keeps the current value. Left 10 and size 30 by 40 stay, and only top
    // becomes 5.
    label.move(std::nullopt, 5);
    EXPECT_EQ(label.place(), (Rect{10, 5, 30, 40}));
    // Negative sizes are clamped: a width of -5 and a height of -1 become 0 by 0.
    label.move(1, 2, -5, -1);
    EXPECT_EQ(label.place(), (Rect{1, 2, 0, 0}));
}

TEST_F(ToolkitTest, TabPagesCoverTheControlAndKeepTheirControlsVisible) {
    // The last argument asks for visible tab headers. Compare the bare control below, which has no
    // QTabBar.
    TabControl tabs(*window_, "t", {10, 10, 300, 200}, {G("甲"), G("乙")}, true);
    Button on_second(tabs.page(1), "b", {8, 30, 50, 20}, "b");
    EXPECT_EQ(tabs.current_page(), 0);
    // Each page host fills the whole control from (0, 0), not just the area under the headers.
    // Controls on a page are therefore placed relative to the control itself.
    EXPECT_EQ(tabs.page(1).host()->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(on_second.place(), (Rect{8, 30, 50, 20}));
    // visible() reports the control's own shown flag. It is not hidden just because its page is
    // not the current one.
    EXPECT_TRUE(on_second.visible());  // its page is not current, but it is not hidden

    tabs.move(std::nullopt, std::nullopt, 400, 250);
    window_->show();
    QApplication::processEvents();
    // Resizing the control to 400 by 250 resizes the page hosts with it once events have been
    // processed.
    EXPECT_EQ(tabs.page(0).host()->geometry(), QRect(0, 0, 400, 250));

    // Changing the header through the QTabBar, as a user click would, updates current_page.
    tabs.widget()->findChild<QTabBar*>()->setCurrentIndex(1);  // the user picks a header
    EXPECT_EQ(tabs.current_page(), 1);
    EXPECT_TRUE(on_second.widget()->isVisible());
    tabs.set_current_page(0);
    // Switching back to page 0 hides page 1's host, so its button is no longer visible on screen.
    EXPECT_FALSE(on_second.widget()->isVisible());
    tabs.set_current_page(7);  // no such page: nothing changes
    EXPECT_EQ(tabs.current_page(), 0);

    TabControl bare(*window_, "u", {0, 0, 100, 100}, {"a", "b"}, false);
    EXPECT_EQ(bare.widget()->findChild<QTabBar*>(), nullptr);
}

TEST_F(ToolkitTest, ReportListRowsCellsAndColumns) {
    ReportList list(*window_, "r", {0, 0, 300, 200},
                    {{G("序号"), 50, Align::left}, {G("文本"), 100, Align::right}});
    auto* view = static_cast<QTreeView*>(list.widget());
    EXPECT_EQ(list.row_count(), 0);
    // append_row returns the index of the new row, counting from 0.
    EXPECT_EQ(list.append_row(), 0);
    EXPECT_EQ(list.append_row(), 1);
    EXPECT_TRUE(list.set_cell(0, 0, "1"));
    EXPECT_TRUE(list.set_cell(1, 1, G("中文")));
    // Rows 0 and 1 exist, so row 2, column 2 and row -1 are all out of range. set_cell returns
    // false for them and changes nothing.
    EXPECT_FALSE(list.set_cell(2, 0, "x"));  // no such row
    EXPECT_FALSE(list.set_cell(0, 2, "x"));  // no such column
    EXPECT_FALSE(list.set_cell(-1, 0, "x"));
    EXPECT_EQ(list.cell(1, 1), G("中文"));
    EXPECT_EQ(list.cell(1, 0), "");
    // Reading outside the table gives an empty text rather than failing.
    EXPECT_EQ(list.cell(5, 5), "");
    // The model holds the cell as a QString decoded from the list's text, and the header holds the
    // column title the same way.
    EXPECT_EQ(view->model()->data(view->model()->index(1, 1)).toString(), QString("中文"));
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), QString("文本"));
    EXPECT_EQ(list.column(1).width, 100);
    EXPECT_EQ(list.column(1).align, Align::right);

    // Replacing the columns keeps the cells of the columns that remain.
    list.set_columns({{"a", 70, Align::left}});
    // Cutting to one column keeps column 0's cells, so (0, 0) is still "1". Column 1 is gone, and
    // its section width becomes 70.
    EXPECT_EQ(list.column_count(), 1);
    EXPECT_EQ(list.cell(0, 0), "1");
    EXPECT_EQ(list.cell(1, 1), "");
    EXPECT_EQ(view->header()->sectionSize(0), 70);
    // An appended column starts empty. Cell (1, 1), which held text before the cut, now reads "".
    list.append_column({"b", 90, Align::left});
    EXPECT_EQ(list.column_count(), 2);
    EXPECT_EQ(view->header()->sectionSize(1), 90);
    EXPECT_EQ(list.cell(1, 1), "");
    EXPECT_TRUE(list.set_cell(1, 1, "new"));

    // Only rows 0 and 1 exist, so deleting row 2 fails.
    EXPECT_FALSE(list.delete_row(2));
    // Deleting row 0 moves row 1 up, so "new" is now at (0, 1).
    EXPECT_TRUE(list.delete_row(0));
    EXPECT_EQ(list.row_count(), 1);
    EXPECT_EQ(list.cell(0, 1), "new");
    list.delete_all_rows();
    EXPECT_EQ(list.row_count(), 0);
    EXPECT_EQ(view->model()->rowCount(), 0);
}

TEST_F(ToolkitTest, ReportListSelectionIsTheLowestSelectedRow) {
    ReportList list(*window_, "r", {0, 0, 300, 200}, {{"a", 50, Align::left}});
    for (int i = 0; i < 4; ++i) {
        list.append_row();
    }
    EXPECT_EQ(list.selected_row(), -1);
    auto* view = static_cast<QTreeView*>(list.widget());
    // Row 2 is selected first and row 1 second. selected_row still gives 1, the lowest selected
    // index, not the one selected last.
    view->selectionModel()->select(view->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(list.selected_row(), 1);
    // select_row replaces the selection rather than adding to it, and -1 clears it.
    list.select_row(3);
    EXPECT_EQ(list.selected_row(), 3);
    list.select_row(-1);
    EXPECT_EQ(list.selected_row(), -1);
}

TEST_F(ToolkitTest, ReportListUpdatesInBulk) {
    ReportList list(*window_, "r", {0, 0, 300, 200}, {{"a", 60, Align::left}});
    auto* view = static_cast<QTreeView*>(list.widget());
    list.begin_update();
    // Updates nest like a counter. Only the end_update matching the outer begin_update brings the
    // view up to date.
    list.begin_update();  // nested
    list.set_columns({{"n", 40, Align::left}});
    for (int i = 0; i < 1000; ++i) {
        const int row = list.append_row();
        list.set_cell(row, 0, std::to_string(i));
    }
    list.append_column({"m", 80, Align::left});
    list.set_cell(999, 1, "last");
    list.end_update();
    // After the inner end_update the outer batch is still open. row_count already reads 1000
    // because it comes from the list's own rows, not from the view.
    EXPECT_EQ(list.row_count(), 1000);  // the list itself is always up to date
    list.end_update();
    // The outer end_update shows everything done in the batch: 1000 rows, the cell in the appended
    // column, and widths 40 and 80.
    EXPECT_EQ(view->model()->rowCount(), 1000);
    EXPECT_EQ(view->model()->data(view->model()->index(999, 1)).toString(), "last");
    EXPECT_EQ(view->header()->sectionSize(0), 40);
    EXPECT_EQ(view->header()->sectionSize(1), 80);
    EXPECT_TRUE(view->updatesEnabled());
    // An end_update with no open batch is ignored and changes nothing.
    list.end_update();  // unbalanced: ignored
    EXPECT_EQ(list.row_count(), 1000);
}

// Cells made when asked for; counts the asks.
class CountingRows : public RowSource {
public:
    explicit CountingRows(int rows) : rows_(rows) {}
    int row_count() const override { return rows_; }
    // Every call counts, even for columns past 2, which give an empty text. Row 1, column 1 is a
    // two-line Chinese text. Every other cell is named after its place, so row 2, column 0 gives
    // "r2c0".
    Text cell(int row, int column) const override {
        ++asked;
        if (column > 2) {
            return {};
        }
        if (row == 1 && column == 1) {
            return G("中文\r\n第二行");
        }
        return "r" + std::to_string(row) + "c" + std::to_string(column);
    }
    // The counter is mutable because cell is const and still has to count each ask.
    mutable long asked = 0;

private:
    int rows_;
};

// Reads every cell through list.cell and converts it to UTF-8, so expectations can be written as
// plain UTF-8 literals. The shape follows row_count and column_count at the time of the call.
std::vector<std::vector<std::string>> cells_of(const ReportList& list) {
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(list.row_count()));
    for (int r = 0; r < list.row_count(); ++r) {
        for (int c = 0; c < list.column_count(); ++c) {
            rows[static_cast<std::size_t>(r)].push_back(text::gbk_to_utf8(list.cell(r, c)));
        }
    }
    return rows;
}

TEST_F(ToolkitTest, ReportListShowsRowsFromASourceAndCopiesThemBeforeAChange) {
    // This text is UTF-8 and not passed through G, because cells_of converts what the list gives
    // back to UTF-8.
    const std::string chinese = "中文\r\n第二行";
    struct Case {
        const char* what;
        std::function<void(ReportList&)> change;
        bool source_kept;  // the list still reads the source (and keeps its share)
        std::vector<std::vector<std::string>> cells;
    };
    // source_kept is true only where the change reads the source, fails, or touches only the
    // columns. A cell written, a row deleted or appended, or other rows shown makes the list let
    // go of the source. Its expected cells are then the copied rows after the change.
    const std::vector<Case> cases = {
        {"shown",
         [](ReportList&) {},
         true,
         {{"r0c0", "r0c1", "r0c2"}, {"r1c0", chinese, "r1c2"}, {"r2c0", "r2c1", "r2c2"}}},
        {"a cell set",
         [](ReportList& l) { EXPECT_TRUE(l.set_cell(1, 2, "x")); },
         false,
         {{"r0c0", "r0c1", "r0c2"}, {"r1c0", chinese, "x"}, {"r2c0", "r2c1", "r2c2"}}},
        {"a cell out of range",
         [](ReportList& l) { EXPECT_FALSE(l.set_cell(3, 0, "x")); },
         true,
         {{"r0c0", "r0c1", "r0c2"}, {"r1c0", chinese, "r1c2"}, {"r2c0", "r2c1", "r2c2"}}},
        {"the first row deleted",
         [](ReportList& l) { EXPECT_TRUE(l.delete_row(0)); },
         false,
         {{"r1c0", chinese, "r1c2"}, {"r2c0", "r2c1", "r2c2"}}},
        {"the last row deleted",
         [](ReportList& l) { EXPECT_TRUE(l.delete_row(2)); },
         false,
         {{"r0c0", "r0c1", "r0c2"}, {"r1c0", chinese, "r1c2"}}},
        {"a row appended",
         [](ReportList& l) { EXPECT_EQ(l.append_row(), 3); },
         false,
         {{"r0c0", "r0c1", "r0c2"},
          {"r1c0", chinese, "r1c2"},
          {"r2c0", "r2c1", "r2c2"},
          {"", "", ""}}},
        {"rows appended",
         [](ReportList& l) {
             // A row given two cells, in a list of three columns, gets an empty third cell.
             l.append_rows({{"a", "b"}});
         },
         false,
         {{"r0c0", "r0c1", "r0c2"},
          {"r1c0", chinese, "r1c2"},
          {"r2c0", "r2c1", "r2c2"},
          {"a", "b", ""}}},
        // A column added after fewer columns starts empty, as with held rows.
        {"columns cut, one added",
         [](ReportList& l) {
             // The list is cut to two columns and a third is added. Column c then reads "" even
             // though the source would answer "r0c2", and the source is still kept.
             l.set_columns({{"a", 50, Align::left}, {"b", 50, Align::left}});
             l.append_column({"c", 50, Align::left});
         },
         true,
         {{"r0c0", "r0c1", ""}, {"r1c0", chinese, ""}, {"r2c0", "r2c1", ""}}},
        {"columns cut, then a cell set",
         [](ReportList& l) {
             // After cutting to one column, adding one, then writing a cell, the copied rows have
             // the new column empty. Row 1 shows "" there, not the source's two-line text.
             l.set_columns({{"a", 50, Align::left}});
             l.append_column({"b", 50, Align::left});
             EXPECT_TRUE(l.set_cell(0, 1, "y"));
         },
         false,
         {{"r0c0", "y"}, {"r1c0", ""}, {"r2c0", ""}}},
        {"all rows deleted", [](ReportList& l) { l.delete_all_rows(); }, false, {}},
        {"other rows shown",
         [](ReportList& l) { l.show_rows(std::make_shared<CountingRows>(1)); },
         false,
         {{"r0c0", "r0c1", "r0c2"}}},
        {"no rows shown", [](ReportList& l) { l.show_rows(nullptr); }, false, {}},
    };
    // Each case starts from a fresh three-column list showing a three-row source. The one
    // shared_ptr is moved in, so the list alone keeps the source alive.
    for (const Case& c : cases) {
        ReportList list(*window_, "r", {0, 0, 300, 200},
                        {{"a", 50, Align::left}, {"b", 50, Align::left}, {"c", 50, Align::left}});
        auto* view = static_cast<QTreeView*>(list.widget());
        auto rows = std::make_shared<CountingRows>(3);
        // The weak_ptr watches the source without owning it. If it has expired, the list has
        // dropped its share.
        const std::weak_ptr<CountingRows> share = rows;
        list.show_rows(std::move(rows));
        c.change(list);
        EXPECT_EQ(!share.expired(), c.source_kept) << c.what;
        EXPECT_EQ(cells_of(list), c.cells) << c.what;
        EXPECT_EQ(view->model()->rowCount(), static_cast<int>(c.cells.size())) << c.what;
        if (!c.cells.empty()) {
            const int last = static_cast<int>(c.cells.size()) - 1;
            // The view's last row must show the same first cell as the list. toStdString gives
            // UTF-8, matching the expectation.
            EXPECT_EQ(view->model()->data(view->model()->index(last, 0)).toString().toStdString(),
                      c.cells.back()[0])
                << c.what;
        }
        // One row past the end and one column past the end both read "".
        EXPECT_EQ(list.cell(static_cast<int>(c.cells.size()), 0), "") << c.what;
        EXPECT_EQ(list.cell(0, list.column_count()), "") << c.what;
    }
}

TEST_F(ToolkitTest, ReportListAsksItsSourceOnlyForTheCellsItShows) {
    ReportList list(*window_, "r", {0, 0, 300, 200},
                    {{"a", 50, Align::left}, {"b", 50, Align::left}, {"c", 50, Align::left}});
    auto* view = static_cast<QTreeView*>(list.widget());
    window_->show();
    list.widget()->show();
    // There are 200000 rows. The checks below hold only if the view asks the source for the rows
    // on screen, not for all of them.
    auto rows = std::make_shared<CountingRows>(200000);
    // The reference is taken before the move, so asked can be read afterwards. The list keeps the
    // object alive.
    const CountingRows& counted = *rows;
    list.begin_update();
    list.delete_all_rows();
    list.show_rows(std::move(rows));
    list.end_update();
    QApplication::processEvents();
    EXPECT_EQ(list.row_count(), 200000);
    // At least one cell was asked for while drawing the first screen. There are far fewer asks
    // than 200000 rows times three columns.
    EXPECT_GT(counted.asked, 0);  // the first screen is drawn
    EXPECT_LT(counted.asked, 5000);
    // Scrolling to the bottom draws another screen. The total stays under 10000.
    view->scrollToBottom();
    QApplication::processEvents();
    EXPECT_LT(counted.asked, 10000);
    // Reading a cell directly asks the source for it, wherever the view is scrolled.
    EXPECT_EQ(list.cell(199999, 0), "r199999c0");
    // select_row also moves the view's current index, which is what brings the row into view for a
    // user.
    list.select_row(199999);
    EXPECT_EQ(list.selected_row(), 199999);
    EXPECT_EQ(view->currentIndex().row(), 199999);
}

TEST_F(ToolkitTest, ToolBarCountsSeparatorsAndPressesOneOfTheGroup) {
    ToolBar bar(*window_, "bar", 56);
    std::vector<int> clicks;
    bar.on_click = [&](int index) { clicks.push_back(index); };
    // Each item takes the next index, separators included. The separator is 2, so the last button
    // is 3. Buttons added with true form a group in which a click presses one and releases the
    // other.
    EXPECT_EQ(bar.add_button("a", ":/none.png", "tip a", true), 0);
    EXPECT_EQ(bar.add_button("b", ":/none.png", "", true), 1);
    EXPECT_EQ(bar.add_separator(), 2);
    EXPECT_EQ(bar.add_button("c", ":/none.png", "", false), 3);
    // The bar sits at the top of the client area, spans its full width and is 56 high.
    EXPECT_EQ(bar.place(), (Rect{0, 0, window_->client_width(), 56}));

    bar.click(1);
    EXPECT_TRUE(bar.pressed(1));
    bar.click(0);
    EXPECT_TRUE(bar.pressed(0));
    EXPECT_FALSE(bar.pressed(1));
    // set_pressed changes the state without reporting a click. The clicks list ends as 1, 0, 3,
    // with no entries from these calls.
    bar.set_pressed(0, false);
    EXPECT_FALSE(bar.pressed(0));
    bar.set_pressed(1, true);
    EXPECT_TRUE(bar.pressed(1));
    bar.click(3);
    EXPECT_FALSE(bar.pressed(3));  // a plain button never stays pressed
    // Index 2 is the separator, so clicking it reports nothing.
    bar.click(2);                  // a separator is never clicked
    EXPECT_EQ(clicks, (std::vector<int>{1, 0, 3}));

    // A button without a tip shows none (not its caption); one with a tip shows it.
    auto* qbar = static_cast<QToolBar*>(bar.widget());
    window_->show();
    // Button 1 has an empty tip and is checked first. Any tip still showing is hidden before each
    // help event, so a stale tip cannot pass the check.
    for (int index : {1, 0}) {
        QWidget* button = qbar->widgetForAction(qbar->actions().at(index));
        QToolTip::hideText();
        // A ToolTip help event is sent straight to the button, as hovering would, at a point
        // inside it in both local and global coordinates.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        EXPECT_EQ(QToolTip::text(), index == 0 ? QString("tip a") : QString()) << index;
    }
    // The last tip is hidden so that it cannot carry over into later tests.
    QToolTip::hideText();
}

TEST_F(ToolkitTest, StatusBarParts) {
    // The bar is 20 high and has two parts, of widths 36 and 400.
    StatusBar status(*window_, "s", 20, {36, 400});
    EXPECT_EQ(status.part_count(), 2);
    status.set_part_text(1, G("匹配失败"));
    // Part 5 does not exist, so setting it is ignored and reading it gives "".
    status.set_part_text(5, "ignored");
    EXPECT_EQ(status.part_text(1), G("匹配失败"));
    EXPECT_EQ(status.part_text(5), "");
    EXPECT_EQ(status.place(),
              (Rect{0, window_->client_height() - 20, window_->client_width(), 20}));
    // After the window is resized, the bar is placed again at the new bottom edge and across the
    // new width.
    window_->set_outer_size(500, 300);
    EXPECT_EQ(status.place(),
              (Rect{0, window_->client_height() - 20, window_->client_width(), 20}));
}

// A side part shows at the right end only while it holds a text, and takes its width from
// the message part, which still takes the rest.
TEST_F(ToolkitTest, StatusBarSidePartShowsOnlyWithText) {
    StatusBar status(*window_, "s", 20, {36, 400});
    // The side part takes the next index, 2, after the two parts given at construction.
    EXPECT_EQ(status.add_side_part(), 2);
    window_->show();
    EXPECT_EQ(status.part_count(), 3);
    // Part widgets are named after the bar's name and the part index. The message part is
    // "s_part1" and the side part is "s_part2".
    auto* message = window_->widget()->findChild<QWidget*>("s_part1");
    auto* side = window_->widget()->findChild<QWidget*>("s_part2");
    ASSERT_NE(side, nullptr);
    // This is the message part's width while the side part is hidden. The loop checks it narrows
    // only while the side part shows.
    const int full = message->width();
    // The texts go empty, then non-empty, then empty again. This checks that the part both appears
    // and disappears again.
    for (const char* text : {"", "save failed", ""}) {
        status.set_part_text(2, text);
        QApplication::processEvents();
        const bool shown = *text != '\0';
        EXPECT_EQ(status.part_visible(2), shown) << text;
        EXPECT_EQ(side->isVisible(), shown) << text;
        EXPECT_EQ(message->width() < full, shown) << text;
        if (shown) {
            EXPECT_GT(side->x(), message->x()) << text;
        }
    }
    EXPECT_TRUE(status.part_visible(1));
}

TEST_F(ToolkitTest, WindowResizeEventsNestAndCloseRunsOnce) {
    window_->show();
    std::vector<int> widths;
    // Setting the width inside the handler raises a nested resize at once. Asking for 200
    // therefore records 200 and then 300, and the window ends 300 wide.
    window_->on_resize = [&] {
        widths.push_back(window_->outer_width());
        if (window_->outer_width() < 300) {
            window_->set_outer_width(300);  // raises a nested event at once
        }
    };
    // The position is read after the move, so the checks below show that a resize keeps the left
    // and top edges.
    window_->move_to(40, 30);
    const int left = window_->left();
    const int top = window_->top();
    window_->set_outer_size(200, 250);
    EXPECT_EQ(widths, (std::vector<int>{200, 300}));
    EXPECT_EQ(window_->outer_width(), 300);
    EXPECT_EQ(window_->outer_height(), 250);
    EXPECT_EQ(window_->left(), left);
    EXPECT_EQ(window_->top(), top);

    int closes = 0;
    window_->on_close = [&] { ++closes; };
    // Closing twice runs on_close only once and leaves the window hidden.
    window_->close();
    window_->close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(window_->visible());
}

TEST_F(ToolkitTest, ModalWindowReturnsWhenClosed) {
    Window modal("M", "m", 200, 100, Window::Frame::none);
    Button close(modal, "close", {0, 0, 50, 20}, "x");
    close.on_click = [&] { modal.close(); };
    bool was_modal = false;
    // A zero-delay timer fires inside show_modal's own event loop. It records whether the modal
    // window is the active modal widget, then clicks the button, whose handler closes the window
    // and ends show_modal.
    QTimer::singleShot(0, [&] {
        was_modal = QApplication::activeModalWidget() == modal.widget();
        static_cast<QPushButton*>(close.widget())->click();
    });
    modal.show_modal();
    EXPECT_TRUE(was_modal);
    EXPECT_FALSE(modal.visible());
}

TEST_F(ToolkitTest, BoxSeamReceivesEveryRequest) {
    std::vector<BoxRequest> seen;
    BoxReply reply;
    // set_box_answerer returns the answerer in place before. It is restored below, so the next
    // test shows real boxes.
    const BoxAnswerer previous = set_box_answerer([&](const BoxRequest& r) {
        seen.push_back(r);
        return reply;
    });
    reply.answer = Answer::no;
    // Five requests go through the answerer: two message boxes, two input boxes and one browser
    // request.
    EXPECT_EQ(message_box(G("问题"), Buttons::yes_no, G("标题"), window_.get()), Answer::no);
    reply.answer = Answer::ok;
    EXPECT_EQ(message_box("m", Buttons::ok), Answer::ok);
    reply.input = "typed";
    EXPECT_EQ(input_box("p", "t"), std::optional<Text>("typed"));
    reply.answer = Answer::cancel;
    // The input still holds "typed", but a cancel answer makes input_box give nullopt.
    EXPECT_EQ(input_box("p", "t"), std::nullopt);
    reply.opened = false;
    // open_in_browser returns the reply's opened flag, which is false here.
    EXPECT_FALSE(open_in_browser("https://xilitong.example.org/"));
    set_box_answerer(previous);

    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].title, G("标题"));
    EXPECT_EQ(seen[0].buttons, Buttons::yes_no);
    // owned is true only when an owner window is passed. The second box has none.
    EXPECT_TRUE(seen[0].owned);
    // A box given no title gets this default title.
    EXPECT_EQ(seen[1].title, G("信息："));  // no title given
    EXPECT_FALSE(seen[1].owned);
    EXPECT_EQ(seen[2].kind, BoxKind::input);
    EXPECT_EQ(seen[4].kind, BoxKind::browser);
    EXPECT_EQ(seen[4].text, "https://xilitong.example.org/");
}

TEST_F(ToolkitTest, RealMessageBoxAndInputBoxShowWhatTheyWereGiven) {
    QString title, text, buttons;
    // The timer fires inside the message box's modal loop. It reads the box's title, text and
    // button captions, then clicks the yes button, or rejects the box if there is none.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        title = box->windowTitle();
        text = box->text();
        QPushButton* yes = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            buttons += b->text();
            if (b->text() == QString("是")) {
                yes = static_cast<QPushButton*>(b);
            }
        }
        if (yes != nullptr) {
            yes->click();
        } else {
            box->reject();
        }
    });
    EXPECT_EQ(message_box(G("是=UTF_8编码\r\n否=GBK_编码"), Buttons::yes_no), Answer::yes);
    EXPECT_EQ(title, QString("信息："));
    // The box shows the CR LF in the text as a plain LF.
    EXPECT_EQ(text, QString("是=UTF_8编码\n否=GBK_编码"));
    EXPECT_TRUE(buttons.contains("是") && buttons.contains("否"));

    QString prompt;
    // The dialog's text is set, and the dialog accepted, from inside its loop. input_box must
    // return that text and show its first argument as the label.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        prompt = dialog->labelText();
        dialog->setTextValue(QString("网址"));
        dialog->accept();
    });
    EXPECT_EQ(input_box(G("请输入"), G("网站(URL)地址"), "", window_.get()),
              std::optional<Text>(G("网址")));
    EXPECT_EQ(prompt, QString("请输入"));
}

TEST_F(ToolkitTest, ClipboardHoldsGbkText) {
    // Text with curly quotes and CR LF must come back from the clipboard exactly as it was set.
    ASSERT_TRUE(set_clipboard_text(G(".版本 2\r\n“引号”")));
    EXPECT_EQ(clipboard_text(), G(".版本 2\r\n“引号”"));
    // An empty text can also be set, and reads back as "".
    ASSERT_TRUE(set_clipboard_text(""));
    EXPECT_EQ(clipboard_text(), "");
}

TEST_F(ToolkitTest, PopupMenuReportsTheChosenItem) {
    PopupMenu menu(*window_, "menu", {G("删除"), "b"});
    std::vector<int> chosen;
    menu.on_choose = [&](int item) { chosen.push_back(item); };
    window_->show();
    // popup opens the menu at the mouse position. choose(1) reports item 1 and closes the menu.
    menu.popup(mouse_position());
    EXPECT_TRUE(menu.is_open());
    menu.choose(1);
    EXPECT_FALSE(menu.is_open());
    // Item 9 does not exist, so it is not reported.
    menu.choose(9);
    EXPECT_EQ(chosen, (std::vector<int>{1}));
}

}  // namespace
}  // namespace xlt::ui

namespace xlt::ui {
namespace {

TEST_F(ToolkitTest, FileDialogShowsTheFiltersAndReturnsTheChosenFile) {
    // A real file is written into a fresh temporary folder, so the dialog can select it by path.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "xlt-ui-dialog";
    std::filesystem::create_directories(folder);
    { std::ofstream(folder / "a.txt") << "x"; }

    sys::file_dialog::Options options;
    options.owner = dialog_owner_handle(*window_);
    options.title = G("从文本导入");
    // Each filter pairs a label with patterns separated by ';'. The dialog shows the patterns
    // space-separated in brackets, so "*.txt;*.htm;*.html" appears as "(*.txt *.htm *.html)".
    options.filters = {{G("文本文件（TXT,HTM,HTML）"), "*.txt;*.htm;*.html"},
                       {G("所有文件(*.*)"), "*.*"}};
    // Filters are counted from 0, so 1 is the second filter, the one for all files.
    options.selected_filter = 1;
    options.initial_folder = folder.string();

    QString title, selected_filter, directory;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        selected_filter = dialog->selectedNameFilter();
        // The dialog's folder is converted to native separators, so it can be compared with the
        // path string the test built.
        directory = QDir::toNativeSeparators(dialog->directory().absolutePath());
        dialog->selectFile(QString::fromStdString((folder / "a.txt").string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    const sys::file_dialog::Answer choice = show_file_dialog(options);
    ASSERT_EQ(choice.paths.size(), 1u);
    EXPECT_EQ(choice.paths[0], (folder / "a.txt").string());
    EXPECT_EQ(choice.selected_filter, 1);
    EXPECT_EQ(title, QString("从文本导入"));
    EXPECT_EQ(filters, (QStringList{"文本文件（TXT,HTM,HTML） (*.txt *.htm *.html)",
                                    "所有文件(*.*) (*.*)"}));
    EXPECT_EQ(selected_filter, filters.value(1));
    EXPECT_EQ(directory, QString::fromStdString(folder.string()));

    // Cancelled after switching to the first filter: no paths, and the filter in force.
    options.owner = 0;
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Switching to filter 0 and then rejecting gives no paths. selected_filter still
            // reports 0, the filter in force when the dialog closed.
            dialog->selectNameFilter(dialog->nameFilters().value(0));
            static_cast<QDialog*>(dialog)->reject();
        }
    });
    const sys::file_dialog::Answer cancelled = show_file_dialog(options);
    EXPECT_TRUE(cancelled.paths.empty());
    EXPECT_EQ(cancelled.selected_filter, 0);
    std::filesystem::remove_all(folder);
}

// The platform's dialogs are the toolkit's dialog once its handler is installed.
TEST_F(ToolkitTest, FileDialogRequestsGoToTheToolkitDialog) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "xlt-ui-request";
    std::filesystem::create_directories(folder);
    { std::ofstream(folder / "b.htm") << "x"; }
    // Once the handler is installed, sys::file_dialog::show opens the toolkit's QFileDialog. That
    // is what the timer below finds.
    install_file_dialog_handler();

    sys::file_dialog::Options request;
    request.title = G("从文本导入");
    request.filters = {{G("文本文件（TXT,HTM,HTML）"), "*.txt;*.htm;*.html"},
                       {G("所有文件(*.*)"), "*.*"}};
    request.selected_filter = 0;
    request.initial_folder = folder.string();
    // must_exist makes the dialog accept only existing files, so its mode is ExistingFile.
    request.must_exist = true;
    // The owner handle taken from the window makes that window's widget the dialog's parent.
    request.owner = dialog_owner_handle(*window_);

    QString selected_filter;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QWidget* parent = nullptr;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        selected_filter = dialog->selectedNameFilter();
        mode = dialog->fileMode();
        parent = dialog->parentWidget();
        dialog->selectFile(QString::fromStdString((folder / "b.htm").string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    const sys::file_dialog::Answer answer = sys::file_dialog::show(request);
    // An empty handler is set as soon as the dialog returns, so the handler installed above does
    // not outlast this test.
    sys::file_dialog::set_handler({});
    EXPECT_EQ(answer.paths, std::vector<Text>{(folder / "b.htm").string()});
    EXPECT_EQ(answer.selected_filter, 0);
    EXPECT_TRUE(selected_filter.startsWith(QString("文本文件")));
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(parent, window_->widget());
    // The temporary folder and its file are removed once the checks are done.
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace xlt::ui
