// The files that keep the window's texts and target list between runs, in the run
// directory: Yool.ini, Dool.ini and Bool.ini hold the plain GBK bytes of the source
// text, the sample text and the expression; rool.ini (an INI file) holds the target
// list; PeIH.ini (an INI file) holds the feedback page's address.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "generator/target_list.h"
#include "sys/files.h"
#include "text/text.h"

namespace xlt::app {

inline constexpr const char* kSourceFile = "Yool.ini";
inline constexpr const char* kSampleFile = "Dool.ini";
inline constexpr const char* kExpressionFile = "Bool.ini";
inline constexpr const char* kTargetsFile = "rool.ini";
inline constexpr const char* kFeedbackFile = "PeIH.ini";

// Ends every stored record of the target list.
inline constexpr std::string_view ItemSeparator = "c9bda64807f70f6aa637915a0e32d9a613a4851b";
// Separates a target's text from its attribute inside a stored record.
inline constexpr std::string_view kFieldSeparator = "----";

// The four files the window's state is kept in, in the order a save writes them when
// they are equally large (the smaller ones go first: a kill during the write of a page
// of megabytes then loses nothing else).
enum class StateFile { expression, sample, targets, source };
inline constexpr std::array kStateFiles = {StateFile::expression, StateFile::sample,
                                           StateFile::targets, StateFile::source};
const char* file_name(StateFile file);
inline std::size_t index_of(StateFile file) {
    return static_cast<std::size_t>(file);
}

struct SavedState {
    Text source;      // 编辑框_源文本
    Text sample;      // 编辑框_待生成文本
    Text expression;  // 编辑框_表达式
    std::vector<generator::TargetEntry> targets;
};

// The same state as the window hands it over for writing: the texts shared with the
// boxes that hold them, never changed, so that a page of megabytes is not copied.
struct SharedState {
    std::shared_ptr<const Text> source;
    std::shared_ptr<const Text> sample;
    std::shared_ptr<const Text> expression;
    std::vector<generator::TargetEntry> targets;
};

// The stored form of the target list: for every row its text, "----", its attribute and
// the item separator, with nothing between records.
Text encode_target_records(const std::vector<generator::TargetEntry>& rows);

// The rows of a stored target list. A record is split at its last "----" (attribute
// names never hold one, target texts may); a record without one is a text with an empty
// attribute.
std::vector<generator::TargetEntry> decode_target_records(std::string_view records);

// Reads what the files in `folder` hold; missing or unreadable files give empty texts
// and no rows. The three texts come back byte for byte (up to a NUL byte, which a text
// cannot hold).
SavedState read_state(const std::filesystem::path& folder);

// How each file was found by read_state_checked.
struct FileFinding {
    bool missing = false;
    // It exists but could not be read: it must not be replaced by what the window shows
    // for it (nothing).
    std::optional<sys::files::ReadError> unreadable;
    // Read, but the boxes cannot give back its bytes unchanged (GBK message part saying
    // why); empty when they can.
    Text unrepresentable;
};

struct CheckedState {
    SavedState state;
    std::array<FileFinding, kStateFiles.size()> files;  // by index_of
};

CheckedState read_state_checked(const std::filesystem::path& folder);

// Why the bytes of a plain state file would not come back unchanged from an edit box
// (GBK, for a message), or the empty text when they would: a NUL byte, bytes that are
// not GBK text, or line breaks other than CR LF.
Text unrepresentable_because(std::string_view bytes);

// The messages for the user about the findings (GBK), one for each file that will be
// left alone; empty when every file was read as it is.
std::vector<Text> finding_messages(const CheckedState& checked);

// Writes `content` (the file's text, or for the target list its stored records) into
// one state file. The target list's file keeps its other lines; a target file that
// exists but cannot be read is not replaced.
bool write_state_file(const std::filesystem::path& folder, StateFile file, std::string_view content,
                      std::error_code& error);

// Leftover temporary files of the state files that a killed save left behind. Complete
// ones newer than their state file hold content that never reached it.
struct Leftovers {
    // At most one for each state file: the newest that is complete, or else one whose
    // name (from an older version) cannot tell, which is taken back only with a copy
    // "<name>.bak" of the state file it replaces.
    std::vector<sys::files::LeftoverTemporary> recoverable;
    std::vector<std::filesystem::path> all;  // every temporary file found
};
Leftovers find_leftovers(const std::filesystem::path& folder);
// Puts the recoverable ones in place of their state files when `recover` is true, and
// removes every other leftover.
void settle_leftovers(const Leftovers& leftovers, bool recover);

// Writes every file of the state into `folder`, each replaced atomically. A file that
// cannot be written is skipped and the others are still written; returns how many were
// written.
int write_state(const std::filesystem::path& folder, const SavedState& state);
int write_state(const std::filesystem::path& folder, const SharedState& state);

// Writes the feedback page's address into PeIH.ini; false when it cannot be written.
bool write_feedback_address(const std::filesystem::path& folder);

// The address PeIH.ini holds, or the forum's home page when the file or key is missing.
Text stored_feedback_address(const std::filesystem::path& folder);

}  // namespace xlt::app
