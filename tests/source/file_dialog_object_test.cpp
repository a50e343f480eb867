/*
 * Tests FileDialogObject, which parses a bar-separated filter text into description and pattern
 * pairs, stores it with a filter index, folder, initial name and option flags through configure,
 * and turns that state into an fd::Options request for the platform dialog in show_dialog. Each
 * test installs a ScriptedDialog handler that records every request and returns scripted answers,
 * so the checks cover both what is asked of the platform and how the answer is written back into
 * the caller's names text. Settings persist across show_dialog calls on one object, which the
 * filter memory test relies on, and clone and dispose act on those same settings.
 */
#include "source/file_dialog_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gbk.h"
#include "text/codepage.h"

namespace xlt::source {
namespace {

using xlt::test::G;

namespace fd = sys::file_dialog;

// GBK text with two filters; startup_dialog configures with it and CloneIsIndependent compares
// against parse_filter of it, so changing it moves several expectations at once.
const Text kStartupFilter = G("文本文件（TXT,HTM,HTML）|*.txt;*.htm;*.html|所有文件(*.*)|*.*");

// Registers a handler that records each request and gives the scripted answers in turn
// (then "cancelled"); the previous handler comes back at the end of the test.
class ScriptedDialog {
public:
    explicit ScriptedDialog(std::vector<fd::Answer> answers) : answers_(std::move(answers)) {
        // set_handler hands back the handler it replaces; it is kept so the destructor can put it
        // back.
        previous_ = fd::set_handler([this](const fd::Options& r) {
            requests.push_back(r);
            // Once the scripted answers run out every call gets a default Answer, which
            // show_dialog treats as cancelled; ScriptedDialog({}) therefore cancels each call
            // while still recording its request.
            return next_ < answers_.size() ? answers_[next_++] : fd::Answer{};
        });
    }
    // The lambda refers to this object, so the earlier handler must be restored before it goes
    // away; tests build one per loop case so each case counts only its own requests.
    ~ScriptedDialog() { fd::set_handler(std::move(previous_)); }

    // One entry per request that reached the platform; it stays empty when show_dialog returns
    // before asking, as in the kind 2 and disposed cases.
    std::vector<fd::Options> requests;

private:
    std::vector<fd::Answer> answers_;
    std::size_t next_ = 0;
    fd::Handler previous_;
};

// A filter of -1 stands for an answer that reports no filter choice.
fd::Answer chose(std::vector<Text> paths, int filter = -1) {
    return {std::move(paths), filter};
}

FileDialogObject startup_dialog(const Text& folder = "/home/u/Desktop/") {
    FileDialogObject dialog;
    // Only allow_multi_select is given, so the other option flags keep their defaults; the initial
    // name is empty.
    dialog.configure(kStartupFilter, 0, folder, "", {.allow_multi_select = false});
    return dialog;
}

TEST(FileDialogObjectTest, NewObjectHasDefaultOptionsAndEmptySettings) {
    const FileDialogObject dialog;
    // Option fields hold flag bit values rather than booleans; an off option is 0.
    EXPECT_EQ(dialog.overwrite_prompt, 2);
    EXPECT_EQ(dialog.path_must_exist, 2048);
    EXPECT_EQ(dialog.no_change_dir, 0);
    EXPECT_EQ(dialog.allow_multi_select, 0);
    EXPECT_EQ(dialog.create_prompt, 8192);
    EXPECT_EQ(dialog.file_must_exist, 4096);
    ASSERT_TRUE(dialog.settings.has_value());
    EXPECT_EQ(dialog.settings->filter_index, 0);
    EXPECT_TRUE(dialog.settings->filters.empty());
}

struct FilterCase {
    std::string name;
    Text filter_text;
    std::vector<fd::Filter> pairs;
};

TEST(FileDialogObjectTest, FilterPairs) {
    const std::vector<FilterCase> cases = {
        {"spaces inside descriptions go", "Text files | *.txt", {{"Textfiles", "*.txt"}}},
        {"full-width space", G("文本　文件|*.txt"), {{G("文本文件"), "*.txt"}}},
        // 亅 is 81 7C: its second byte is "|" and is split like any other, leaving an
        // empty piece that ends the list
        {"second byte 0x7C", "\x81\x7C|*.a", {}},
        {"second byte 0x7C in a pattern", "a|*.\x81\x7C|b|*.b", {{"a", "*.\x81"}}},
        {"empty", "", {}},
        {"a description without patterns is dropped", "a|*.a|b", {{"a", "*.a"}}},
        {"a trailing bar", "a|*.a|", {{"a", "*.a"}}},
        {"startup filter",
         kStartupFilter,
         {{G("文本文件（TXT,HTM,HTML）"), "*.txt;*.htm;*.html"}, {G("所有文件(*.*)"), "*.*"}}},
    };
    for (const auto& c : cases) {
        // Tracing "a|*.\x81\x7C|b|*.b": splitting on every "|" byte gives "a", "*.\x81", "" and
        // the empty piece stops parsing, so only the first pair survives and b is never read.
        EXPECT_EQ(parse_filter(c.filter_text), c.pairs) << c.name;
    }
}

TEST(FileDialogObjectTest, FilterIndexCountsFromZeroAndOptionsChangeOnlyWhenGiven) {
    // given index, filter selected in the dialog (the second of three, or the first
    // when the index lies beyond them)
    const std::vector<std::pair<int, int>> indexes = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {7, 0}};
    for (const auto& [given, selected] : indexes) {
        ScriptedDialog platform({});
        FileDialogObject dialog;
        // Three filters, so only indexes 0 to 2 are in range; -5 and 7 both fall back to selecting
        // 0.
        dialog.configure("a|*.a|b|*.b|c|*.c", given, "", "");
        Text names;
        // With no scripted answers the call is cancelled; only the request it sent is checked.
        dialog.show_dialog(0, kOpenDialog, names, "");
        ASSERT_EQ(platform.requests.size(), 1u) << given;
        EXPECT_EQ(platform.requests[0].selected_filter, selected) << given;
    }

    FileDialogObject dialog;
    // Only the fields named here change; a true no_change_dir becomes bit 8 and allow_multi_select
    // becomes 0x200.
    dialog.configure("", 0, "", "",
                     {.create_prompt = false, .no_change_dir = true, .allow_multi_select = true});
    EXPECT_EQ(dialog.create_prompt, 0);
    EXPECT_EQ(dialog.no_change_dir, 8);
    EXPECT_EQ(dialog.allow_multi_select, 0x200);
    EXPECT_EQ(dialog.file_must_exist, 4096);  // not given: unchanged
    EXPECT_EQ(dialog.overwrite_prompt, 2);
    // A second configure leaves fields it does not name as the first call set them, so
    // allow_multi_select stays 0x200.
    dialog.configure("", 0, "", "", {.overwrite_prompt = false, .path_must_exist = false});
    EXPECT_EQ(dialog.overwrite_prompt, 0);
    EXPECT_EQ(dialog.path_must_exist, 0);
    EXPECT_EQ(dialog.allow_multi_select, 0x200);
}

TEST(FileDialogObjectTest, StartupDialogRequest) {
    ScriptedDialog platform({});
    FileDialogObject dialog = startup_dialog();
    Text names;
    // Returns false because the scripted dialog cancels; initial_name comes out empty because
    // names was empty.
    EXPECT_FALSE(dialog.show_dialog(42, kOpenDialog, names, G("从文本导入")));
    ASSERT_EQ(platform.requests.size(), 1u);
    const fd::Options& r = platform.requests[0];
    EXPECT_EQ(r.kind, fd::Kind::Open);
    EXPECT_EQ(r.owner, 42u);
    EXPECT_EQ(r.title, G("从文本导入"));
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].description, G("文本文件（TXT,HTM,HTML）"));
    EXPECT_EQ(r.filters[0].patterns, "*.txt;*.htm;*.html");
    EXPECT_EQ(r.filters[1].description, G("所有文件(*.*)"));
    EXPECT_EQ(r.filters[1].patterns, "*.*");
    EXPECT_EQ(r.selected_filter, 0);
    EXPECT_EQ(r.initial_folder, "/home/u/Desktop/");
    EXPECT_EQ(r.initial_name, "");
    EXPECT_EQ(r.default_extension, "");
    EXPECT_FALSE(r.multiple);
    EXPECT_TRUE(r.must_exist);
    EXPECT_FALSE(r.overwrite_prompt);
}

struct OptionCase {
    std::string name;
    std::int32_t kind;
    DialogOptions options;
    bool hook;
    bool multiple, must_exist, overwrite_prompt;
};

// For either kind, multiple follows allow_multi_select; must_exist is set only for open dialogs
// and overwrite_prompt only for save dialogs, and the hook argument never changes the request.
TEST(FileDialogObjectTest, DialogOptionsFollowTheKindAndTheOptionFields) {
    const std::vector<OptionCase> cases = {
        {"open, defaults", kOpenDialog, {}, false, false, true, false},
        {"save, defaults", kSaveDialog, {}, false, false, false, true},
        {"open, hook changes nothing", kOpenDialog, {}, true, false, true, false},
        {"save ignores the hook", kSaveDialog, {}, true, false, false, true},
        {"open, multiple", kOpenDialog, {.allow_multi_select = true}, false, true, true, false},
        {"save, multiple, no change of folder",
         kSaveDialog,
         {.no_change_dir = true, .allow_multi_select = true},
         false,
         true,
         false,
         true},
        {"save, no overwrite prompt",
         kSaveDialog,
         {.overwrite_prompt = false},
         false,
         false,
         false,
         false},
        {"open, all off",
         kOpenDialog,
         {false, false, false, false, false, false},
         false,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        ScriptedDialog platform({});
        FileDialogObject dialog;
        dialog.configure("", 0, "", "", c.options);
        Text names;
        // The return value is ignored here; only the request built from the kind, options and hook
        // is compared.
        dialog.show_dialog(0, c.kind, names, "", c.hook);
        ASSERT_EQ(platform.requests.size(), 1u) << c.name;
        const fd::Options& r = platform.requests[0];
        EXPECT_EQ(r.kind == fd::Kind::Save, c.kind == kSaveDialog) << c.name;
        EXPECT_EQ(r.multiple, c.multiple) << c.name;
        EXPECT_EQ(r.must_exist, c.must_exist) << c.name;
        EXPECT_EQ(r.overwrite_prompt, c.overwrite_prompt) << c.name;
    }
}

struct ChoiceCase {
    std::string name;
    bool multi;
    std::vector<Text> paths;
    Text names;
};

TEST(FileDialogObjectTest, ChosenPathsBecomeOneText) {
    const std::vector<ChoiceCase> cases = {
        {"one file", false, {"/home/u/a.txt"}, "/home/u/a.txt"},
        {"several",
         true,
         {"/home/u/docs/a.txt", "/home/u/docs/b.txt"},
         "/home/u/docs/a.txt;/home/u/docs/b.txt"},
        {"root folder gets no second slash", true, {"/a.txt", "/b.txt"}, "/a.txt;/b.txt"},
        {"one of several allowed", true, {"/home/u/a.txt"}, "/home/u/a.txt"},
        {"different folders",
         true,
         {"/srv/x/a.txt", "/srv/y/b.txt", "/srv/b.txt"},
         "/srv/x/a.txt;/srv/y/b.txt;/srv/b.txt"},
        {"only the first without multiple selection", false, {"/a.txt", "/b.txt"}, "/a.txt"},
        {"GBK names", true, {G("/文档/甲.txt"), G("/文档/乙.txt")}, G("/文档/甲.txt;/文档/乙.txt")},
    };
    for (const auto& c : cases) {
        // One scripted answer holding the paths, with no filter reported.
        ScriptedDialog platform({chose(c.paths)});
        FileDialogObject dialog;
        dialog.configure("", 0, "", "", {.allow_multi_select = c.multi});
        Text names = "before";
        // A confirmed answer with at least one path returns true and replaces names: full paths
        // joined by ";" when multiple selection is on, only the first path otherwise.
        EXPECT_TRUE(dialog.show_dialog(0, kOpenDialog, names, "")) << c.name;
        EXPECT_EQ(names, c.names) << c.name;
    }
}

TEST(FileDialogObjectTest, NamesAreLeftAloneWhenNothingIsChosen) {
    struct Case {
        std::string name;
        bool with_handler;
        fd::Answer answer;
        std::int32_t kind;
        std::size_t calls;
    };
    const std::vector<Case> cases = {
        {"cancelled", true, fd::Answer{}, kOpenDialog, 1},
        {"confirmed without a path", true, fd::Answer{{}, 0}, kOpenDialog, 1},
        {"dialog kind 2", true, chose({"/a"}), 2, 0},
        {"dialog kind -1", true, chose({"/a"}), -1, 0},
        {"no platform dialog", false, chose({"/a"}), kOpenDialog, 0},
    };
    for (const auto& c : cases) {
        // The optional lets the "no platform dialog" case run with no ScriptedDialog at all, so no
        // handler from this test is registered for it.
        std::optional<ScriptedDialog> platform;
        if (c.with_handler) {
            platform.emplace(std::vector<fd::Answer>{c.answer});
        }
        FileDialogObject dialog = startup_dialog();
        Text names = "keep.txt";
        // Every case returns false and leaves names untouched: a cancel, a confirm with no paths,
        // a kind other than open or save (which sends no request) or no handler.
        EXPECT_FALSE(dialog.show_dialog(0, c.kind, names, "")) << c.name;
        EXPECT_EQ(names, "keep.txt") << c.name;
        if (platform) {
            EXPECT_EQ(platform->requests.size(), c.calls) << c.name;
        }
    }
}

TEST(FileDialogObjectTest, TheDialogShowsTheFirstInitialName) {
    const std::vector<std::pair<Text, Text>> cases = {
        {"a.txt;b.txt", "a.txt"},
        {"a.txt", "a.txt"},
        {";b.txt", ""},
        {std::string(3000, 'x'), std::string(3000, 'x')},  // long names are kept whole
    };
    for (const auto& [names_in, shown] : cases) {
        ScriptedDialog platform({});
        FileDialogObject dialog;
        Text names = names_in;
        // names is cut at the first ";" for the dialog's initial name, so ";b.txt" shows an empty
        // name.
        dialog.show_dialog(0, kOpenDialog, names, "");
        ASSERT_EQ(platform.requests.size(), 1u) << names_in;
        EXPECT_EQ(platform.requests[0].initial_name, shown) << names_in;
        EXPECT_EQ(names, names_in);  // cancelled: unchanged
    }
}

TEST(FileDialogObjectTest, TheLastSelectedFilterIsSelectedNextTime) {
    // First answer picks a path on filter 1, the second confirms with no path on filter 0, the
    // third cancels.
    ScriptedDialog platform({chose({"/a.log"}, 1), fd::Answer{{}, 0}, fd::Answer{}});
    FileDialogObject dialog = startup_dialog();
    Text names;
    EXPECT_TRUE(dialog.show_dialog(0, kOpenDialog, names, ""));
    EXPECT_FALSE(dialog.show_dialog(0, kOpenDialog, names, ""));  // cancelled on filter 1
    // Request 2 selects filter 0 because the pathless answer before it reported filter 0; the
    // filter from an answer is kept even when no path is returned.
    EXPECT_FALSE(dialog.show_dialog(0, kOpenDialog, names, ""));
    ASSERT_EQ(platform.requests.size(), 3u);
    EXPECT_EQ(platform.requests[0].selected_filter, 0);
    EXPECT_EQ(platform.requests[1].selected_filter, 1);
    EXPECT_EQ(platform.requests[2].selected_filter, 0);
    // The two failed calls left names as the first successful call wrote it.
    EXPECT_EQ(names, "/a.log");
}

TEST(FileDialogObjectTest, CloneIsIndependent) {
    FileDialogObject original = startup_dialog("/start/");
    FileDialogObject copy = original.clone();
    // Reconfiguring the copy must not reach the original's filters, folder, index or flags.
    copy.configure("b|*.b", 1, "/elsewhere/", "b", {.allow_multi_select = true});
    EXPECT_EQ(original.settings->initial_folder, "/start/");
    EXPECT_EQ(original.settings->filters, parse_filter(kStartupFilter));
    EXPECT_EQ(original.settings->filter_index, 0);
    EXPECT_EQ(original.allow_multi_select, 0);

    // A clone made after the copy was changed still matches the original, not the copy.
    FileDialogObject second = original.clone();
    EXPECT_EQ(second.settings->filters, original.settings->filters);
    EXPECT_EQ(second.settings->initial_folder, "/start/");
}

TEST(FileDialogObjectTest, DisposedObjectShowsNothing) {
    ScriptedDialog platform({chose({"/a"})});
    FileDialogObject dialog = startup_dialog();
    // dispose drops the settings, and a later configure does not bring them back.
    dialog.dispose();
    EXPECT_FALSE(dialog.settings.has_value());
    dialog.configure("a|*", 0, "", "");
    Text names = "keep";
    EXPECT_FALSE(dialog.show_dialog(0, kOpenDialog, names, ""));
    EXPECT_EQ(names, "keep");
    EXPECT_TRUE(platform.requests.empty());
    // Cloning a disposed object also gives an object without settings.
    EXPECT_FALSE(dialog.clone().settings.has_value());
}

}  // namespace
}  // namespace xlt::source
