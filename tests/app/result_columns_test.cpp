// The result list's columns take the width of what they show, within the list, and the
// copy of rows keeps one line per match when a match spans lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>
#include <string>

#include "app/main_window.h"
#include "app/window_indexes.h"
#include "gui_support.h"

namespace xlt::test {
namespace {

class ResultColumnsTest : public WindowTest {
protected:
    void run(const std::string& expression, const std::string& source) {
        w().handle_tool_bar_click(app::kMatchPageButton);
        w().编辑框_表达式.set_text(G(expression));
        w().编辑框_源文本.set_text(G(source));
        w().run_match();
        w().wait_for_match();
    }
    QTreeView* view() { return find<QTreeView>("超级列表框_匹配结果"); }
    int width_of(int column) { return view()->header()->sectionSize(column); }
    int total() {
        int sum = 0;
        for (int c = 0; c < view()->header()->count(); ++c) {
            sum += width_of(c);
        }
        return sum;
    }
    // What a cell's text needs, without its margins.
    int text_width(int row, int column) {
        return QFontMetrics(view()->font())
            .horizontalAdvance(view()->model()->index(row, column).data().toString());
    }
};

const char* kProducts =
    "小米移动电源3 10000mAh 快充版 双向快充 移动电源 充电宝 价格 99\r\n"
    "小米移动电源3 20000mAh 高配版 双向快充 移动电源 充电宝 价格 149\r\n";
const char* kProductPattern = R"((\S+) (\d+)mAh (.+) 价格 (\d+))";

TEST_F(ResultColumnsTest, WideWindowShowsEveryCellWhole) {
    struct Case {
        int window_width;
    };
    for (const Case c : {Case{1600}, Case{1200}}) {
        SCOPED_TRACE(c.window_width);
        w().窗口.set_outer_size(c.window_width, 900);
        run(kProductPattern, kProducts);
        ASSERT_EQ(view()->header()->count(), 6);
        for (int column = 0; column < 6; ++column) {
            for (int row = 0; row < 2; ++row) {
                EXPECT_GT(width_of(column), text_width(row, column)) << column << " " << row;
            }
        }
        EXPECT_LE(total(), view()->viewport()->width());
    }
}

TEST_F(ResultColumnsTest, NarrowWindowFitsTheColumnsIntoTheList) {
    w().窗口.set_outer_size(600, 530);
    run(kProductPattern, kProducts);
    ASSERT_EQ(view()->header()->count(), 6);
    EXPECT_LE(total(), view()->viewport()->width());
    // The wide columns gave way; the narrow ones keep what they show, and every title
    // stays readable.
    EXPECT_GT(width_of(0), text_width(0, 0));
    EXPECT_GT(width_of(5), text_width(1, 5));
    const QFontMetrics titles(view()->header()->font());
    for (int column = 0; column < 6; ++column) {
        const QString title = view()->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GT(width_of(column), titles.horizontalAdvance(title)) << column;
    }
}

TEST_F(ResultColumnsTest, CopiedMatchesThatSpanLinesStayOneLineEach) {
    struct Case {
        const char* what;
        std::string expression, source;
        bool no_number;
        std::string copied;  // UTF-8
    };
    const Case cases[] = {
        {"line break inside a match", R"(a[\s\S]{1,2}b)", "a\r\nb a\tb axb", true,
         "\"a\r\nb\"\r\n\"a\tb\"\r\naxb\r\n"},
        {"with numbers, a quote inside a quoted cell", R"(x"\r\n"y)", "x\"\r\n\"y", false,
         "1\t\"x\"\"\r\n\"\"y\"\r\n"},
        {"quotes alone are copied as they are", R"("\w+")", "say \"hi\"", true, "\"hi\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w().选择框2.set_ticked(c.no_number);
        run(c.expression, c.source);
        QApplication::clipboard()->clear();
        w().copy_result_rows(false);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.copied);
    }
}

}  // namespace
}  // namespace xlt::test
