#include "app/installed.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sys/files.h"

namespace xlt::app {
namespace {

namespace fs = std::filesystem;

class InstalledTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("xlt-installed-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST(InstalledDataTest, DataFolderIsTheInstalledShareFolder) {
    EXPECT_EQ(installed_data_folder("/usr/bin"), fs::path("/usr/share/xilitong"));
    EXPECT_EQ(installed_data_folder("/opt/x/bin/"), fs::path("/opt/x/share/xilitong"));
}

// Where the state files go and which tutorial page opens, for the ways a program is found
// on disk: installed under a prefix, run from its build folder, or unknown.
TEST_F(InstalledTest, InstalledProgramKeepsStateInTheUserFolder) {
    struct Case {
        std::string what;
        fs::path program;                  // the executable's folder
        std::vector<fs::path> files;       // made before the call
        fs::path state;                    // expected state folder
        std::optional<fs::path> tutorial;  // expected installed page
    };
    const fs::path user = dir_ / "home" / "config" / "xilitong";
    const fs::path prefix = dir_ / "usr";
    const fs::path page = prefix / "share" / "xilitong" / "tutorial.html";
    const std::vector<Case> cases = {
        // A writable prefix (root's /usr, say) still keeps the state out of bin/.
        {"installed", prefix / "bin", {prefix / "bin" / "xilitong", page}, user, page},
        {"build folder",
         dir_ / "build",
         {dir_ / "build" / "xilitong"},
         dir_ / "build",
         std::nullopt},
        {"data folder without the page",
         prefix / "bin",
         {prefix / "bin" / "xilitong", prefix / "share" / "xilitong" / "other"},
         user,
         std::nullopt},
        {"unknown folder", fs::path(), {}, user, std::nullopt},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        for (const fs::path& file : c.files) {
            fs::create_directories(file.parent_path());
            ASSERT_TRUE(sys::files::write_file_atomic(file, "")) << c.what;
        }
        EXPECT_EQ(state_folder(c.program, user), c.state) << c.what;
        EXPECT_TRUE(fs::is_directory(c.state)) << c.what;
        EXPECT_EQ(installed_tutorial(c.program), c.tutorial) << c.what;
    }
}

}  // namespace
}  // namespace xlt::app
