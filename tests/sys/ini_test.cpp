/*
 * Tests sys::ini on byte content: find_value reads one value from INI text, with_value returns the
 * text with one key set and every other line kept, and read_value and write_value do the same on a
 * file through sys::files. Each table of cases runs in a loop, the case's name going into any
 * failure message. Several cases write, then read back with find_value, so writer and reader are
 * checked against each other.
 */
#include "sys/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/gbk.h"
#include "sys/files.h"
#include "text/codepage.h"

namespace xlt {
namespace {

using xlt::test::G;

namespace fs = std::filesystem;

struct FindCase {
    std::string name;
    std::string content, section, key;
    // nullopt means the key must not be found.
    std::optional<std::string> expected;
};

// Names are trimmed and compared without case; a value is trimmed of blanks and tabs and then
// loses one pair of surrounding quotes, so "\"\"v\"\"" gives "\"v\"". The first matching section
// and key win, and a key before any section belongs to none.
TEST(IniTest, FindValue) {
    const std::string list = G("超级列表框");
    const std::string key = G("待取文本");
    // 81 41 is a double-byte character whose second byte is "A": it must not match "a".
    const std::string trail_a = "\x81\x41";
    // Case folding applies only to single bytes: a key matches a double-byte character only byte
    // for byte.
    const std::vector<FindCase> cases = {
        {"plain", "[s]\r\nk=v\r\n", "s", "k", "v"},
        {"LF only, no final break", "[s]\nk=v", "s", "k", "v"},
        {"case of section and key ignored", "[Web]\r\nFeedBack=x\r\n", "wEB", "feedback", "x"},
        {"blanks around names", "  [ s ]  \r\n  k  =v\r\n", "s", "k", "v"},
        {"blanks around value removed", "[s]\r\nk= \t v w \t\r\n", "s", "k", "v w"},
        {"one pair of quotes removed", "[s]\r\nk=\"  v \"\r\n", "s", "k", "  v "},
        {"only one pair", "[s]\r\nk=\"\"v\"\"\r\n", "s", "k", "\"v\""},
        {"lone quote kept", "[s]\r\nk=\"v\r\n", "s", "k", "\"v"},
        {"single quote char kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        {"empty value", "[s]\r\nk=\r\n", "s", "k", ""},
        {"value holds =", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        {"first key wins", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "1"},
        {"first section wins", "[s]\r\nk=1\r\n[s]\r\nk=2\r\n", "s", "k", "1"},
        {"key of another section", "[a]\r\nk=1\r\n[b]\r\nj=2\r\n", "b", "k", std::nullopt},
        {"key before any section", "k=1\r\n[s]\r\n", "s", "k", std::nullopt},
        {"missing section", "[a]\r\nk=1\r\n", "s", "k", std::nullopt},
        {"empty file", "", "s", "k", std::nullopt},
        {"GBK names", "[" + list + "]\r\n" + key + "=abc\r\n", list, key, "abc"},
        {"trail byte not folded", "[s]\r\n" + trail_a + "=1\r\n", "s",
         "\x81"
         "a",
         std::nullopt},
        {"trail byte exact", "[s]\r\n" + trail_a + "=1\r\n", "s", trail_a, "1"},
        // 81 5D ends in "]": the section name runs to the real closing bracket.
        {"bracket as trail byte", "[\x81\x5D]\r\nk=1\r\n", "\x81\x5D", "k", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sys::ini::find_value(c.content, c.section, c.key), c.expected) << c.name;
    }
}

struct WriteCase {
    std::string name;
    std::string content, section, key, value;
    std::string expected;
};

// A replaced key keeps its place and line ending and takes the caller's spelling (K for k); a new
// key goes after its section's last filled line, before blanks; a missing section is appended; a
// text without a final break gets one first.
TEST(IniTest, WithValueKeepsOtherLines) {
    const std::vector<WriteCase> cases = {
        {"new file", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
        {"replace in place", "; note\r\n[s]\r\na=1\r\nk=old\r\nb=2\r\n", "S", "K", "new",
         "; note\r\n[s]\r\na=1\r\nK=new\r\nb=2\r\n"},
        {"keeps LF of the replaced line", "[s]\nk=1\nz=2\n", "s", "k", "3", "[s]\nk=3\nz=2\n"},
        {"new key after last filled line", "[s]\r\na=1\r\n\r\n[t]\r\n", "s", "k", "v",
         "[s]\r\na=1\r\nk=v\r\n\r\n[t]\r\n"},
        {"new key in last section without final break", "[s]\r\na=1", "s", "k", "v",
         "[s]\r\na=1\r\nk=v\r\n"},
        {"new section appended", "[a]\r\nx=1", "s", "k", "v", "[a]\r\nx=1\r\n[s]\r\nk=v\r\n"},
        {"empty value keeps the key", "[s]\r\nk=1\r\n", "s", "k", "", "[s]\r\nk=\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sys::ini::with_value(c.content, c.section, c.key, c.value), c.expected) << c.name;
    }
}

// A file whose last line ends in a lone CR (hand-edited or cut short): the CR ends that
// line for the reader, so a write must start its entry on a new line and leave the value
// before it as it read.
TEST(IniTest, WriteAfterLoneCrKeepsEveryValue) {
    struct Case {
        std::string name;
        std::string content, section, key, value;
        std::string expected;
        // Empty other_key means no earlier value to check.
        std::string other_key, other_value;  // read back from `section` after the write
    };
    // After "a=1\r" a new entry first adds LF, making "\r\n", so a still reads 1; a replaced line
    // keeps its lone CR.
    const std::vector<Case> cases = {
        {"new key after a lone CR", "[s]\r\na=1\r", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n", "a",
         "1"},
        {"new section after a lone CR", "[s]\r\na=1\r", "t", "b", "2",
         "[s]\r\na=1\r\n[t]\r\nb=2\r\n", "", ""},
        {"replaced key before a lone CR", "[s]\r\na=1\r\nb=5\r", "s", "b", "2",
         "[s]\r\na=1\r\nb=2\r", "a", "1"},
        {"LF-only file ending in CR", "[s]\na=1\r", "s", "b", "2", "[s]\na=1\r\nb=2\r\n", "a", "1"},
        {"section line ending in a lone CR", "[s]\r", "s", "b", "2", "[s]\r\nb=2\r\n", "", ""},
        {"lone CRs only, key replaced", "[s]\ra=1\rb=5\r", "s", "b", "2", "[s]\ra=1\rb=2\r", "a",
         "1"},
        {"lone CRs only, new key", "[s]\ra=1\r", "s", "b", "2", "[s]\ra=1\r\nb=2\r\n", "a", "1"},
    };
    // Each output is read back by find_value, for the key written and for the earlier one.
    for (const auto& c : cases) {
        const Text out = sys::ini::with_value(c.content, c.section, c.key, c.value);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(sys::ini::find_value(out, c.section, c.key), c.value) << c.name;
        if (!c.other_key.empty()) {
            EXPECT_EQ(sys::ini::find_value(out, "s", c.other_key), c.other_value) << c.name;
        }
    }
}

// Same fixture as in the files tests, with its own folder prefix.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               (std::string("xlt-ini-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// read_value returns the default for a missing file and a missing key; the quotes written are
// stored as given and stripped by the reader; sections are appended in order with CRLF breaks.
TEST_F(IniFileTest, ReadWriteRoundTripAndFallback) {
    const fs::path file = dir_ / "PeIH.ini";
    EXPECT_EQ(sys::ini::read_value(file, "s", "k", "dflt"), "dflt");  // no file
    ASSERT_TRUE(sys::ini::write_value(file, "s", "k", "\" padded \""));
    ASSERT_TRUE(sys::ini::write_value(file, "t", "j", "2"));
    EXPECT_EQ(sys::ini::read_value(file, "s", "k", "dflt"), " padded ");
    EXPECT_EQ(sys::ini::read_value(file, "T", "J", "dflt"), "2");
    EXPECT_EQ(sys::ini::read_value(file, "s", "missing", "dflt"), "dflt");
    EXPECT_EQ(sys::files::read_file(file), "[s]\r\nk=\" padded \"\r\n[t]\r\nj=2\r\n");
}

// A path under a plain file cannot be written; write_value returns false, and the read then falls
// back to the default.
TEST_F(IniFileTest, UnwritableFolderReportsFailure) {
    const fs::path not_a_folder = dir_ / "plain";
    ASSERT_TRUE(sys::files::write_file_atomic(not_a_folder, "x"));
    EXPECT_FALSE(sys::ini::write_value(not_a_folder / "rool.ini", "s", "k", "v"));
    EXPECT_EQ(sys::ini::read_value(not_a_folder / "rool.ini", "s", "k", "d"), "d");
}

}  // namespace
}  // namespace xlt
