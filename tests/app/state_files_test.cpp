/*
 * Tests the state files kept in a run folder: how the target list is packed into one ini value and
 * unpacked, that `write_state` and `read_state` give back every byte, and that missing, corrupt or
 * unwritable files neither throw nor stop the window. Later tests drive `StateWriter`, which takes
 * `SharedState` snapshots through `save` and writes them off the caller's thread, and
 * `MainWindow`, which restores the files at start and saves on close or on
 * `save_state_if_changed`. Each test works in the fixture's `dir_`, and looping tests wipe and
 * recreate it per case so one case's files never feed the next.
 */
#include "app/state_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/side_commands.h"
#include "app/state_writer.h"
#include "gui_support.h"
#include "sys/files.h"
#include "sys/ini.h"

namespace xlt::app {
namespace {

using test::G;

namespace fs = std::filesystem;
using test::U;

// Every encoded record ends with this separator, so expected stored values are built by appending
// it.
const std::string kSep(ItemSeparator);

struct DecodeCase {
    std::string name;
    std::string stored;
    std::vector<generator::TargetEntry> rows;
};

// A record is cut at its last "----", so a target may itself hold "----": "x-----" splits after
// "x-" (the last "----" starts at index 2). A record with no "----" becomes a target with an empty
// attribute, and a trailing piece without an item separator still counts as a record.
TEST(TargetRecordsTest, DecodeSplitsRecordsAtTheLastFieldSeparator) {
    const Text integer = G("整数型");
    const Text usual = G("通常方式");
    const Text date = G("日期型");
    const std::vector<DecodeCase> cases = {
        {"empty list", "", {}},
        {"one row", "abc----" + usual + kSep, {{"abc", usual}}},
        {"two rows",
         "abc----" + integer + kSep + "2016-11-09----" + date + kSep,
         {{"abc", integer}, {"2016-11-09", date}}},
        {"target holding ----", "a----b----" + integer + kSep, {{"a----b", integer}}},
        {"target ending in -", "x-----" + integer + kSep, {{"x-", integer}}},
        {"empty attribute", "abc----" + kSep, {{"abc", ""}}},
        {"no field separator", "abc" + kSep, {{"abc", ""}}},
        {"empty record", kSep + kSep, {{"", ""}, {"", ""}}},
        {"last record cut short", "a----" + usual + kSep + "b---", {{"a", usual}, {"b---", ""}}},
        {"blanks kept", "  a  ----" + usual + kSep, {{"  a  ", usual}}},
    };
    // The case name follows each failure, so the broken case is named.
    for (const auto& c : cases) {
        EXPECT_EQ(decode_target_records(c.stored), c.rows) << c.name;
    }
}

TEST(TargetRecordsTest, EncodeEndsEveryRecordWithTheItemSeparator) {
    // An empty list encodes to nothing at all, not to a lone separator.
    EXPECT_EQ(encode_target_records({}), "");
    EXPECT_EQ(encode_target_records({{"abc", G("通常方式")}}), "abc----" + G("通常方式") + kSep);
    const std::vector<generator::TargetEntry> rows = {
        {" lead", G("整数型")}, {"a----b", G("IP段+端口")}, {G("全角：１２３"), ""}};
    // The round trip must keep a leading blank, an inner "----" and an empty attribute, which a
    // split at the first "----" would lose.
    EXPECT_EQ(decode_target_records(encode_target_records(rows)), rows);
}

class StateFilesTest : public test::RunDirectoryTest {
protected:
    // Joins the two columns of each row as "target|attribute" in U's form, so a whole list
    // compares against one vector of strings.
    static std::vector<std::string> rows_of(const ui::ReportList& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.row_count(); ++i) {
            out.push_back(U(list.cell(i, 0)) + "|" + U(list.cell(i, 1)));
        }
        return out;
    }
};

TEST_F(StateFilesTest, FilesHoldExactlyWhatWasSaved) {
    SavedState state;
    state.source = G("第一行\r\n\t第二行：ＡＢＣ\r\n");
    // The literal is split so that "b" is not read into the hex escape, and the length 5 keeps
    // every byte after 0x1A.
    state.sample = std::string(
        "a\x1A"
        "b\r\n",
        5);  // 0x1A does not end the text
    state.expression = "\\d+";
    state.targets = {{"  lead", G("整数型")}};
    // `write_state` reports how many of the four files it wrote; here all four.
    EXPECT_EQ(write_state(dir_, state), 4);

    EXPECT_EQ(sys::files::read_file(dir_ / kSourceFile), state.source);
    EXPECT_EQ(sys::files::read_file(dir_ / kSampleFile), state.sample);
    EXPECT_EQ(sys::files::read_file(dir_ / kExpressionFile), state.expression);
    // The targets file is ini text with CR LF line ends, one section and one key whose quoted
    // value is the encoded list.
    EXPECT_EQ(sys::files::read_file(dir_ / kTargetsFile), "[" + G("超级列表框") + "]\r\n" +
                                                              G("待取文本") + "=\"  lead----" +
                                                              G("整数型") + kSep + "\"\r\n");

    const SavedState back = read_state(dir_);
    EXPECT_EQ(back.source, state.source);
    EXPECT_EQ(back.sample, state.sample);
    EXPECT_EQ(back.expression, state.expression);
    EXPECT_EQ(back.targets, state.targets);

    // An empty list keeps the key, with an empty value, and gives no rows.
    state.targets.clear();
    write_state(dir_, state);
    // Reading with the default "none" tells a present empty key apart from a missing one: "" means
    // the key was written.
    EXPECT_EQ(sys::ini::read_value(dir_ / kTargetsFile, G("超级列表框"), G("待取文本"), "none"),
              "");
    EXPECT_TRUE(read_state(dir_).targets.empty());
}

TEST_F(StateFilesTest, MissingOrUnwritableFilesAreSkipped) {
    // With no files in `dir_`, `read_state` gives empty texts rather than failing.
    const SavedState nothing = read_state(dir_);
    EXPECT_EQ(nothing.source, "");
    EXPECT_TRUE(nothing.targets.empty());

    const fs::path not_a_folder = dir_ / "plain";
    ASSERT_TRUE(sys::files::write_file_atomic(not_a_folder, ""));
    SavedState state;
    state.source = "x";
    // A plain file where the folder should be makes every write fail: 0 files written, and the
    // feedback address falls back to `kForumHome`.
    EXPECT_EQ(write_state(not_a_folder, state), 0);
    EXPECT_FALSE(write_feedback_address(not_a_folder));
    EXPECT_EQ(stored_feedback_address(not_a_folder), kForumHome);
}

TEST_F(StateFilesTest, WindowRestoresWhatItSavedOnClose) {
    const Text source = G("源文本第一行\r\n\t全角：ＡＢＣ　１２３\r\n\r\n最后一行");
    const Text sample = G("<li>苹果</li>\r\n") + std::string("x\x1Ay", 3);
    const Text expression = G("\\<[a-z]>(.*?)</[a-z]>");
    const std::vector<std::string> rows = {"  前导空白|整数型", "a----b|通常方式",
                                           "苹果|IP段+端口"};
    {
        // Three windows over the same folder in turn; each block's end destroys its window, so the
        // next start sees only what the files hold.
        MainWindow window(dir_);
        window.start();
        window.编辑框_源文本.set_text(source);
        window.编辑框_待生成文本.set_text(sample);
        window.编辑框_表达式.set_text(expression);
        for (const std::string& row : rows) {
            const std::size_t bar = row.find('|');
            const int at = window.超级列表框_待取文本.append_row();
            window.超级列表框_待取文本.set_cell(at, 0, G(row.substr(0, bar)));
            window.超级列表框_待取文本.set_cell(at, 1, G(row.substr(bar + 1)));
        }
        // Only the close saves here; nothing else asked for a save.
        window.窗口.close();
        EXPECT_FALSE(window.窗口.visible());
    }
    {
        MainWindow window(dir_);
        window.start();
        EXPECT_EQ(window.编辑框_源文本.text(), source);
        EXPECT_EQ(window.编辑框_待生成文本.text(), sample);
        EXPECT_EQ(window.编辑框_表达式.text(), expression);
        EXPECT_EQ(rows_of(window.超级列表框_待取文本), rows);
        // Clearing the list and the source must be saved too, while the sample stays as it was.
        window.超级列表框_待取文本.delete_all_rows();
        window.编辑框_源文本.set_text("");
        window.窗口.close();
    }
    {
        MainWindow window(dir_);
        window.start();
        // The emptied values come back empty, not as the older contents.
        EXPECT_EQ(window.超级列表框_待取文本.row_count(), 0);
        EXPECT_EQ(window.编辑框_源文本.text(), "");
        EXPECT_EQ(window.编辑框_待生成文本.text(), sample);
    }
}

TEST_F(StateFilesTest, CorruptTargetFileNeverStopsTheWindow) {
    // Binary junk, a lone lead byte at the end, a value with no separator at all.
    const std::string junk(
        "\xFF\xFE\0[\x81\r\n"
        "\x01\x02\n",
        10);
    // The junk before the section is skipped, "\n" line ends are taken, and "tail\x81", having no
    // separator, becomes a row with an empty attribute.
    ASSERT_TRUE(sys::files::write_file_atomic(
        dir_ / kTargetsFile,
        junk + "[" + G("超级列表框") + "]\n" + G("待取文本") + "=abc----x" + kSep + "tail\x81"));
    MainWindow window(dir_);
    window.start();
    EXPECT_EQ(rows_of(window.超级列表框_待取文本),
              (std::vector<std::string>{"abc|x", U("tail\x81") + "|"}));
}

// The close asks before it drops what could not be saved, and 是 closes all the same.
TEST_F(StateFilesTest, UnwritableRunDirectoryStillCloses) {
    const fs::path not_a_folder = dir_ / "plain";
    ASSERT_TRUE(sys::files::write_file_atomic(not_a_folder, "keep"));
    test::BoxRecorder boxes;
    // Answering 是 to the single question lets the close go ahead although nothing could be saved.
    boxes.reply.answer = ui::Answer::yes;
    MainWindow window(not_a_folder);
    window.start();
    window.编辑框_源文本.set_text("text");
    window.窗口.close();
    EXPECT_FALSE(window.窗口.visible());
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].buttons, ui::Buttons::yes_no);
    // The plain file standing in the folder's place keeps its bytes.
    EXPECT_EQ(sys::files::read_file(not_a_folder), "keep");
}

// What the folder holds besides the state files: a temporary file left behind shows here.
std::set<std::string> names_in(const fs::path& folder) {
    // Only entries directly in the folder, by file name.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

SharedState shared(const Text& source, const Text& sample, const Text& expression,
                   std::vector<generator::TargetEntry> targets = {}) {
    // Each text sits behind a shared pointer to const, the form handed to the writer.
    return {std::make_shared<const Text>(source), std::make_shared<const Text>(sample),
            std::make_shared<const Text>(expression), std::move(targets)};
}

TEST_F(StateFilesTest, WriterEndsWithTheNewestSave) {
    struct Case {
        const char* what;
        int saves;           // handed over back to back, each larger than the one before
        bool destroy_first;  // the writer destroyed at once instead of waited for
    };
    const std::vector<Case> cases = {
        {"one save", 1, false},
        {"two quick saves", 2, false},
        {"a burst of saves", 40, false},
        {"destroyed right after a save", 1, true},
        {"destroyed right after a burst", 40, true},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, so the final check sees only this case's files.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Text last;
        std::uint64_t written = 0;
        {
            StateWriter writer(dir_);
            for (int i = 0; i < c.saves; ++i) {
                // Megabytes, so that later saves come while an earlier one is written.
                last = std::string(static_cast<std::size_t>(i + 1) << 18, 'a' + i % 26);
                // Save i has a source of (i+1) × 256 KiB, 10 MiB for i = 39, and its sample,
                // expression and target all carry i, so files mixed from two saves do not pass.
                writer.save(shared(last, G("样本") + std::to_string(i), std::to_string(i),
                                   {{std::to_string(i), G("整数型")}}));
            }
            if (!c.destroy_first) {
                writer.wait_idle();
                // The writer may skip saves overtaken by newer ones, so anywhere from 1 to saves
                // writes are done.
                written = writer.writes_done();
                EXPECT_GE(written, 1u) << c.what;
                EXPECT_LE(written, static_cast<std::uint64_t>(c.saves)) << c.what;
            }
        }
        // The writer is gone here; waited for or destroyed at once, it must have left the last
        // save.
        const SavedState back = read_state(dir_);
        // The last save's index: 39 for a burst of 40.
        const std::string n = std::to_string(c.saves - 1);
        // Sizes are compared first so a failure reports lengths rather than megabytes of text.
        EXPECT_EQ(back.source.size(), last.size()) << c.what;
        EXPECT_TRUE(back.source == last) << c.what;
        EXPECT_EQ(back.sample, G("样本") + n) << c.what;
        EXPECT_EQ(back.expression, n) << c.what;
        EXPECT_EQ(back.targets, (std::vector<generator::TargetEntry>{{n, G("整数型")}})) << c.what;
        // Exactly the four state files: a temporary file left by an overtaken or cut write would
        // show as an extra name.
        EXPECT_EQ(names_in(dir_),
                  (std::set<std::string>{kSourceFile, kSampleFile, kExpressionFile, kTargetsFile}))
            << c.what;
    }
}

TEST_F(StateFilesTest, WriterSkipsAnUnwritableFolderSilently) {
    const fs::path not_a_folder = dir_ / "plain";
    ASSERT_TRUE(sys::files::write_file_atomic(not_a_folder, "keep"));
    StateWriter writer(not_a_folder);
    writer.save(shared("x", "y", "z"));
    writer.wait_idle();
    // The failed write still counts as done, so `wait_idle` returns and the count is 1.
    EXPECT_EQ(writer.writes_done(), 1u);
    EXPECT_EQ(sys::files::read_file(not_a_folder), "keep");
    // Nothing besides the plain file is created in `dir_`.
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"plain"});
}

// The window hands its saves to the writer; what reaches the files is the newest state,
// whether the window waits for the writer, is closed or goes away.
TEST_F(StateFilesTest, WindowSavesOffItsThreadAndEndsWithTheNewest) {
    struct Case {
        const char* what;
        std::function<void(MainWindow&)> end;  // after the second save
        std::string source;                    // the files hold then
        std::string expression;
    };
    const std::vector<Case> cases = {
        {"waited for", [](MainWindow& w) { w.wait_for_saving(); }, "second", "b+"},
        {"closed right after",
         [](MainWindow& w) {
             w.编辑框_表达式.set_text("c*");  // typed after the run: saved by the close
             w.窗口.close();
         },
         "second", "c*"},
        {"gone right after", [](MainWindow&) {}, "second", "b+"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        {
            MainWindow w(dir_);
            w.start();
            w.编辑框_源文本.set_text("first");
            w.编辑框_表达式.set_text("a+");
            // A first state, "first" and "a+", is handed over; the second, with "second", "b+" and
            // one row, follows before the case's ending.
            w.save_state_if_changed();
            w.编辑框_源文本.set_text("second");
            w.编辑框_表达式.set_text("b+");
            const int row = w.超级列表框_待取文本.append_row();
            w.超级列表框_待取文本.set_cell(row, 0, "t");
            w.超级列表框_待取文本.set_cell(row, 1, G("通常方式"));
            w.save_state_if_changed();
            // Each ending must leave the second state, or for the close the text typed after it.
            c.end(w);
        }
        const SavedState back = read_state(dir_);
        EXPECT_EQ(back.source, c.source) << c.what;
        EXPECT_EQ(back.expression, c.expression) << c.what;
        EXPECT_EQ(back.targets, (std::vector<generator::TargetEntry>{{"t", G("通常方式")}}))
            << c.what;
        // The window also leaves `kFeedbackFile` beside the four state files, and no temporary
        // file.
        EXPECT_EQ(names_in(dir_), (std::set<std::string>{kSourceFile, kSampleFile, kExpressionFile,
                                                         kTargetsFile, kFeedbackFile}))
            << c.what;
    }
}

}  // namespace
}  // namespace xlt::app
