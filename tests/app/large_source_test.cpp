// A large source saved by an earlier run: laid out for 编辑框_源文本 off the GUI thread at
// start-up, with the saved text standing for it until it is in the box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/state_files.h"
#include "gui_support.h"

namespace xlt::app {
namespace {

class LargeSourceTest : public test::RunDirectoryTest {
protected:
    void SetUp() override {
        RunDirectoryTest::SetUp();
        page_ = "<html>\r\n";
        for (; page_.size() < (3 << 20); ++rows_) {
            page_ += "<tr><td>" + std::to_string(rows_) + "</td></tr>\r\n";
        }
        std::ofstream(dir_ / kSourceFile, std::ios::binary) << page_;
        std::ofstream(dir_ / kExpressionFile, std::ios::binary) << "<td>(\\d+)</td>";
    }
    std::string saved_source() {
        std::ifstream in(dir_ / kSourceFile, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string page_;
    int rows_ = 0;
};

TEST_F(LargeSourceTest, SavedTextStandsForTheBoxUntilItIsLaidOut) {
    struct Case {
        const char* what;
        std::function<void(MainWindow&)> act;  // right after start, before the box is filled
        int rows;                              // listed by then
    };
    const std::vector<Case> cases = {
        {"closed at once", [](MainWindow& w) { w.窗口.close(); }, 0},
        {"a run at once",
         [](MainWindow& w) {
             w.run_match();
             w.wait_for_match();
         },
         rows_},
        {"left to fill", [](MainWindow&) {}, 0},
    };
    for (const Case& c : cases) {
        MainWindow w(dir_);
        w.start();
        EXPECT_FALSE(w.编辑框_源文本.enabled()) << c.what;  // filled elsewhere meanwhile
        c.act(w);
        w.wait_for_tasks();
        EXPECT_EQ(saved_source(), page_) << c.what;  // never saved empty
        EXPECT_TRUE(w.编辑框_源文本.enabled()) << c.what;
        EXPECT_EQ(w.编辑框_源文本.text(), page_) << c.what;
        EXPECT_EQ(w.超级列表框_匹配结果.row_count(), c.rows) << c.what;
        w.save_state();
    }
}

TEST_F(LargeSourceTest, APageLoadedMeanwhileStays) {
    MainWindow w(dir_);
    w.start();
    w.编辑框_源文本.set_text("loaded");  // as a finished load sets it
    w.wait_for_tasks();
    EXPECT_EQ(w.编辑框_源文本.text(), "loaded");
    w.save_state();
    EXPECT_EQ(saved_source(), "loaded");
}

}  // namespace
}  // namespace xlt::app
