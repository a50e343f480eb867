/*
 * Tests sys::files: atomic writes and byte-exact reads, Chinese file and folder names through
 * path_from_utf8 and path_to_utf8, read failures returned as values or ReadError codes,
 * temporaries left by cut writes, and the choice of a state folder and of the per-user config and
 * cache folders. Each FilesTest case works in its own temporary folder, which SetUp empties and
 * recreates and TearDown removes. The FilesFolders tests change process environment variables and
 * put back what they found.
 */
#include "sys/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <stdlib.h>
#else
#include <sys/fsuid.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace xlt {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test a fresh folder under the system's temporary directory.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name in the folder keeps the cases apart; remove_all first clears
        // whatever an earlier run left there.
        dir_ = fs::temp_directory_path() /
               (std::string("xlt-files-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(FilesTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    const fs::path file = dir_ / "Yool.ini";
    // NUL and 0x1A are ordinary bytes here: nothing cuts the content.
    const std::string bytes(
        "a\r\nb\0c\x1A"
        "d",
        8);
    // The first content is longer than the second, so a replacement that kept old bytes past the
    // new end would show in the read-back.
    ASSERT_TRUE(sys::files::write_file_atomic(file, "a much longer old content"));
#ifndef _WIN32
    ::chmod(file.c_str(), 0640);
#endif
    // This write replaces a file whose mode was set to 0640; the check below expects the new file
    // to keep that mode.
    ASSERT_TRUE(sys::files::write_file_atomic(file, bytes));
    EXPECT_EQ(sys::files::read_file(file), bytes);
#ifndef _WIN32
    // Masking with perms::all compares only the permission bits: 0640 is owner read and write plus
    // group read.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    // Exactly one entry, the file itself, shows that no temporary was left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// On Windows a narrow name goes through the ANSI code page, which holds no Chinese unless
// the system's is 936: folders and files named in Chinese are reached through UTF-16.
TEST_F(FilesTest, ChineseNamesAreKeptWhole) {
    // The UTF-8 literals go through path_from_utf8 so the names reach the system whole; the folder
    // name also holds a space.
    const fs::path folder = dir_ / sys::files::path_from_utf8("析理通 文件夹");
    const fs::path file = folder / sys::files::path_from_utf8("状态.ini");
    fs::create_directories(folder);
    EXPECT_TRUE(sys::files::is_writable_directory(folder));
    // A writable run folder is chosen as it is, so the fallback is not used.
    EXPECT_EQ(sys::files::choose_state_directory(folder, dir_ / "fallback"), folder);
    ASSERT_TRUE(sys::files::write_file_atomic(file, "\xD6\xD0"));
    // The second write goes over an existing file inside the Chinese-named folder.
    ASSERT_TRUE(sys::files::write_file_atomic(file, "\xCE\xC4\r\n"));  // over an existing one
    EXPECT_EQ(sys::files::read_file(file), "\xCE\xC4\r\n");
    // Names are turned back into UTF-8 to compare with the literals; a single name also shows the
    // temporary was renamed away.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(sys::files::path_to_utf8(e.path().filename()));
    }
    EXPECT_EQ(names, std::vector<std::string>{"状态.ini"});
    EXPECT_EQ(sys::files::path_to_utf8(file.parent_path().filename()), "析理通 文件夹");
}

// Reads that fail give nullopt and writes that fail give false, rather than throwing.
TEST_F(FilesTest, FailuresAreValues) {
    const fs::path plain = dir_ / "plain";
    ASSERT_TRUE(sys::files::write_file_atomic(plain, ""));
    // Empty content is a value of its own, distinct from nullopt.
    EXPECT_EQ(sys::files::read_file(plain), "");  // empty, but read
    EXPECT_EQ(sys::files::read_file(dir_ / "missing"), std::nullopt);
    EXPECT_EQ(sys::files::read_file(dir_), std::nullopt);           // a folder
    EXPECT_FALSE(sys::files::write_file_atomic(plain / "x", "y"));  // parent is a file
    // A missing parent folder is not created: the write fails.
    EXPECT_FALSE(sys::files::write_file_atomic(dir_ / "no" / "x", "y"));
}

// read_file_checked names the kind of failure and leaves the bytes empty for each one.
TEST_F(FilesTest, ReadFailuresSayWhy) {
    using sys::files::ReadError;
    ASSERT_TRUE(sys::files::write_file_atomic(dir_ / "plain", "abc"));
    ASSERT_TRUE(sys::files::write_file_atomic(dir_ / "locked", "secret"));
    // Mode none makes the denied case; the owner's rights are given back at the end, before
    // TearDown removes the folder.
    fs::permissions(dir_ / "locked", fs::perms::none);
    struct Case {
        const char* name;
        ReadError error;
        std::string bytes;
    };
    // "." is dir_ itself, which gives the folder case; the denied case is checked only off
    // Windows.
    const std::vector<Case> cases = {
        {"plain", ReadError::none, "abc"},
        {"missing", ReadError::missing, ""},
        {".", ReadError::folder, ""},
#ifndef _WIN32
        {"locked", ReadError::denied, ""},
#endif
    };
#ifndef _WIN32
    // As another user: root reads a file of mode 000 otherwise (this thread only).
    const bool root = ::geteuid() == 0;
    // setfsuid switches only the identity used for file permission checks to a non-root id, and
    // only when running as root; it is set back to 0 after the loop.
    if (root) {
        ::setfsuid(65534);
    }
#endif
    for (const Case& c : cases) {
        const sys::files::FileContent got = sys::files::read_file_checked(dir_ / c.name);
        EXPECT_EQ(got.error, c.error) << c.name;
        EXPECT_EQ(got.bytes, c.bytes) << c.name;
    }
#ifndef _WIN32
    if (root) {
        ::setfsuid(0);
    }
#endif
    // Gives the owner its rights back so the fixture can remove the file.
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

// A write killed before its rename leaves its temporary file; the size in its name tells
// whether it holds all the bytes.
TEST_F(FilesTest, LeftoverTemporariesTellCompleteFromCut) {
    const fs::path file = dir_ / "Dool.ini";
    ASSERT_TRUE(sys::files::write_file_atomic(file, "old"));
    // A finished atomic write leaves nothing to find.
    EXPECT_TRUE(sys::files::leftover_temporaries(file).empty());
    struct Case {
        const char* name;
        std::string bytes;
        int age_seconds;
        bool complete;
        bool sized;
    };
    // Names are the file's name, ".tmp-", an optional size and a suffix. "whole" is 5 bytes and
    // says 5, so complete; "cut" says 900, so not; "tmp-3" holds 3 bytes yet is unsized, a number
    // with nothing after it not being taken as a size.
    const std::vector<Case> cases = {
        {"Dool.ini.tmp-5-a1B2c3", "whole", 30, true, true},
        {"Dool.ini.tmp-900-x1Y2z3", "cut", 20, false, true},
        {"Dool.ini.tmp-Zz9Yy8", "no size", 10, false, false},  // named by an older version
        {"Dool.ini.tmp-3", "abc", 5, false, false},
    };
    // Ages are set explicitly so the order is decided by modification time: 30, 20, 10 and 5
    // seconds old, the order the cases are listed in.
    const auto now = fs::file_time_type::clock::now();
    for (const Case& c : cases) {
        ASSERT_TRUE(sys::files::write_file_atomic(dir_ / c.name, c.bytes));
        fs::last_write_time(dir_ / c.name, now - std::chrono::seconds(c.age_seconds));
    }
    // A temporary of another file, Yool.ini, which must not be found for Dool.ini.
    ASSERT_TRUE(sys::files::write_file_atomic(dir_ / "Yool.ini.tmp-1-abcdef", "y"));
    const auto found = sys::files::leftover_temporaries(file);
    ASSERT_EQ(found.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {  // oldest first
        EXPECT_EQ(found[i].path.filename(), cases[i].name);
        EXPECT_EQ(found[i].complete, cases[i].complete) << cases[i].name;
        EXPECT_EQ(found[i].sized, cases[i].sized) << cases[i].name;
    }
}

// The run folder is used when writable; otherwise the fallback is returned and made.
TEST_F(FilesTest, StateDirectoryFallsBackWhenRunDirectoryIsNotWritable) {
    const fs::path plain = dir_ / "plain";
    ASSERT_TRUE(sys::files::write_file_atomic(plain, ""));
    // The fallback lies two levels down and does not exist yet.
    const fs::path fallback = dir_ / "config" / "xilitong";

    EXPECT_TRUE(sys::files::is_writable_directory(dir_));
    EXPECT_EQ(sys::files::choose_state_directory(dir_, fallback), dir_);
    // Choosing the run folder does not create the fallback.
    EXPECT_FALSE(fs::exists(fallback));

    // A plain file, a missing folder and an empty path are each unwritable; each time the fallback
    // is returned and is a folder afterwards, created if needed.
    for (const fs::path& unwritable : {plain, dir_ / "missing", fs::path()}) {
        EXPECT_FALSE(sys::files::is_writable_directory(unwritable)) << unwritable;
        EXPECT_EQ(sys::files::choose_state_directory(unwritable, fallback), fallback) << unwritable;
        EXPECT_TRUE(fs::is_directory(fallback));
    }
}

#ifdef _WIN32
// Config comes from APPDATA and cache from LOCALAPPDATA, each with "xilitong" appended; a variable
// that was absent is put back as an empty string.
TEST(FilesFolders, ConfigAndCacheAreThePerUserFolders) {
    const wchar_t* old_roaming = _wgetenv(L"APPDATA");
    const wchar_t* old_local = _wgetenv(L"LOCALAPPDATA");
    const std::wstring saved_roaming = old_roaming ? old_roaming : L"";
    const std::wstring saved_local = old_local ? old_local : L"";
    // Chinese in the values checks that the wide environment is read whole.
    _wputenv_s(L"APPDATA", L"C:\\Users\\用户\\AppData\\Roaming");
    _wputenv_s(L"LOCALAPPDATA", L"C:\\Users\\用户\\AppData\\Local");
    EXPECT_EQ(sys::files::user_config_directory(),
              fs::path(L"C:\\Users\\用户\\AppData\\Roaming\\xilitong"));
    EXPECT_EQ(sys::files::user_cache_directory(),
              fs::path(L"C:\\Users\\用户\\AppData\\Local\\xilitong"));
    _wputenv_s(L"APPDATA", saved_roaming.c_str());
    _wputenv_s(L"LOCALAPPDATA", saved_local.c_str());
}
#else
// An absolute XDG_CONFIG_HOME is used; a relative one is ignored like an unset one, giving
// HOME/.config.
TEST(FilesFolders, ConfigAndCacheFollowXdgVariables) {
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    const std::string saved_config = old_config ? old_config : "";
    const std::string saved_home = old_home ? old_home : "";

    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_CONFIG_HOME", "/xdg/conf", 1);
    EXPECT_EQ(sys::files::user_config_directory(), fs::path("/xdg/conf/xilitong"));
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(sys::files::user_config_directory(), fs::path("/home/u/.config/xilitong"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(sys::files::user_config_directory(), fs::path("/home/u/.config/xilitong"));

    // Each variable is restored, or unset if it was absent at the start.
    old_config ? ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1)
               : ::unsetenv("XDG_CONFIG_HOME");
    old_home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}
#endif

// executable_directory must be the folder holding this running test binary, found by its file
// name.
TEST(FilesFolders, ExecutableDirectoryHoldsThisTest) {
    const fs::path dir = sys::files::executable_directory();
    ASSERT_FALSE(dir.empty());
#ifdef _WIN32
    EXPECT_TRUE(fs::exists(dir / "test_sys.exe"));
#else
    EXPECT_TRUE(fs::exists(dir / "test_sys"));
#endif
}

}  // namespace
}  // namespace xlt
