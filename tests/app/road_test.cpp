// The main road on the real window: targets and 生成, 匹配 and the result list, code
// generation and copying, and loading the source from a file or a web address.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gui_support.h"
#include "support/http_test_server.h"
#include "sys/file_dialog.h"

namespace xlt::app {
namespace {

using test::G;

namespace fs = std::filesystem;
using test::find;
using test::U;

// Answers the modal boxes in order; every request is kept.
class BoxScript {
public:
    // Replies are handed out front first, one per box, and each request is recorded before its
    // reply is chosen, so a test can check both the texts of the boxes and their order. A box
    // beyond the script fails the test and is answered with cancel.
    explicit BoxScript(std::deque<ui::BoxReply> replies) : replies_(std::move(replies)) {
        // The answerer captures this, so the script must outlive every box shown while it is
        // installed; the answerer in place before is kept so it can be put back.
        previous_ = ui::set_box_answerer([this](const ui::BoxRequest& request) {
            requests.push_back(request);
            if (replies_.empty()) {
                ADD_FAILURE() << "unexpected box: " << U(request.text);
                return ui::BoxReply{ui::Answer::cancel, {}, false};
            }
            ui::BoxReply reply = replies_.front();
            replies_.pop_front();
            return reply;
        });
    }
    // Puts the earlier answerer back first, then fails the test if any scripted reply was never
    // used, meaning the window showed fewer boxes than expected.
    ~BoxScript() {
        ui::set_box_answerer(previous_);
        EXPECT_TRUE(replies_.empty()) << replies_.size() << " answers left unused";
    }
    std::vector<ui::BoxRequest> requests;

private:
    std::deque<ui::BoxReply> replies_;
    ui::BoxAnswerer previous_;
};

// Reply for the input box: OK with the typed text, as the address question expects.
ui::BoxReply confirm_input(std::string_view text) {
    return {ui::Answer::ok, Text(text), true};
}
// Reply for a button question; it carries no text.
ui::BoxReply answer(ui::Answer a) {
    return {a, {}, true};
}

// Answers the file dialog with one path, or cancels it.
class FileDialogScript {
public:
    // With a path, the dialog answers that one path and echoes the requested filter back. With
    // nothing, it returns an Answer with no paths, which the window treats as a cancel: the
    // cancelled case keeps the box and leaves the status empty.
    explicit FileDialogScript(std::optional<std::string> path) {
        previous_ =
            sys::file_dialog::set_handler([this, path](const sys::file_dialog::Options& request) {
                requests.push_back(request);
                sys::file_dialog::Answer a;
                if (path) {
                    a.paths = {*path};
                    a.selected_filter = request.selected_filter;
                }
                return a;
            });
    }
    // Restores the handler that was in place, so each case's script ends with its scope.
    ~FileDialogScript() { sys::file_dialog::set_handler(previous_); }
    std::vector<sys::file_dialog::Options> requests;

private:
    sys::file_dialog::Handler previous_;
};

class RoadTest : public test::WindowTest {
protected:
    // Clicks and waits for the work it may have started.
    void click(const char* button) {
        // Waiting on the window's tasks makes the results of 匹配 or 生成 ready before the next
        // assertion reads them.
        find<QAbstractButton>(button)->click();
        w().wait_for_tasks();
    }
    // Runs the message loop until the window's load has ended (bounded).
    void wait_for_load() {
        // At most 1000 rounds of 10 ms, about ten seconds; a load still running after that fails
        // the test.
        for (int i = 0; i < 1000 && w().loading(); ++i) {
            QTest::qWait(10);
        }
        ASSERT_FALSE(w().loading());
    }
    std::string status() { return U(w().状态条1.part_text(1)); }

    std::vector<std::string> result_columns() {
        std::vector<std::string> out;
        for (int c = 0; c < w().超级列表框_匹配结果.column_count(); ++c) {
            out.push_back(U(w().超级列表框_匹配结果.column(c).title));
        }
        return out;
    }
    // Rows are sized from row_count up front, and each gets every column, so a group that took no
    // part shows as an empty string rather than a short row.
    std::vector<std::vector<std::string>> result_rows() {
        const ui::ReportList& list = w().超级列表框_匹配结果;
        std::vector<std::vector<std::string>> rows(list.row_count());
        for (int r = 0; r < list.row_count(); ++r) {
            for (int c = 0; c < list.column_count(); ++c) {
                rows[r].push_back(U(list.cell(r, c)));
            }
        }
        return rows;
    }
    // Binary mode writes the bytes unchanged, keeping CR LF, 0x1A and NUL as given. Files are
    // written while the case table is built, before any click.
    std::string write_file(const std::string& name, std::string_view bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

// The sample text, and the expression 生成 makes from it when 128 is taken as an integer. The target
// becomes (\d+), the text around it becomes lazy [\S\s]*? runs, and only a few characters next to
// each end stay literal, such as m\> before it and \</ after it.
const std::string kSpan = "<span class=num>128</span>";
const std::string kSpanExpression = R"(\<[a-z][\S\s]*?[a-z]m\>(\d+)\</[\S\s]*?[a-z]n\>)";

TEST_F(RoadTest, GenerateMatchAndCopyCode) {
    // Targets and 生成.
    w().编辑框_待生成文本.set_text(kSpan);
    // The target is typed as key presses rather than set with set_text.
    QTest::keyClicks(find<QLineEdit>("编辑框_待取文本"), "128");
    w().组合框_文本属性.set_selected_index(1);  // 整数型
    click("按钮_添加");
    click("按钮_生成表达式");
    EXPECT_EQ(w().编辑框_表达式.text(), kSpanExpression);
    // After 生成, the main tab shows page 1, and the tool bar marks button 1 pressed and button 0
    // not.
    EXPECT_EQ(w().高级选择夹_主.current_page(), 1);
    EXPECT_TRUE(w().工具条1.pressed(1));
    EXPECT_FALSE(w().工具条1.pressed(0));

    // 匹配 over three spans.
    w().编辑框_源文本.set_text(kSpan + "\r\n<span class=num>22</span> " + kSpan);
    click("按钮_匹配");
    EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), 2);
    // Three matches, one group each.
    EXPECT_EQ(status(), "匹配成功 - 匹配数量： 3   子匹配数量： 1");
    EXPECT_EQ(result_columns(), (std::vector<std::string>{"序号", "匹配文本", "子匹配文本1"}));
    EXPECT_EQ(
        result_rows(),
        (std::vector<std::vector<std::string>>{
            {"1", kSpan, "128"}, {"2", "<span class=num>22</span>", "22"}, {"3", kSpan, "128"}}));
    // Each column as wide as what it shows.
    EXPECT_GT(w().超级列表框_匹配结果.column(1).width, w().超级列表框_匹配结果.column(0).width);
    EXPECT_GT(w().超级列表框_匹配结果.column(1).width, w().超级列表框_匹配结果.column(2).width);

    // Code from each template, copied.
    for (int library = 0; library < 2; ++library) {
        for (int mode = 0; mode < 2; ++mode) {
            w().组合框1.set_selected_index(library);
            w().组合框2.set_selected_index(mode);
            // Page 1 is set first, so the check after 按钮9 shows that the page did not move.
            w().高级选择夹_表达式匹配.set_current_page(1);
            click("按钮9");
            const Text code = w().编辑框_生成代码.text();
            EXPECT_TRUE(code.starts_with(G(".版本 2\r\n"))) << library << mode;
            // The expression appears whole between the Chinese quote marks of a string literal.
            EXPECT_NE(code.find(G("“") + kSpanExpression + G("”")), Text::npos);
            EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), 1);  // 按钮9 keeps the page
            // 按钮10 copies the code box, and the clipboard must then equal the code text.
            click("按钮10");
            EXPECT_EQ(status(), "复制成功");
            EXPECT_EQ(QApplication::clipboard()->text().toStdString(), U(code));
        }
    }
}

// The sample link's address is not in the page, yet 生成 must still find the 30 nav links, while the
// logo link, with a different class, is not among the rows.
TEST_F(RoadTest, GenerateFromOneLinkTakesEveryLinkOfThePage) {
    std::string page = "<div class=\"top\"><a class=\"logo\" href=\"/\">首页</a></div>\r\n<ul>\r\n";
    std::vector<std::vector<std::string>> expected;
    for (int i = 1; i <= 30; ++i) {
        const std::string href = "/docs/" + std::to_string(i) + ".html";
        page += "  <li><a class=\"nav\" href=\"" + href + "\">第" + std::to_string(i) +
                "章</a></li>\r\n";
        // Each expected row holds the index, a blank for the whole match (cleared below) and the
        // href taken by the group.
        expected.push_back({std::to_string(i), "", href});
    }
    page += "</ul>\r\n";
    w().编辑框_源文本.set_text(G(page));
    w().编辑框_待生成文本.set_text(G(R"x(<a class="nav" href="/docs/intro.html">入门</a>)x"));
    QTest::keyClicks(find<QLineEdit>("编辑框_待取文本"), "/docs/intro.html");
    click("按钮_添加");
    click("按钮_生成表达式");
    // The status counts the same-kind records found in the source: 30.
    EXPECT_EQ(status(), "生成成功：源文本中找到 30 条同类记录，全部取到");

    click("按钮_匹配");
    std::vector<std::vector<std::string>> rows = result_rows();
    for (auto& row : rows) {
        row[1].clear();  // the whole link; the address is what counts
    }
    EXPECT_EQ(rows, expected);
}

TEST_F(RoadTest, MatchFailuresAndColumnsOfAnEarlierRun) {
    struct Case {
        std::string expression, source;
        bool global, case_sensitive, multiline;
        std::string status;
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> rows;
    };
    // Each case sets all three ticks and names the columns and rows expected. A failed run leaves
    // only 序号 and 匹配文本 and no rows. It can fail through an invalid pattern such as "(", through
    // finding nothing, or through (a+)+b over 30 a's, which has no match because each b follows an
    // X. In (a)|(b) over b, group 1 took no part, so its cell is empty. Unticked 全局 stops after
    // the first match. With 多行模式 ticked, ^ and $ match at CR LF line ends.
    const std::vector<Case> cases = {
        {"(a)|(b)",
         "b",
         true,
         false,
         false,
         "匹配成功 - 匹配数量： 1   子匹配数量： 2",
         {"序号", "匹配文本", "子匹配文本1", "子匹配文本2"},
         {{"1", "b", "", "b"}}},
        {"\\d",
         "1 2",
         true,
         false,
         false,
         "匹配成功 - 匹配数量： 2   子匹配数量： 0",
         {"序号", "匹配文本"},
         {{"1", "1"}, {"2", "2"}}},
        {"(", "abc", true, false, false, "匹配失败", {"序号", "匹配文本"}, {}},
        {"x", "abc", true, false, false, "匹配失败", {"序号", "匹配文本"}, {}},
        {"(a+)+b",
         std::string(30, 'a') + "Xb",
         true,
         false,
         false,
         "匹配失败",
         {"序号", "匹配文本"},
         {}},
        {"\\d",
         "1 2",
         false,
         false,
         false,
         "匹配成功 - 匹配数量： 1   子匹配数量： 0",
         {"序号", "匹配文本"},
         {{"1", "1"}}},
        {"ABC", "abc", true, true, false, "匹配失败", {"序号", "匹配文本"}, {}},
        {"ABC",
         "abc",
         true,
         false,
         false,
         "匹配成功 - 匹配数量： 1   子匹配数量： 0",
         {"序号", "匹配文本"},
         {{"1", "abc"}}},
        {"^b$",
         "a\r\nb",
         true,
         false,
         true,
         "匹配成功 - 匹配数量： 1   子匹配数量： 0",
         {"序号", "匹配文本"},
         {{"1", "b"}}},
        {"=#引号(.)#引号",
         "a=\"中\"",
         true,
         false,
         false,
         "匹配成功 - 匹配数量： 1   子匹配数量： 1",
         {"序号", "匹配文本", "子匹配文本1"},
         {{"1", "=\"中\"", "中"}}},
    };
    // All three ticks are set every round, so no case inherits another's ticks.
    for (const Case& c : cases) {
        w().编辑框_表达式.set_text(G(c.expression));
        w().编辑框_源文本.set_text(G(c.source));
        w().选择框_全局.set_ticked(c.global);
        w().选择框_区分大小写.set_ticked(c.case_sensitive);
        w().选择框_多行模式.set_ticked(c.multiline);
        click("按钮_匹配");
        EXPECT_EQ(status(), c.status) << c.expression;
        EXPECT_EQ(result_columns(), c.columns) << c.expression;
        EXPECT_EQ(result_rows(), c.rows) << c.expression;
        // The result page is shown even when the run fails.
        EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), 2);
    }
}

// The expression holds Chinese quote marks, so 按钮_生成 first asks whether to handle them. 否 writes
// no code and keeps page 1; 是 turns them into #引号 in the code and moves to page 4.
TEST_F(RoadTest, QuestionBeforeGeneratingCode) {
    w().编辑框_表达式.set_text(G("a=“(.*?)”"));
    {
        // Each script lives in its own block, so its destructor checks that its one reply was used
        // before the next click.
        BoxScript boxes({answer(ui::Answer::no)});
        click("按钮_生成");
        ASSERT_EQ(boxes.requests.size(), 1u);
        EXPECT_EQ(U(boxes.requests[0].title), "友情提醒");
        EXPECT_EQ(boxes.requests[0].buttons, ui::Buttons::yes_no);
        EXPECT_TRUE(U(boxes.requests[0].text).starts_with("“是否智能处理引号"));
        EXPECT_EQ(w().编辑框_生成代码.text(), "");
        EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), 1);
    }
    {
        BoxScript boxes({answer(ui::Answer::yes)});
        click("按钮_生成");
        EXPECT_NE(w().编辑框_生成代码.text().find(G("(“a=#引号(.*?)#引号”, 源文本")), Text::npos);
        EXPECT_EQ(w().高级选择夹_表达式匹配.current_page(), 4);
    }
}

// Each case names the path the dialog returns, plus the box text and status expected. Counts are
// characters: the GBK text 中文 CR LF line gives 2 + 2 + 4 = 8. A 0x1A byte ends the read: in ab
// 0x1A cd only the 2 bytes before it are read, and the status says 3 bytes were left. A character
// outside GBK becomes ?. A missing path or a folder fails and keeps the box.
TEST_F(RoadTest, LoadFromFile) {
    const std::string before = "typed by hand";
    struct Case {
        std::string what;
        std::optional<std::string> path;  // nothing: the dialog is cancelled
        std::string expected_box;         // UTF-8, or the GBK bytes for raw files
        std::string expected_status;
        bool read_only = false;
    };
    const std::string gbk_text = G("中文\r\nline");
    const std::vector<Case> cases = {
        {"cancelled", std::nullopt, before, ""},
        {"GBK file", write_file("a.txt", gbk_text), gbk_text, "读取文件成功：8 个字符"},
        {"read-only file", write_file("ro.txt", "read only"), "read only", "读取文件成功：9 个字符",
         true},
        {"0x1A ends it",
         write_file("eof.txt",
                    "ab\x1A"
                    "cd"),
         "ab", "读取文件成功：2 个字符；第 3 字节是文件结束符 0x1A，其后 3 字节未读入"},
        {"UTF-8 file converted", write_file("u.txt", "\xE4\xB8\xAD\xE6\x96\x87"), G("中文"),
         "读取文件成功：2 个字符"},
        {"UTF-8 with BOM",
         write_file("bom.txt",
                    "\xEF\xBB\xBF"
                    "a\xE0\xB8\x81"
                    "b"),
         "a?b", "读取文件成功：3 个字符，其中 1 个不在 GBK 中，已换成 ?"},
        {"empty file", write_file("empty.txt", ""), "", "读取文件成功：0 个字符"},
        {"missing file", (dir_ / "nope.txt").string(), before, "读取文件失败：文件不存在"},
        {"a folder", dir_.string(), before, "读取文件失败：不是普通文件"},
    };
    for (const Case& c : cases) {
        // Owner read only, replacing all other bits, so the load must succeed on a file that
        // cannot be written.
        if (c.read_only) {
            fs::permissions(*c.path, fs::perms::owner_read, fs::perm_options::replace);
        }
        // The box and status are reset each round, so the cancelled case can show that nothing was
        // written.
        w().编辑框_源文本.set_text(before);
        w().状态条1.set_part_text(1, "");
        // One dialog script per round; its destructor restores the handler before the next case.
        FileDialogScript dialog(c.path);
        click("按钮7");
        wait_for_load();
        // Exactly one dialog, titled 从文本导入, with two filters, requiring an existing file and
        // allowing only one.
        ASSERT_EQ(dialog.requests.size(), 1u) << c.what;
        EXPECT_EQ(U(dialog.requests[0].title), "从文本导入") << c.what;
        EXPECT_EQ(dialog.requests[0].filters.size(), 2u) << c.what;
        EXPECT_TRUE(dialog.requests[0].must_exist) << c.what;
        EXPECT_FALSE(dialog.requests[0].multiple) << c.what;
        EXPECT_EQ(w().编辑框_源文本.text(), c.expected_box) << c.what;
        EXPECT_EQ(status(), c.expected_status) << c.what;
    }
}

TEST_F(RoadTest, LoadFromUrl) {
    using Server = testing::TestHttpServer;
    const std::string utf8_page = "<p>\xE4\xB8\xAD\xE6\x96\x87</p>";  // 中文
    // Each route gives one kind of reply: a UTF-8 page, the same text in GBK, a body with a NUL, a
    // redirect to /utf8 and a 404.
    Server server({{"/utf8", Server::reply(200, utf8_page)},
                   {"/gbk", Server::reply(200, G("<p>中文</p>"))},
                   {"/nul", Server::reply(200, std::string("ab\0cd", 5))},
                   {"/moved", Server::reply(302, "", "Location: /utf8\r\n")},
                   {"/missing", Server::reply(404, "not here")}});
    const std::string before = "typed by hand";
    struct Case {
        std::string what;
        std::string address;
        std::optional<ui::Answer> encoding;  // nothing: the page could not be read, no question
        std::string expected_box;
        std::string expected_status;
    };
    // Host and port without a scheme, used by the backslash and no-scheme addresses.
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // The encoding answer decides the text. Yes reads the page as UTF-8, so <p>中文</p> is 9
    // characters, while the same bytes read as GBK give 10 and the box holds them unchanged. The
    // NUL body stops after ab, leaving 3 of its 5 bytes unread. A 404, a refused connection or an
    // empty address asks no encoding question and keeps the box.
    const std::vector<Case> cases = {
        {"UTF-8 page as UTF-8", server.url("/utf8"), ui::Answer::yes, G("<p>中文</p>"),
         "读取网页成功：9 个字符"},
        {"UTF-8 page as GBK", server.url("/utf8"), ui::Answer::no, utf8_page,
         "读取网页成功：10 个字符"},
        {"GBK page as GBK", server.url("/gbk"), ui::Answer::no, G("<p>中文</p>"),
         "读取网页成功：9 个字符"},
        {"cut at NUL", server.url("/nul"), ui::Answer::no, "ab",
         "读取网页成功：2 个字符；第 3 字节是 NUL，其后 3 字节未读入"},
        {"redirect", server.url("/moved"), ui::Answer::yes, G("<p>中文</p>"),
         "读取网页成功：9 个字符"},
        {"an error page is not the page: the box keeps its text", server.url("/missing"),
         std::nullopt, before, "读取网页失败（HTTP 404）"},
        {"backslashes as typed", "http:\\\\" + host + "\\utf8", ui::Answer::yes, G("<p>中文</p>"),
         "读取网页成功：9 个字符"},
        {"no scheme", host + "/gbk", ui::Answer::no, G("<p>中文</p>"), "读取网页成功：9 个字符"},
        {"nothing listens", "http://127.0.0.1:" + std::to_string(Server::closed_port()) + "/",
         std::nullopt, before, "读取网页失败：连接被拒绝"},
        {"empty address", "", std::nullopt, before, "读取网页失败：网址无效"},
        {"question closed", server.url("/utf8"), ui::Answer::cancel, before, "已取消读取网页"},
    };
    for (const Case& c : cases) {
        w().编辑框_源文本.set_text(before);
        w().状态条1.set_part_text(1, "");
        // The first reply answers the address box; an encoding reply is added only when the case
        // expects the page to be read.
        std::deque<ui::BoxReply> replies{confirm_input(c.address)};
        if (c.encoding) {
            replies.push_back(answer(*c.encoding));
        }
        BoxScript boxes(replies);
        click("按钮8");
        wait_for_load();
        // One request per reply, asserted before requests[1] is read.
        ASSERT_EQ(boxes.requests.size(), replies.size()) << c.what;
        EXPECT_EQ(boxes.requests[0].kind, ui::BoxKind::input);
        EXPECT_EQ(U(boxes.requests[0].title), "网站(URL)地址");
        EXPECT_EQ(U(boxes.requests[0].text), "请输入HTTP:\\\\开头的网站地址");
        if (c.encoding) {
            EXPECT_EQ(U(boxes.requests[1].title), "网页编码");
            EXPECT_EQ(U(boxes.requests[1].text), "是=UTF_8编码\r\n否=GBK_编码");
            // Closing the encoding question counts as a cancel, as the question closed case shows
            // with 已取消读取网页.
            EXPECT_TRUE(boxes.requests[1].close_cancels);
        }
        EXPECT_EQ(w().编辑框_源文本.text(), c.expected_box) << c.what;
        EXPECT_EQ(status(), c.expected_status) << c.what;
    }

    // Cancelling the address asks nothing more and reads nothing.
    w().编辑框_源文本.set_text(before);
    // Cancel on the address box: no load starts, so loading() is false without waiting, and only
    // one box was shown.
    BoxScript boxes({answer(ui::Answer::cancel)});
    click("按钮8");
    EXPECT_FALSE(w().loading());
    EXPECT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(w().编辑框_源文本.text(), before);
}

}  // namespace
}  // namespace xlt::app
