// The window as a new user meets it: loads that never hold the window, messages that
// say what just happened, code that follows the ticks, pages that cannot be opened, and
// the small things (translated dialogs, whole texts of cut cells, undoing 生成).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/side_commands.h"
#include "app/window_indexes.h"
#include "gui_support.h"
#include "source/source_loading.h"
#include "support/http_test_server.h"
#include "support/user_folders.h"
#include "sys/file_dialog.h"

namespace xlt::app {
namespace {

using test::G;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Server = testing::TestHttpServer;
using test::find;
using test::U;

// Answers the input box with an address and every question with `answer`.
class Answers {
public:
    Answers(std::string address, ui::Answer answer) {
        previous_ = ui::set_box_answerer([this, address, answer](const ui::BoxRequest& r) {
            requests.push_back(r);
            if (r.kind == ui::BoxKind::input) {
                return ui::BoxReply{ui::Answer::ok, address, true};
            }
            return ui::BoxReply{answer, {}, opened};
        });
    }
    ~Answers() { ui::set_box_answerer(previous_); }
    std::vector<ui::BoxRequest> requests;
    bool opened = true;

private:
    ui::BoxAnswerer previous_;
};

class RoughEdgesTest : public test::WindowTest {
protected:
    void click(const char* button) { find<QAbstractButton>(button)->click(); }
    std::string status() { return U(w().状态条1.part_text(1)); }
    void wait_for_load(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = Clock::now() + limit;
        while (w().loading() && Clock::now() < end) {
            QTest::qWait(10);
        }
        ASSERT_FALSE(w().loading());
    }
    // The source page shown and its box focused in the active window, where Esc reaches
    // the window.
    void focus_source_box() {
        w().高级选择夹_主.set_current_page(1);
        w().窗口.widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w().窗口.widget()));
        find("编辑框_源文本")->setFocus();
    }
    // The two ways to stop a load: Esc pressed in the box, and a second click.
    struct CancelWay {
        std::string what;
        std::function<void()> cancel;
    };
    std::vector<CancelWay> cancel_ways() {
        return {
            {"Esc", [] { QTest::keyClick(find("编辑框_源文本"), Qt::Key_Escape); }},
            {"second click", [this] { click("按钮8"); }},
        };
    }
};

// A server that accepts and never answers: the window stays responsive while it waits,
// shows that it is reading, and Esc or a second click stops it at once, keeping the box.
TEST_F(RoughEdgesTest, DownloadRunsOffTheWindowAndCancels) {
    Server server({{"/silent", Server::silence()}});
    ASSERT_NO_FATAL_FAILURE(focus_source_box());
    for (const CancelWay& c : cancel_ways()) {
        w().编辑框_源文本.set_text("kept");
        Answers answers(server.url("/silent"), ui::Answer::yes);
        const auto started = Clock::now();
        click("按钮8");
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(2)) << c.what;
        ASSERT_TRUE(w().loading()) << c.what;
        QTest::qWait(300);  // the window handles events meanwhile
        EXPECT_TRUE(w().loading()) << c.what;
        EXPECT_EQ(status().rfind("正在读取网页… 已读 ", 0), 0u) << c.what << ": " << status();
        c.cancel();
        wait_for_load(std::chrono::seconds(3));  // ends within about a second of the cancel
        EXPECT_EQ(status(), "已取消读取网页") << c.what;
        EXPECT_EQ(U(w().编辑框_源文本.text()), "kept") << c.what;
        EXPECT_EQ(answers.requests.size(), 1u) << c.what;  // no encoding question
    }
}

// A large page is converted and laid out for the box off the window after the encoding
// question. Esc (a key pressed on the window) or a second click then stops that too: the
// box keeps its text whole, the status bar says so, and the next download fills the box.
TEST_F(RoughEdgesTest, EscStopsAPageBeingPrepared) {
    std::string large;
    while (large.size() < (8u << 20)) {
        large += "<tr><td>第" + std::to_string(large.size() % 977) + "行</td><td>苹果</td></tr>\n";
    }
    Server server({{"/large", Server::reply(200, large)}, {"/small", Server::reply(200, "小页")}});
    ASSERT_NO_FATAL_FAILURE(focus_source_box());
    for (const CancelWay& c : cancel_ways()) {
        w().编辑框_源文本.set_text(G("原来的文本"));
        // The question is answered, and the cancel comes in the first round after it,
        // while the page is being prepared.
        bool cancelled_while_loading = false;
        Text status_then;
        auto previous = ui::set_box_answerer([&](const ui::BoxRequest& r) {
            if (r.kind == ui::BoxKind::input) {
                return ui::BoxReply{ui::Answer::ok, server.url("/large"), true};
            }
            QTimer::singleShot(0, [&] {
                cancelled_while_loading = w().loading();
                status_then = w().状态条1.part_text(1);
                c.cancel();
            });
            return ui::BoxReply{ui::Answer::yes, {}, true};
        });
        click("按钮8");
        wait_for_load(std::chrono::seconds(20));
        ui::set_box_answerer(previous);
        EXPECT_TRUE(cancelled_while_loading) << c.what;
        // Meanwhile the status bar tells the whole page's size.
        EXPECT_EQ(status_then, source::reading_page_text(large.size())) << c.what;
        EXPECT_EQ(status(), "已取消读取网页") << c.what;
        EXPECT_EQ(U(w().编辑框_源文本.text()), "原来的文本") << c.what;
        EXPECT_EQ(find<QPlainTextEdit>("编辑框_源文本")->toPlainText(), test::q("原来的文本"))
            << c.what;

        Answers answers(server.url("/small"), ui::Answer::yes);
        click("按钮8");
        wait_for_load();
        EXPECT_EQ(U(w().编辑框_源文本.text()), "小页") << c.what;
        EXPECT_EQ(status(), "读取网页成功：2 个字符") << c.what;
    }
}

TEST_F(RoughEdgesTest, SilentServerTimesOutAsAFailure) {
    Server server({{"/silent", Server::silence()}});
    sys::http::GetOptions options;
    options.timeout = std::chrono::milliseconds(500);
    w().set_download_options(options);
    w().编辑框_源文本.set_text("kept");
    Answers answers(server.url("/silent"), ui::Answer::yes);
    click("按钮8");
    wait_for_load();
    EXPECT_EQ(status(), "读取网页失败：连接超时");
    EXPECT_EQ(U(w().编辑框_源文本.text()), "kept");
}

// A load that fails, or whose bytes are text in no known encoding, leaves the source as
// it was and says why; a UTF-16 file is converted.
TEST_F(RoughEdgesTest, FailedOrDoubtfulLoadsKeepTheSource) {
    Server server({
        {"/missing", Server::reply(404, "<h1>not here</h1>")},
        {"/loop", Server::reply(302, "", "Location: /loop\r\n")},
    });
    struct PageCase {
        std::string address, status;
    };
    const std::string long_address = server.url("/") + std::string(40000, 'a');
    const std::vector<PageCase> pages = {
        {server.url("/missing"), "读取网页失败（HTTP 404）"},
        {server.url("/loop"), "读取网页失败：重定向次数过多"},
        {long_address, "读取网页失败：网址太长（" + std::to_string(long_address.size()) +
                           " 个字符，最多 32767 个）"},
    };
    for (const PageCase& c : pages) {
        w().编辑框_源文本.set_text("kept");
        Answers answers(c.address, ui::Answer::yes);
        click("按钮8");
        wait_for_load();
        EXPECT_EQ(status(), c.status) << c.address.substr(0, 80);
        EXPECT_EQ(U(w().编辑框_源文本.text()), "kept") << c.address.substr(0, 80);
        EXPECT_EQ(answers.requests.size(), 1u);  // the address only: no encoding question
    }

#ifndef _WIN32
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#else
    const fs::path fifo = dir_;  // a folder: not a regular file either
#endif
    struct FileCase {
        std::string what, bytes;
        ui::Answer answer;
        std::string status, box;
        std::size_t questions;
    };
    const std::vector<FileCase> files = {
        {"UTF-16", std::string("\xFF\xFE-N\x87\x65!\0", 8), ui::Answer::no,
         "读取文件成功：3 个字符", "中文!", 0},
        {"binary, kept", std::string("\x89PNG\r\n\x1A\n\0\0", 10), ui::Answer::no, "已取消读取文件",
         "kept", 1},
        {"binary, loaded anyway", std::string("PK\x03\x04\0\0", 6), ui::Answer::yes,
         "读取文件成功：4 个字符；第 5 字节是 NUL，其后 2 字节未读入", "PK\x03\x04", 1},
        {"a FIFO", "", ui::Answer::yes, "读取文件失败：不是普通文件", "kept", 0},
    };
    for (const FileCase& c : files) {
        w().编辑框_源文本.set_text("kept");
        fs::path file = fifo;
        if (c.what != "a FIFO") {
            file = dir_ / "file.bin";
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        }
        auto previous = sys::file_dialog::set_handler([&](const sys::file_dialog::Options&) {
            sys::file_dialog::Answer a;
            a.paths = {file.string()};
            return a;
        });
        Answers answers("", c.answer);
        click("按钮7");
        wait_for_load();
        sys::file_dialog::set_handler(previous);
        EXPECT_EQ(status(), c.status) << c.what;
        EXPECT_EQ(U(w().编辑框_源文本.text()), c.box) << c.what;
        EXPECT_EQ(answers.requests.size(), c.questions) << c.what;
    }
}

// Every load writes its own outcome, so a failure never outlives the success after it.
TEST_F(RoughEdgesTest, LoadMessagesReplaceStaleOnes) {
    Server server({{"/ok", Server::reply(200, "abc")}});
    const std::string failing = "http://127.0.0.1:" + std::to_string(Server::closed_port()) + "/";
    const std::vector<std::pair<std::string, std::string>> steps = {
        {failing, "读取网页失败：连接被拒绝"},
        {server.url("/ok"), "读取网页成功：3 个字符"},
        {failing, "读取网页失败：连接被拒绝"},
        {server.url("/ok"), "读取网页成功：3 个字符"},
    };
    for (const auto& [address, expected] : steps) {
        Answers answers(address, ui::Answer::no);
        click("按钮8");
        wait_for_load();
        EXPECT_EQ(status(), expected) << address;
    }
    const fs::path file = dir_ / "a.txt";
    std::ofstream(file, std::ios::binary) << "12345";
    auto previous = sys::file_dialog::set_handler([&](const sys::file_dialog::Options&) {
        sys::file_dialog::Answer a;
        a.paths = {file.string()};
        return a;
    });
    click("按钮7");
    wait_for_load();
    sys::file_dialog::set_handler(previous);
    EXPECT_EQ(status(), "读取文件成功：5 个字符");
}

// The question's default follows what the page declares; closing it reads nothing in.
TEST_F(RoughEdgesTest, EncodingQuestionDefaultsToTheDeclaredCharset) {
    Server server({
        {"/header-gbk", Server::reply(200, "x", "Content-Type: text/html; charset=GBK\r\n")},
        {"/header-utf8", Server::reply(200, "x", "Content-Type: text/html; charset=utf-8\r\n")},
        {"/meta-gb2312", Server::reply(200, "<head><meta charset=\"gb2312\"></head>")},
        {"/meta-http-equiv", Server::reply(200,
                                           "<META http-equiv=\"Content-Type\" content=\"text/html; "
                                           "charset=gbk\">")},
        {"/header-wins",
         Server::reply(200, "<meta charset=gbk>", "Content-Type: text/html; charset=UTF-8\r\n")},
        {"/nothing", Server::reply(200, "<p>x</p>")},
    });
    const std::vector<std::pair<std::string, ui::Answer>> cases = {
        {"/header-gbk", ui::Answer::no},   {"/header-utf8", ui::Answer::yes},
        {"/meta-gb2312", ui::Answer::no},  {"/meta-http-equiv", ui::Answer::no},
        {"/header-wins", ui::Answer::yes}, {"/nothing", ui::Answer::yes},
    };
    for (const auto& [path, expected] : cases) {
        w().编辑框_源文本.set_text("kept");
        Answers answers(server.url(path), ui::Answer::cancel);
        click("按钮8");
        wait_for_load();
        ASSERT_EQ(answers.requests.size(), 2u) << path;
        EXPECT_EQ(answers.requests[1].default_answer, expected) << path;
        EXPECT_TRUE(answers.requests[1].close_cancels) << path;
        EXPECT_EQ(U(w().编辑框_源文本.text()), "kept") << path;
        EXPECT_EQ(status(), "已取消读取网页") << path;
    }
}

// The code passes on the ticks the tester used; the start state gives the templates.
TEST_F(RoughEdgesTest, CodeFollowsTheTicks) {
    w().编辑框_表达式.set_text("\\d+");
    const std::string start = U(codegen::generate_code(0, 0, "\\d+"));
    click("按钮9");
    EXPECT_EQ(U(w().编辑框_生成代码.text()), start);

    struct Case {
        bool global, case_sensitive, multiline;
        int library;
        std::vector<std::string> lines;  // lines the code must hold
    };
    const std::vector<Case> cases = {
        {true, true, true, 0, {".如果真 (局_正则.创建 (“\\d+”, 源文本, 真, 真, 真,真) ＝ 假)"}},
        {false, false, false, 0, {".如果真 (局_正则.创建 (“\\d+”, 源文本, 假, 假, 假,真) ＝ 假)"}},
        {true,
         true,
         false,
         1,
         {".如果真 (局_正则.创建 (“\\d+”, 真) ＝ 假)", "局_正则.多行模式 ＝ 假"}},
        {true,
         false,
         true,
         1,
         {".如果真 (局_正则.创建 (“\\d+”, 假) ＝ 假)", "局_正则.多行模式 ＝ 真"}},
    };
    for (const Case& c : cases) {
        w().选择框_全局.set_ticked(c.global);
        w().选择框_区分大小写.set_ticked(c.case_sensitive);
        w().选择框_多行模式.set_ticked(c.multiline);
        w().组合框1.set_selected_index(c.library);
        for (const char* button : {"按钮9", "按钮_生成"}) {
            Answers answers("", ui::Answer::yes);  // 是 to the quote question
            click(button);
            const std::string code = U(w().编辑框_生成代码.text());
            for (const std::string& line : c.lines) {
                EXPECT_NE(code.find("\r\n" + line + "\r\n"), std::string::npos)
                    << button << " " << c.library << " " << line;
            }
        }
    }
}

// A line break at the end of the expression is dropped, one inside it joined in.
TEST_F(RoughEdgesTest, LineBreaksOfTheExpressionKeepTheCodeValid) {
    w().编辑框_表达式.set_text(G("a\r\nb\r\n\r\n"));
    click("按钮9");
    const std::string code = U(w().编辑框_生成代码.text());
    EXPECT_NE(code.find("\r\n.如果真 (局_正则.创建 (“a” ＋ #换行符 ＋ “b”, 源文本, "),
              std::string::npos)
        << code;
}

TEST_F(RoughEdgesTest, PagesThatCannotBeOpenedGiveTheAddress) {
    test::set_cache_home(dir_ / "cache");
    struct Case {
        std::string what;
        std::function<void()> click;
        std::string address;
    };
    const std::vector<Case> cases = {
        {"检查更新", [&] { w().handle_tool_bar_click(kCheckUpdateButton); },
         "https://xilitong.example.org/forum/space/maker"},
        {"体验反馈", [&] { w().handle_tool_bar_click(kFeedbackButton); },
         "https://xilitong.example.org/forum/feedback/"},
        {"教程", [&] { click("按钮_教程"); },
         test::plain_file_address(dir_ / "cache" / "xilitong" / "tutorial.html")},
    };
    for (const Case& c : cases) {
        Answers answers("", ui::Answer::ok);
        answers.opened = false;
        c.click();
        ASSERT_EQ(answers.requests.size(), 2u) << c.what;
        EXPECT_EQ(answers.requests[0].kind, ui::BoxKind::browser) << c.what;
        EXPECT_EQ(answers.requests[1].kind, ui::BoxKind::message) << c.what;
        EXPECT_EQ(U(answers.requests[1].text), "无法打开浏览器，请手动访问：" + c.address)
            << c.what;
        EXPECT_EQ(answers.requests[1].buttons, ui::Buttons::ok) << c.what;
    }
    // A browser that starts says nothing.
    Answers answers("", ui::Answer::ok);
    click("按钮_教程");
    EXPECT_EQ(answers.requests.size(), 1u);
    test::unset_cache_home();
}

TEST_F(RoughEdgesTest, ToolkitDialogsSpeakChinese) {
    // The file dialog's own texts come from the toolkit's translations.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("打开"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

TEST_F(RoughEdgesTest, CutResultCellShowsItsWholeTextAsTip) {
    w().编辑框_表达式.set_text("<[a-z]+>x+|y");
    const std::string long_match = "<b>" + std::string(60, 'x');
    w().编辑框_源文本.set_text(long_match + " y");
    w().高级选择夹_主.set_current_page(1);
    click("按钮_匹配");
    w().wait_for_match();
    ASSERT_EQ(w().超级列表框_匹配结果.row_count(), 2);
    auto* view = find<QTreeView>("超级列表框_匹配结果");
    view->header()->resizeSection(1, 100);  // dragged narrower than the long match
    QApplication::processEvents();
    const auto tip_at = [&](int row) {
        QToolTip::hideText();
        const QRect cell = view->visualRect(view->model()->index(row, 1));
        QHelpEvent event(QEvent::ToolTip, cell.center(),
                         view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(tip_at(1).isEmpty());  // "y" is shown whole
    const QString tip = tip_at(0);
    EXPECT_TRUE(tip.contains(QString::fromStdString("&lt;b&gt;" + std::string(60, 'x'))))
        << tip.toStdString();
}

TEST_F(RoughEdgesTest, GenerateCanBeUndoneInTheExpressionBox) {
    w().高级选择夹_主.set_current_page(1);
    auto* edit = find<QPlainTextEdit>("编辑框_表达式");
    edit->setFocus();
    QTest::keyClicks(edit, "typed");
    w().编辑框_待生成文本.set_text("abc");
    click("按钮_生成表达式");
    w().wait_for_generation();
    ASSERT_NE(U(w().编辑框_表达式.text()), "typed");
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(U(w().编辑框_表达式.text()), "typed");
}

}  // namespace
}  // namespace xlt::app
