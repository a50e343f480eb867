// The state files never lose what the user typed: files the window cannot read or show
// as they are stay untouched, failed saves are told and tried again, every change is
// saved soon after it is made, and what a killed save left behind is offered back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/state_files.h"
#include "app/window_indexes.h"
#include "gui_support.h"
#include "sys/files.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "save_loop_state.h"
#endif

namespace xlt::app {
namespace {

namespace fs = std::filesystem;
using test::BoxRecorder;
using test::G;
using test::U;

const std::string kSep(ItemSeparator);

void put(const fs::path& file, const std::string& bytes) {
    ASSERT_TRUE(sys::files::write_file_atomic(file, bytes)) << file;
}

std::string bytes_of(const fs::path& file) {
    return sys::files::read_file(file).value_or("<none>");
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::vector<std::string> rows_of(const ui::ReportList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.row_count(); ++i) {
        out.push_back(U(list.cell(i, 0)) + "|" + U(list.cell(i, 1)));
    }
    return out;
}

class StateSafetyTest : public test::RunDirectoryTest {
protected:
    std::string status(const MainWindow& w) const { return U(w.状态条1.part_text(kMessagePart)); }
    // The part that tells of failed saves, or "hidden".
    std::string save_status(const MainWindow& w) const {
        return w.状态条1.part_visible(kSavePart) ? U(w.状态条1.part_text(kSavePart)) : "hidden";
    }
};

#ifndef _WIN32
// Reads files on this thread (the window's) as another user: root reads a file of mode
// 000 otherwise. The writer's thread keeps its rights, so a replace would still succeed.
class AsOtherUser {
public:
    AsOtherUser() {
        if (root_) {
            ::setfsuid(65534);
        }
    }
    ~AsOtherUser() {
        if (root_) {
            ::setfsuid(0);
        }
    }

private:
    const bool root_ = ::geteuid() == 0;
};
#endif

// A start and a close with no edit leave every file as it was, whatever it holds, and
// the status bar says which files are left alone.
TEST_F(StateSafetyTest, FilesTheWindowCannotTakeAsTheyAreAreLeftAlone) {
    std::mt19937 random(7);
    std::string binary(200000, '\0');
    for (char& c : binary) {
        c = static_cast<char>(random() & 0xFF);
    }
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;
        bool unreadable;      // mode 000, read as another user
        std::string message;  // the status bar's, after the start
        std::vector<std::string> rows = {};
    };
    const std::vector<Case> cases = {
        {"unreadable source", kSourceFile, G("源文本：三十五个字节的内容\r\n123"), true,
         "无法读取 Yool.ini（权限不足），本次不会覆盖它"},
        {"NUL in the sample", kSampleFile, std::string("sample\0after the NUL byte..", 27), false,
         "Dool.ini（含有 NUL 字节）无法原样显示，不修改这段内容就不会覆盖它"},
        {"cut GBK character", kSampleFile, G("样本") + "\xD1", false,
         "Dool.ini（含有不是 GBK 文本的字节）无法原样显示，不修改这段内容就不会覆盖它"},
        {"UTF-8 expression", kExpressionFile,
         "\xE4\xBB\xB7\xE6\xA0\xBC\xEF\xBC\x9A"
         "10\xE2\x82\xAC",
         false, "Bool.ini（含有不是 GBK 文本的字节）无法原样显示，不修改这段内容就不会覆盖它"},
        {"LF line ends", kSourceFile, "line 1\nline 2\n", false,
         "Yool.ini（换行不是 CR LF）无法原样显示，不修改这段内容就不会覆盖它"},
        {"lone CR line ends", kSampleFile, "line 1\rline 2", false,
         "Dool.ini（换行不是 CR LF）无法原样显示，不修改这段内容就不会覆盖它"},
        {"200 KB of binary", kSourceFile, binary, false,
         "Yool.ini（含有 NUL 字节）无法原样显示，不修改这段内容就不会覆盖它"},
        {"lone CRs in the target list",
         kTargetsFile,
         "[" + G("超级列表框") + "]\r" + G("待取文本") + "=abc----" + G("整数型") + kSep + "\r",
         false,
         "",
         {"abc|整数型"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path file = dir_ / c.file;
        put(file, c.bytes);
        {
            BoxRecorder boxes;
            MainWindow w(dir_);
            if (c.unreadable) {
#ifdef _WIN32
                continue;
#else
                fs::permissions(file, fs::perms::none);
                AsOtherUser other;
                w.start();
#endif
            } else {
                w.start();
            }
            EXPECT_EQ(status(w), c.message) << c.what;
            EXPECT_EQ(rows_of(w.超级列表框_待取文本), c.rows) << c.what;
            w.窗口.close();
            EXPECT_FALSE(w.窗口.visible()) << c.what;
            EXPECT_TRUE(boxes.requests.empty()) << c.what;
        }
        if (c.unreadable) {
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        }
        EXPECT_TRUE(bytes_of(file) == c.bytes) << c.what << ": " << bytes_of(file).size();
        EXPECT_FALSE(fs::exists(fs::path(file).concat(".bak"))) << c.what;
    }
}

// Text in the boxes comes back byte for byte when the file is one they can hold, so the
// check above does not hold back ordinary files.
TEST_F(StateSafetyTest, OrdinaryFilesAreNotHeldBack) {
    const std::vector<std::string> texts = {"", G("第一行\r\n\t全角：ＡＢＣ　１２３\r\n"),
                                            std::string("a\x1A"
                                                        "b",
                                                        3),
                                            G("€ 与 GBK 双字节：") + "\x81\x40", "\r\n\r\n"};
    for (const std::string& text : texts) {
        put(dir_ / kSampleFile, text);
        EXPECT_EQ(unrepresentable_because(text), "") << U(text);
        MainWindow w(dir_);
        w.start();
        EXPECT_EQ(w.编辑框_待生成文本.text(), text) << U(text);
        EXPECT_EQ(status(w), "") << U(text);
    }
}

// The user's new text wins over a file the box could not hold; the old bytes are kept
// beside it.
TEST_F(StateSafetyTest, EditedContentReplacesAHeldFileAndKeepsACopy) {
    const std::string old("sample\0after the NUL byte..", 27);
    put(dir_ / kSampleFile, old);
    put(dir_ / kExpressionFile, "a\nb");
    {
        MainWindow w(dir_);
        w.start();
        w.编辑框_待生成文本.set_text(G("新样本"));
        w.窗口.close();
    }
    EXPECT_EQ(bytes_of(dir_ / kSampleFile), G("新样本"));
    EXPECT_TRUE(bytes_of(dir_ / "Dool.ini.bak") == old);
    // The expression was not edited: still as it was, and no copy.
    EXPECT_EQ(bytes_of(dir_ / kExpressionFile), "a\nb");
    EXPECT_FALSE(fs::exists(dir_ / "Bool.ini.bak"));
}

#ifndef _WIN32
// Typing into the box of a file that could not be read: the file is still not replaced,
// and closing asks (a real message box, answered by its buttons) whether to quit
// without saving. 否 keeps the window open with the text.
TEST_F(StateSafetyTest, ClosingAsksBeforeDroppingTextOfAnUnreadableFile) {
    const std::string old = G("源文本：三十五个字节的内容\r\n123");
    put(dir_ / kSourceFile, old);
    fs::permissions(dir_ / kSourceFile, fs::perms::none);
    MainWindow w(dir_);
    {
        AsOtherUser other;
        w.start();
    }
    w.编辑框_源文本.set_text(G("刚输入的文本"));
    for (const char* button : {"否", "是"}) {
        QString title, text;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == QString::fromUtf8(button)) {
                    b->click();
                    return;
                }
            }
            box->reject();
        });
        w.窗口.close();
        EXPECT_EQ(title, QString("信息：")) << button;
        EXPECT_EQ(text.toStdString(),
                  "未能保存 Yool.ini（启动时无法读取，本次不覆盖它）。是否不保存就退出？")
            << button;
        EXPECT_EQ(w.窗口.visible(), std::string(button) == "否") << button;
        EXPECT_EQ(U(w.编辑框_源文本.text()), "刚输入的文本") << button;
    }
    fs::permissions(dir_ / kSourceFile, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(bytes_of(dir_ / kSourceFile), old);
}

// Writes beyond a size fail for this process while it lives: a disk that fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    sighandler_t old_handler_;
};

// A save that fails is told in the status bar, tried again on the next change and at
// close, and the close asks before dropping it.
TEST_F(StateSafetyTest, FailedSaveIsToldAndTriedAgain) {
    put(dir_ / kSourceFile, "old source");
    put(dir_ / kSampleFile, "old sample");
    MainWindow w(dir_);
    w.set_save_delay(10);
    w.start();
    const std::string large(100 * 1024, 'x');
    BoxRecorder boxes;
    boxes.reply.answer = ui::Answer::no;
    {
        FileSizeLimit limit(64 * 1024);
        w.编辑框_源文本.set_text(large);
        w.编辑框_待生成文本.set_text("new sample");
        test::spin(100);
        w.wait_for_saving();
        test::spin(20);  // the writer's report
        const std::string failed = "未能保存 Yool.ini（文件超出大小限制），修改或关闭时会再试";
        EXPECT_EQ(save_status(w), failed);
        EXPECT_EQ(bytes_of(dir_ / kSourceFile), "old source");
        EXPECT_EQ(bytes_of(dir_ / kSampleFile), "new sample");

        // 匹配 saves first and tries the source again; its own message does not hide the
        // failure.
        w.编辑框_表达式.set_text("x+");
        w.run_match();
        w.wait_for_tasks();
        test::spin(20);
        EXPECT_NE(status(w), "");
        EXPECT_EQ(save_status(w), failed);
        EXPECT_EQ(bytes_of(dir_ / kExpressionFile), "x+");

        w.窗口.close();  // answered 否: the window stays
        ASSERT_EQ(boxes.requests.size(), 1u);
        EXPECT_EQ(U(boxes.requests[0].text),
                  "未能保存 Yool.ini（文件超出大小限制）。是否不保存就退出？");
        EXPECT_EQ(boxes.requests[0].default_answer, ui::Answer::no);
        EXPECT_TRUE(w.窗口.visible());
    }
    // Room again: the next change saves everything and the failure goes.
    w.编辑框_表达式.set_text("x+y");
    test::spin(100);
    w.wait_for_saving();
    test::spin(20);
    EXPECT_EQ(save_status(w), "hidden");
    w.窗口.close();
    EXPECT_EQ(boxes.requests.size(), 1u);
    EXPECT_FALSE(w.窗口.visible());
    EXPECT_TRUE(bytes_of(dir_ / kSourceFile) == large);
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{kSourceFile, kSampleFile, kExpressionFile,
                                                     kTargetsFile, kFeedbackFile}));
}
#endif

// Every change reaches the files soon after it is made, without a match run or a close.
TEST_F(StateSafetyTest, ChangesAreSavedWithoutAMatchOrAClose) {
    struct Case {
        const char* what;
        std::function<void(MainWindow&)> change;
        std::function<bool(const SavedState&)> saved;
    };
    const std::vector<Case> cases = {
        {"sample typed", [](MainWindow& w) { w.编辑框_待生成文本.set_text("typed"); },
         [](const SavedState& s) { return s.sample == "typed"; }},
        {"expression typed", [](MainWindow& w) { w.编辑框_表达式.set_text("\\d+"); },
         [](const SavedState& s) { return s.expression == "\\d+"; }},
        {"source typed", [](MainWindow& w) { w.编辑框_源文本.set_text("src"); },
         [](const SavedState& s) { return s.source == "src"; }},
        {"target added",
         [](MainWindow& w) {
             w.编辑框_待取文本.set_text("abc");
             w.add_target();
         },
         [](const SavedState& s) { return s.targets.size() == 1 && s.targets[0].text == "abc"; }},
        {"targets cleared", [](MainWindow& w) { w.clear_targets(); },
         [](const SavedState& s) { return s.targets.empty(); }},
    };
    auto w = std::make_unique<MainWindow>(dir_);
    w->set_save_delay(20);
    w->start();
    for (const Case& c : cases) {
        c.change(*w);
        EXPECT_FALSE(c.saved(read_state(dir_))) << c.what << ": saved before the delay";
        test::spin(150);
        w->wait_for_saving();
        EXPECT_TRUE(c.saved(read_state(dir_))) << c.what;
    }
    w.reset();  // gone without a close, as when killed after the delay
    EXPECT_EQ(read_state(dir_).sample, "typed");
}

// Reading a page of megabytes from its box holds the window for a second: such a source is
// saved by 匹配 and the close, while the other texts are still saved as they change.
TEST_F(StateSafetyTest, ALargeSourceIsSavedByMatchAndClose) {
    std::string large;
    while (large.size() <= (std::size_t{2} << 20)) {
        large += "<tr><td>" + std::to_string(large.size()) + "</td></tr>\r\n";
    }
    MainWindow w(dir_);
    w.set_save_delay(20);
    w.start();
    w.编辑框_源文本.set_text(large);
    w.编辑框_待生成文本.set_text("typed");
    test::spin(150);
    w.wait_for_saving();
    EXPECT_EQ(read_state(dir_).sample, "typed");
    EXPECT_TRUE(read_state(dir_).source.empty());
    w.run_match();
    w.wait_for_tasks();
    EXPECT_TRUE(read_state(dir_).source == large);
}

// What a save killed before its rename left: a complete temporary file newer than its
// state file is offered back; every leftover is removed either way.
TEST_F(StateSafetyTest, LeftoversOfAKilledSaveAreOfferedBackAndRemoved) {
    struct Case {
        const char* what;
        const char* size;  // in the temporary file's name; empty: an older version's name
        bool newer;
        ui::Answer answer;
        bool asked;
        std::string sample;  // in the box after the start
        bool copy_kept;      // Dool.ini.bak holds what the file held
    };
    const std::vector<Case> cases = {
        {"taken back", "6", true, ui::Answer::yes, true, "newest", false},
        {"declined", "6", true, ui::Answer::no, true, "saved", false},
        {"older than the file", "6", false, ui::Answer::yes, false, "saved", false},
        {"cut short", "600", true, ui::Answer::yes, false, "saved", false},
        {"older version's, taken back", "", true, ui::Answer::yes, true, "newest", true},
        {"older version's, declined", "", true, ui::Answer::no, true, "saved", false},
        {"older version's, empty", "", true, ui::Answer::yes, false, "saved", false},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        put(dir_ / kSampleFile, "saved");
        const auto saved_at = fs::last_write_time(dir_ / kSampleFile);
        const std::string name = *c.size ? std::string(c.size) + "-Ab12Cd" : "Ab12Cd";
        const fs::path temp = dir_ / ("Dool.ini.tmp-" + name);
        put(temp, c.asked || *c.size ? "newest" : "");
        fs::last_write_time(temp, saved_at + std::chrono::seconds(c.newer ? 10 : -10));
        put(dir_ / kExpressionFile, "expr");
        put(dir_ / "Bool.ini.tmp-Zz9Yy8", "older than Bool.ini");
        fs::last_write_time(dir_ / "Bool.ini.tmp-Zz9Yy8", saved_at - std::chrono::seconds(60));
        BoxRecorder boxes;
        boxes.reply.answer = c.answer;
        MainWindow w(dir_);
        w.start();
        ASSERT_EQ(boxes.requests.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            EXPECT_EQ(U(boxes.requests[0].text), "发现未保存完的内容，是否恢复？") << c.what;
            EXPECT_EQ(boxes.requests[0].buttons, ui::Buttons::yes_no) << c.what;
        }
        EXPECT_EQ(w.编辑框_待生成文本.text(), c.sample) << c.what;
        EXPECT_EQ(bytes_of(dir_ / kSampleFile), c.sample) << c.what;
        std::set<std::string> names = {kSampleFile, kExpressionFile, kFeedbackFile};
        if (c.copy_kept) {
            names.insert("Dool.ini.bak");
            EXPECT_EQ(bytes_of(dir_ / "Dool.ini.bak"), "saved") << c.what;
        }
        EXPECT_EQ(names_in(dir_), names) << c.what;
    }
}

#ifndef _WIN32
// Kills a program that saves in a loop at random moments; after each kill, what a start
// does with the leftovers (taking them back) leaves files that each hold the newest
// save the program had finished, or a newer one, whole, and no temporary file.
TEST_F(StateSafetyTest, KilledSavesKeepTheNewestFinishedText) {
    constexpr int kKills = 12;
    std::mt19937 random(2024);
    int survived = 0;
    int newer_taken_back = 0;
    int source_ahead = 0;
    std::size_t leftovers_found = 0;
    std::size_t leftovers_after = 0;
    std::uint64_t base = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        base += 1000000;
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string first = std::to_string(base);
            ::execl(XLT_SAVE_LOOP, XLT_SAVE_LOOP, dir_.c_str(), first.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + random() % 260));
        ::kill(pid, SIGKILL);
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        std::string printed;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
            printed.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the loop ended by itself: " << wstatus;
        // The last whole line is the newest save that reached every file.
        std::uint64_t finished = 0;
        const std::size_t end = printed.rfind('\n');
        if (end != std::string::npos) {
            const std::size_t start = printed.rfind('\n', end - 1);
            finished = std::stoull(printed.substr(start == std::string::npos ? 0 : start + 1));
        }

        const Leftovers left = find_leftovers(dir_);
        leftovers_found += left.all.size();
        settle_leftovers(left, true);
        for (const char* name : {kSourceFile, kSampleFile, kExpressionFile, kTargetsFile}) {
            leftovers_after += sys::files::leftover_temporaries(dir_ / name).size();
        }
        const SavedState state = read_state(dir_);
        const auto source = test::loop_number(state.source, test::loop_source);
        const auto sample = test::loop_number(state.sample, test::loop_sample);
        const auto expression = test::loop_number(state.expression, test::loop_expression);
        const bool whole = source && sample && expression && state.targets.size() == 1;
        const bool newest = whole && *source >= finished && *sample >= finished &&
                            *expression >= finished &&
                            std::stoull(state.targets[0].text) >= finished;
        // Nothing finished yet in this round: the files hold the last round's or nothing.
        if (finished == 0 || newest) {
            ++survived;
        }
        if (newest && *source > finished) {
            ++newer_taken_back;
        }
        // The smaller files are written first: the source is never ahead of them.
        if (whole && *source > std::min(*sample, *expression)) {
            ++source_ahead;
        }
        EXPECT_TRUE(finished == 0 || newest)
            << "kill " << kill << ": finished " << finished << ", files hold "
            << (source ? std::to_string(*source) : "a cut source") << ", "
            << (sample ? std::to_string(*sample) : "a cut sample") << ", "
            << (expression ? std::to_string(*expression) : "a cut expression");
    }
    EXPECT_EQ(survived, kKills);
    EXPECT_EQ(source_ahead, 0);
    EXPECT_EQ(leftovers_after, 0u);
    std::printf(
        "[ figures  ] %d kills, newest finished text kept after %d, a newer one after %d, "
        "source ahead of a smaller file after %d, %zu leftover temporary files found "
        "and %zu left\n",
        kKills, survived, newer_taken_back, source_ahead, leftovers_found, leftovers_after);
}
#endif

}  // namespace
}  // namespace xlt::app
