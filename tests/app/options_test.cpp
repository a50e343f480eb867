// The window's options kept between runs in options.ini: the ticks, the code type and the
// widths the user gave the result columns; the state files stay as older versions read
// them.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeView>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "app/options_file.h"
#include "app/state_files.h"
#include "app/window_indexes.h"
#include "gui_support.h"
#include "sys/files.h"

namespace xlt::test {
namespace {

namespace fs = std::filesystem;

class OptionsTest : public RunDirectoryTest {
protected:
    std::unique_ptr<app::MainWindow> open() {
        auto window = std::make_unique<app::MainWindow>(dir_);
        window->start();
        return window;
    }
    void close(std::unique_ptr<app::MainWindow>& window) {
        window->窗口.close();  // saves, as the user's close does
        window.reset();
    }
    void write_options_file(const std::string& utf8) {
        std::ofstream(dir_ / app::kOptionsFile, std::ios::binary) << G(utf8);
    }
};

app::WindowOptions options_of(const app::MainWindow& w) {
    return w.current_options();
}

TEST_F(OptionsTest, TicksAndCodeTypeComeBackAfterARestart) {
    auto window = open();
    EXPECT_EQ(options_of(*window), app::WindowOptions());  // the designed start
    app::MainWindow& w = *window;
    // Each the other way from its start.
    w.选择框_子匹配模式.set_ticked(false);
    w.选择框_全局.set_ticked(false);
    w.选择框_区分大小写.set_ticked(true);
    w.选择框_多行模式.set_ticked(true);
    w.选择框2.set_ticked(false);
    w.选择框3.set_ticked(true);
    w.组合框1.set_selected_index(1);
    w.组合框2.set_selected_index(1);
    close(window);

    window = open();
    EXPECT_FALSE(window->选择框_子匹配模式.ticked());
    EXPECT_FALSE(window->选择框_全局.ticked());
    EXPECT_TRUE(window->选择框_区分大小写.ticked());
    EXPECT_TRUE(window->选择框_多行模式.ticked());
    EXPECT_FALSE(window->选择框2.ticked());
    EXPECT_TRUE(window->选择框3.ticked());
    EXPECT_EQ(window->组合框1.selected_index(), 1);
    EXPECT_EQ(window->组合框2.selected_index(), 1);
    close(window);

    // Beside the state files, which hold what they always held.
    EXPECT_TRUE(fs::exists(dir_ / app::kOptionsFile));
    const auto targets = sys::files::read_file(dir_ / app::kTargetsFile);
    ASSERT_TRUE(targets);
    EXPECT_EQ(U(*targets).find("区分大小写"), std::string::npos);
    EXPECT_EQ(U(*targets).find("[选项]"), std::string::npos);
}

TEST_F(OptionsTest, UnchangedOptionsWriteNoFile) {
    auto window = open();
    close(window);
    EXPECT_FALSE(fs::exists(dir_ / app::kOptionsFile));
}

TEST_F(OptionsTest, BadOrMissingValuesKeepTheirStart) {
    struct Case {
        const char* what;
        std::string file;  // UTF-8
        app::WindowOptions expected;
    };
    app::WindowOptions global_off;
    global_off.global = false;
    app::WindowOptions second_library;
    second_library.code_library = 1;
    app::WindowOptions widths;
    widths.result_widths = {0, 240, 0, 80};
    const Case cases[] = {
        {"empty file", "", {}},
        {"other sections only", "[网页]\r\n体验反馈=x\r\n", {}},
        {"a value of its own", "[选项]\r\n全局=0\r\n", global_off},
        {"not 0 or 1", "[选项]\r\n全局=2\r\n区分大小写=yes\r\n", {}},
        {"choice out of range", "[选项]\r\n生成类型=1\r\n匹配方式=7\r\n", second_library},
        {"negative choice", "[选项]\r\n生成类型=-1\r\n", {}},
        {"widths, bad ones sized to content", "[列宽]\r\n匹配结果=x,240,-3,80,0\r\n", widths},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_options_file(c.file);
        EXPECT_EQ(app::read_options(dir_), c.expected);
        auto window = open();
        EXPECT_EQ(options_of(*window), c.expected);
        window.reset();
    }
}

TEST_F(OptionsTest, DraggedColumnWidthsAreKeptForTheNextRunAndStart) {
    auto window = open();
    window->handle_tool_bar_click(app::kMatchPageButton);
    window->编辑框_表达式.set_text("(a)(b)");
    window->编辑框_源文本.set_text("ab ab");
    window->run_match();
    window->wait_for_match();
    auto* view = find<QTreeView>("超级列表框_匹配结果");
    ASSERT_EQ(view->header()->count(), 4);
    view->header()->resizeSection(2, 173);  // as a drag of its edge does
    window->run_match();
    window->wait_for_match();
    EXPECT_EQ(view->header()->sectionSize(2), 173);
    close(window);

    window = open();
    window->handle_tool_bar_click(app::kMatchPageButton);
    window->run_match();
    window->wait_for_match();
    view = find<QTreeView>("超级列表框_匹配结果");
    EXPECT_EQ(view->header()->sectionSize(2), 173);
    EXPECT_LT(view->header()->sectionSize(3), 173);  // the others fit their content
}

}  // namespace
}  // namespace xlt::test
