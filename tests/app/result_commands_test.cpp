// From the result list to the source, and the copy commands of the list, on the real
// widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gui_support.h"

namespace xlt::app {
namespace {

using test::G;

using test::find;
using test::U;

class ResultCommandsTest : public test::WindowTest {
protected:
    void run(const std::string& expression, const std::string& source) {
        w().编辑框_表达式.set_text(G(expression));
        w().编辑框_源文本.set_text(G(source));
        w().状态条1.set_part_text(1, "");
        find<QAbstractButton>("按钮_匹配")->click();
        for (int i = 0; i < 300 && w().状态条1.part_text(1).empty(); ++i) {
            QTest::qWait(10);
        }
    }
    QTreeView* list() { return find<QTreeView>("超级列表框_匹配结果"); }
    QPlainTextEdit* source() { return find<QPlainTextEdit>("编辑框_源文本"); }
    void double_click(int row) {
        const QModelIndex index = list()->model()->index(row, 1);
        list()->scrollTo(index);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                           list()->visualRect(index).center());
    }
    std::string selected() {
        return source()->textCursor().selectedText().replace(QChar(0x2029), "\n").toStdString();
    }
    std::string clipboard() { return QApplication::clipboard()->text().toStdString(); }
    std::string status() { return U(w().状态条1.part_text(1)); }
};

TEST_F(ResultCommandsTest, DoubleClickOrEnterSelectsTheMatchInTheSource) {
    // Chinese text and CR LF before the matches; the second expression is run by the
    // general engine (a back reference), the first straight over the GBK text.
    const std::string text = "价格：12 元\r\n中文 345\r\n\r\n第三 6789 and 77";
    struct Case {
        std::string expression;
        std::vector<std::string> matches;
    };
    const std::vector<Case> cases = {
        {R"(\d+)", {"12", "345", "6789", "77"}},
        {R"((\d)\1|\d{3}|：\d+ 元\r\n中)", {"：12 元\n中", "345", "678", "77"}},
    };
    for (const Case& c : cases) {
        run(c.expression, text);
        ASSERT_EQ(list()->model()->rowCount(), static_cast<int>(c.matches.size())) << c.expression;
        for (int row = 0; row < static_cast<int>(c.matches.size()); ++row) {
            w().高级选择夹_表达式匹配.set_current_page(2);
            double_click(row);
            EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), 1) << c.expression << " " << row;
            EXPECT_EQ(selected(), c.matches[row]) << c.expression << " " << row;
            EXPECT_EQ(source()->window()->focusWidget(), source()) << c.expression << " " << row;
        }
        // Enter on the current row.
        w().高级选择夹_表达式匹配.set_current_page(2);
        w().超级列表框_匹配结果.select_row(2);
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Return);
        EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), 1) << c.expression;
        EXPECT_EQ(selected(), c.matches[2]) << c.expression;
    }
    // Once the source is edited, a row no longer leads into it.
    run(R"(\d+)", text);
    w().编辑框_源文本.set_text(G("1 22 333"));
    w().高级选择夹_表达式匹配.set_current_page(2);
    double_click(1);
    EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), 2);
}

TEST_F(ResultCommandsTest, CopyCommandsFollowTheTwoTicks) {
    run(R"((\w)(\d+))", "a1 b22 c333");
    struct Case {
        bool no_number;
        bool only_groups;
        std::string all;
        std::string selected;  // rows 0 and 2
    };
    const std::vector<Case> cases = {
        {true, false, "a1\ta\t1\r\nb22\tb\t22\r\nc333\tc\t333\r\n", "a1\ta\t1\r\nc333\tc\t333\r\n"},
        {false, false, "1\ta1\ta\t1\r\n2\tb22\tb\t22\r\n3\tc333\tc\t333\r\n",
         "1\ta1\ta\t1\r\n3\tc333\tc\t333\r\n"},
        {true, true, "a\t1\r\nb\t22\r\nc\t333\r\n", "a\t1\r\nc\t333\r\n"},
        {false, true, "a\t1\r\nb\t22\r\nc\t333\r\n", "a\t1\r\nc\t333\r\n"},
    };
    EXPECT_TRUE(w().选择框2.ticked());  // as at start
    EXPECT_FALSE(w().选择框3.ticked());
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.no_number) + "/" + std::to_string(c.only_groups);
        w().选择框2.set_ticked(c.no_number);
        w().选择框3.set_ticked(c.only_groups);
        QApplication::clipboard()->clear();
        w().状态条1.set_part_text(1, "");
        w().result_menu().choose(1);
        EXPECT_EQ(clipboard(), c.all) << what;
        EXPECT_EQ(status(), "复制成功") << what;

        list()->clearSelection();
        list()->selectionModel()->select(list()->model()->index(0, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list()->selectionModel()->select(list()->model()->index(2, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QApplication::clipboard()->clear();
        w().result_menu().choose(0);
        EXPECT_EQ(clipboard(), c.selected) << what;
        QApplication::clipboard()->clear();
        w().状态条1.set_part_text(1, "");
        list()->setFocus();
        QTest::keySequence(list(), QKeySequence::Copy);
        EXPECT_EQ(clipboard(), c.selected) << what;
        EXPECT_EQ(status(), "复制成功") << what;
    }
    // Nothing selected: nothing to copy.
    list()->clearSelection();
    w().result_menu().choose(0);
    EXPECT_EQ(status(), "复制失败");
}

// The list reads its cells from the run it shows: a later run, a run without a match,
// groups that took no part, Chinese text with CR LF and the last row must all read as
// the run that is shown.
TEST_F(ResultCommandsTest, TheListReadsTheRunItShows) {
    std::string many;
    for (int i = 1; i <= 3000; ++i) {
        many += "第" + std::to_string(i) + "行\r\n";
    }
    run(R"(第(\d+)(行\r\n)?)", many);
    ASSERT_EQ(w().超级列表框_匹配结果.row_count(), 3000);
    list()->show();
    w().超级列表框_匹配结果.select_row(2999);
    list()->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(U(w().超级列表框_匹配结果.cell(2999, 1)), "第3000行\r\n");

    struct Case {
        std::string expression;
        std::string source;
        std::string status;
        std::vector<std::vector<std::string>> rows;
    };
    const std::vector<Case> cases = {
        // A second run replaces the first while its last row is selected and shown.
        {R"((a)|(b))",
         "ab",
         "匹配成功 - 匹配数量： 2   子匹配数量： 2",
         {{"1", "a", "a", ""}, {"2", "b", "", "b"}}},
        {R"(中文\r\n(\d+)|x(y)?)",
         "中文\r\n12 x",
         "匹配成功 - 匹配数量： 2   子匹配数量： 2",
         {{"1", "中文\r\n12", "12", ""}, {"2", "x", "", ""}}},
        {"zzz", "ab", "匹配失败", {}},
        {"(", "ab", "匹配失败", {}},
        {R"(\d)", "1 2", "匹配成功 - 匹配数量： 2   子匹配数量： 0", {{"1", "1"}, {"2", "2"}}},
    };
    for (const Case& c : cases) {
        run(R"(第(\d+)(行\r\n)?)", many);
        w().超级列表框_匹配结果.select_row(2999);
        list()->scrollToBottom();
        QApplication::processEvents();
        run(c.expression, c.source);
        QApplication::processEvents();  // the list draws what it now reads
        EXPECT_EQ(status(), c.status) << c.expression;
        const ui::ReportList& results = w().超级列表框_匹配结果;
        EXPECT_EQ(results.selected_row(), -1) << c.expression;
        ASSERT_EQ(results.row_count(), static_cast<int>(c.rows.size())) << c.expression;
        ASSERT_EQ(list()->model()->rowCount(), results.row_count()) << c.expression;
        const int columns = c.rows.empty() ? 2 : static_cast<int>(c.rows[0].size());
        EXPECT_EQ(results.column_count(), columns) << c.expression;
        for (int r = 0; r < results.row_count(); ++r) {
            for (int k = 0; k < columns; ++k) {
                const std::string& want = c.rows[r][k];
                EXPECT_EQ(U(results.cell(r, k)), want) << c.expression << " " << r << "," << k;
                EXPECT_EQ(list()->model()->data(list()->model()->index(r, k)).toString(),
                          QString::fromStdString(want))
                    << c.expression << " " << r << "," << k;
            }
        }
        EXPECT_EQ(results.cell(results.row_count(), 0), "") << c.expression;
        EXPECT_EQ(results.cell(2999, 1), "") << c.expression;
        // Copying all rows copies the run shown.
        w().选择框2.set_ticked(false);
        w().选择框3.set_ticked(false);
        QApplication::clipboard()->clear();
        w().result_menu().choose(1);
        std::string copied;
        for (const auto& row : c.rows) {
            for (std::size_t k = 0; k < row.size(); ++k) {
                // A cell of several lines is quoted, so that its row stays one line.
                std::string cell = row[k];
                if (cell.find_first_of("\t\r\n") != std::string::npos) {
                    for (std::size_t at = cell.find('"'); at != std::string::npos;
                         at = cell.find('"', at + 2)) {
                        cell.insert(at, 1, '"');
                    }
                    cell = '"' + cell + '"';
                }
                copied += (k ? "\t" : "") + cell;
            }
            copied += "\r\n";
        }
        EXPECT_EQ(clipboard(), c.rows.empty() ? "" : copied) << c.expression;
        EXPECT_EQ(status(), c.rows.empty() ? "复制失败" : "复制成功") << c.expression;
    }

    // The last row of a long run leads to its match.
    run(R"(第(\d+)(行\r\n)?)", many);
    w().高级选择夹_表达式匹配.set_current_page(2);
    double_click(2999);
    EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), 1);
    EXPECT_EQ(selected(), "第3000行\n");
}

}  // namespace
}  // namespace xlt::app
