// Small things of the window: the option row whole at the minimum width, the rules
// tree's rows apart, Esc closing the sponsor window, whole columns in the file dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>
#include <string>

#include "app/layout.h"
#include "app/main_window.h"
#include "app/window_indexes.h"
#include "gui_support.h"
#include "ui/file_dialogs.h"

namespace xlt::test {
namespace {

class WindowDetailsTest : public WindowTest {};

TEST_F(WindowDetailsTest, OptionBoxesShowTheirCaptionsWholeAtEveryWidth) {
    w().handle_tool_bar_click(app::kMatchPageButton);
    const char* boxes[] = {"选择框_全局", "选择框_区分大小写", "选择框_多行模式"};
    for (const int width : {400, 550, 560, 600, 800}) {
        SCOPED_TRACE(width);
        w().窗口.set_outer_size(width, 600);
        const int page = find("高级选择夹_主")->width();
        const QRect tutorial = find("按钮_教程")->geometry();
        QRect last;
        for (const char* name : boxes) {
            auto* box = find<QCheckBox>(name);
            const QRect place = box->geometry();
            EXPECT_LE(place.right(), page) << name;
            // The caption is not cut.
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect caption =
                box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            EXPECT_GE(caption.width(), box->fontMetrics().horizontalAdvance(box->text())) << name;
            EXPECT_FALSE(place.intersects(tutorial)) << name;
            EXPECT_FALSE(place.intersects(last)) << name;
            last = place;
        }
    }
    // Where the designed row fits, it keeps its designed places.
    w().窗口.set_outer_size(800, 600);
    EXPECT_EQ(find("选择框_多行模式")->geometry(), QRect(478, 12, 88, 24));
}

TEST_F(WindowDetailsTest, RulesTreeRowsDoNotOverlap) {
    w().handle_tool_bar_click(app::kMatchPageButton);
    find<QAbstractButton>("按钮_规则")->click();
    auto* tree = find<QTreeWidget>("树型框1");
    ASSERT_NE(tree, nullptr);
    QRect previous;
    int rows = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++rows) {
        const QRect row = tree->visualItemRect(*it);
        EXPECT_GE(row.height(), tree->fontMetrics().height() + 4) << (*it)->text(0).toStdString();
        if (rows > 0) {
            EXPECT_GE(row.top(), previous.bottom() + 1) << (*it)->text(0).toStdString();
        }
        previous = row;
    }
    EXPECT_EQ(rows, 5);
}

TEST_F(WindowDetailsTest, EscClosesTheSponsorWindow) {
    bool found = false;
    bool closed = false;
    QTimer::singleShot(0, [&] {
        QWidget* sponsor = find_in("SponsorWindow", "SponsorWindow");
        if (sponsor == nullptr) {
            QApplication::closeAllWindows();  // never leave the test waiting
            return;
        }
        found = true;
        sponsor->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sponsor));
        QTest::keyClick(sponsor, Qt::Key_Escape);
        closed = !sponsor->isVisible();
        if (!closed) {  // never leave the test waiting
            find_in<QAbstractButton>("SponsorWindow", "按钮1")->click();
        }
    });
    w().handle_tool_bar_click(app::kSponsorButton);  // returns once it has closed
    EXPECT_TRUE(found);
    EXPECT_TRUE(closed);
    EXPECT_EQ(find_in("SponsorWindow", "SponsorWindow"), nullptr);
    EXPECT_TRUE(w().窗口.visible());
}

TEST_F(WindowDetailsTest, FileDialogShowsSizeTypeAndDateWhole) {
    std::ofstream(dir_ / "a-file-with-a-long-name.txt", std::ios::binary)
        << std::string(56789, 'x');
    struct Seen {
        bool found = false;
        int columns = 0;
        std::vector<std::pair<int, int>> widths;  // shown, needed
    } seen;
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            QApplication::closeAllWindows();
            return;
        }
        seen.found = true;
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        // The folder is listed by another thread and the columns are fitted after that:
        // what is seen once both have happened, or after ten seconds on a slow machine.
        const auto look = [&] {
            seen.widths.clear();
            if (details == nullptr) {
                return true;
            }
            QHeaderView* header = details->header();
            seen.columns = header->count();
            // The widest text each column shows, without the cell's margins.
            const QAbstractItemModel* model = details->model();
            const QModelIndex root = details->rootIndex();
            bool whole = model->rowCount(root) > 0;
            for (int c = 1; c < header->count(); ++c) {
                int needed = 0;
                for (int r = 0; r < model->rowCount(root); ++r) {
                    needed = std::max(needed, details->fontMetrics().horizontalAdvance(
                                                  model->index(r, c, root).data().toString()));
                }
                seen.widths.push_back({header->sectionSize(c), needed});
                whole = whole && header->sectionSize(c) > needed;
            }
            return whole;
        };
        (void)QTest::qWaitFor(look, 10000);  // what was seen says the rest
        dialog->reject();
    });
    sys::file_dialog::Options options;
    options.initial_folder = dir_.string();
    ui::show_file_dialog(options);
    ASSERT_TRUE(seen.found);
    ASSERT_GE(seen.columns, 4);
    for (std::size_t i = 0; i < seen.widths.size(); ++i) {
        EXPECT_GT(seen.widths[i].second, 0) << "column " << i + 1;  // the file is listed
        EXPECT_GT(seen.widths[i].first, seen.widths[i].second) << "column " << i + 1;
    }
}

}  // namespace
}  // namespace xlt::test
