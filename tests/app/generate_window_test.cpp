// 生成 off the GUI thread: the window answers while the checks run over a large source,
// shows that it is busy, and a generation that is cancelled, overtaken by a match run or
// made for inputs edited meanwhile leaves the expression box as it was and says why.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "generator/checked_generate.h"
#include "gui_support.h"
#include "ui/background.h"

namespace xlt::test {
namespace {

using Clock = std::chrono::steady_clock;
using generator::CheckedGeneration;
using generator::generate_checked;
using generator::TargetEntry;

const char* kSample = "<span class=num>128</span>";

// A page that starts with the sample, so that the checks run over it, and then has the
// rules' expression for kSample try on from every tag to the end of the page ("am>" again
// and again, never followed by a number): the generation takes its whole budget.
Text slow_page() {
    std::string page = std::string(kSample) + "\r\n";
    for (int i = 0; i < 20000; ++i) {
        page += "<li><b>am></b> 第" + std::to_string(i) + "行 <i>em>x</i></li>\r\n";
    }
    return G(page);
}

class GenerateWindowTest : public WindowTest {
protected:
    std::string status() { return U(w().状态条1.part_text(1)); }
    void click(const char* button) { find<QAbstractButton>(button)->click(); }
    void add_target(const std::string& text, const std::string& attribute) {
        const int row = w().超级列表框_待取文本.append_row();
        w().超级列表框_待取文本.set_cell(row, 0, G(text));
        w().超级列表框_待取文本.set_cell(row, 1, G(attribute));
    }
    // The span sample with its number, over the slow page, and a hand-typed expression.
    void prepare_slow() {
        w().编辑框_待生成文本.set_text(kSample);
        add_target("128", "整数型");
        w().编辑框_源文本.set_text(slow_page());
        w().编辑框_表达式.set_text("typed");
    }
    double seconds_to_end() {
        const auto t0 = Clock::now();
        w().wait_for_generation();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

TEST_F(GenerateWindowTest, ResultIsWhatTheGeneratorGives) {
    struct Case {
        const char* what;
        std::string sample;
        std::vector<std::pair<std::string, std::string>> rows;
        bool submatch;
        std::string source;
    };
    std::string links;
    for (int i = 1; i <= 5; ++i) {
        links += "<li><a href=\"/p/" + std::to_string(i) + ".html\">第" + std::to_string(i) +
                 "页</a></li>\r\n";
    }
    const std::vector<Case> cases = {
        {"empty sample", "", {}, true, ""},
        {"span", kSample, {{"128", "整数型"}}, true, ""},
        {"span without groups", kSample, {{"128", "整数型"}}, false, ""},
        {"target not in sample", "ID:42", {{"43", "整数型"}}, true, ""},
        {"link on a page",
         "<a href=\"/p/9.html\">第9页</a>",
         {{"/p/9.html", "通常方式"}},
         true,
         links},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w().超级列表框_待取文本.delete_all_rows();
        std::vector<TargetEntry> rows;
        for (const auto& [text, attribute] : c.rows) {
            add_target(text, attribute);
            rows.push_back({G(text), G(attribute)});
        }
        w().编辑框_待生成文本.set_text(G(c.sample));
        w().编辑框_源文本.set_text(G(c.source));
        w().选择框_子匹配模式.set_ticked(c.submatch);
        w().高级选择夹_主.set_current_page(0);
        w().工具条1.set_pressed(0, true);
        click("按钮_生成表达式");
        w().wait_for_generation();
        const CheckedGeneration expected =
            generate_checked(G(c.sample), rows, c.submatch, G(c.source), {});
        EXPECT_EQ(w().编辑框_表达式.text(), expected.expression);
        EXPECT_EQ(w().状态条1.part_text(1), expected.status);
        EXPECT_EQ(w().高级选择夹_主.current_page(), 1);
        EXPECT_TRUE(w().工具条1.pressed(1));
        EXPECT_FALSE(w().generating());
    }
}

TEST_F(GenerateWindowTest, SlowGenerationKeepsTheWindowAnsweringAndCancels) {
    struct Case {
        const char* what;
        std::function<void()> cancel;
    };
    const std::vector<Case> cases = {
        {"Esc", [&] { QTest::keyClick(find<QWidget>("编辑框_待生成文本"), Qt::Key_Escape); }},
        {"生成 again", [&] { click("按钮_生成表达式"); }},
    };
    prepare_slow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w().高级选择夹_主.set_current_page(0);
        bool fired = false;
        QTimer::singleShot(50, [&] { fired = true; });
        const auto t0 = Clock::now();
        click("按钮_生成表达式");
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.5);  // returned
        spin(600);
        EXPECT_TRUE(fired);
        ASSERT_TRUE(w().generating());
        EXPECT_EQ(status().rfind("正在生成… ", 0), 0u) << status();
        EXPECT_TRUE(ui::busy_cursor_shown());

        c.cancel();
        EXPECT_LT(seconds_to_end(), 0.5);
        EXPECT_EQ(status(), "已取消生成");
        EXPECT_EQ(U(w().编辑框_表达式.text()), "typed");
        EXPECT_EQ(w().高级选择夹_主.current_page(), 0);
        EXPECT_FALSE(ui::busy_cursor_shown());
    }
}

TEST_F(GenerateWindowTest, InputsEditedDuringTheRunDropItsResult) {
    struct Case {
        const char* what;
        std::function<void()> edit;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, false},
        {"sample", [&] { w().编辑框_待生成文本.set_text("ID:42"); }, true},
        {"target added", [&] { add_target("span", "通常方式"); }, true},
        {"target's kind", [&] { w().超级列表框_待取文本.set_cell(0, 1, G("通常方式")); }, true},
        {"sub-match tick", [&] { w().选择框_子匹配模式.set_ticked(false); }, true},
        {"source", [&] { w().编辑框_源文本.set_text(G("其他")); }, true},
        {"source set to the same text", [&] { w().编辑框_源文本.set_text(kSample); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w().超级列表框_待取文本.delete_all_rows();
        add_target("128", "整数型");
        w().编辑框_待生成文本.set_text(kSample);
        w().编辑框_源文本.set_text(kSample);
        w().选择框_子匹配模式.set_ticked(true);
        w().编辑框_表达式.set_text("typed");
        w().高级选择夹_主.set_current_page(0);
        click("按钮_生成表达式");
        c.edit();  // before the window has heard the generation end
        w().wait_for_generation();
        if (c.dropped) {
            EXPECT_EQ(U(w().编辑框_表达式.text()), "typed");
            EXPECT_EQ(status(), "生成期间样本、待取文本或源文本有改动，结果未采用，请重新生成");
            EXPECT_EQ(w().高级选择夹_主.current_page(), 0);
        } else {
            const std::vector<TargetEntry> rows = {{"128", G("整数型")}};
            EXPECT_EQ(w().编辑框_表达式.text(),
                      generate_checked(kSample, rows, true, kSample, {}).expression);
            EXPECT_EQ(w().高级选择夹_主.current_page(), 1);
        }
    }
}

TEST_F(GenerateWindowTest, MatchRunOvertakesAGeneration) {
    prepare_slow();
    click("按钮_生成表达式");
    spin(400);
    ASSERT_TRUE(w().generating());
    w().编辑框_源文本.set_text("xtypedx");  // what the match runs over
    click("按钮_匹配");
    const auto t0 = Clock::now();
    w().wait_for_tasks();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.5);
    EXPECT_EQ(U(w().编辑框_表达式.text()), "typed");
    EXPECT_EQ(status(), "匹配成功 - 匹配数量： 1   子匹配数量： 0");
    EXPECT_FALSE(ui::busy_cursor_shown());
}

TEST_F(GenerateWindowTest, ClosingTheWindowDuringAGenerationEndsIt) {
    struct Case {
        const char* what;
        bool close_first;  // the window's close, or only its destruction
    };
    for (const Case& c : {Case{"closed", true}, Case{"destroyed", false}}) {
        SCOPED_TRACE(c.what);
        if (!window_) {
            window_ = std::make_unique<app::MainWindow>(dir_);
            window_->start();
        }
        prepare_slow();
        click("按钮_生成表达式");
        spin(300);
        ASSERT_TRUE(w().generating());
        const auto t0 = Clock::now();
        if (c.close_first) {
            w().窗口.close();
            spin(50);
        }
        window_.reset();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.0);
        spin(50);  // nothing of the window is called any more
    }
}

}  // namespace
}  // namespace xlt::test
