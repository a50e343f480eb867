// Whole-file access and the folders the program keeps its files in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "text/text.h"

namespace xlt::sys::files {

// A path from a UTF-8 name and back. On Windows a path is UTF-16 inside and a narrow
// string would pass through the ANSI code page, which cannot hold every Chinese name:
// names from the user (arguments, dialogs, settings) go through these two.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// The folder that holds the running executable (from /proc/self/exe, on Windows from
// the module's name); empty when it cannot be found.
std::filesystem::path executable_directory();

// The user's configuration folder for the program: $XDG_CONFIG_HOME/xilitong, or
// ~/.config/xilitong when XDG_CONFIG_HOME is unset or not absolute; on Windows
// %APPDATA%\xilitong. Not created here.
std::filesystem::path user_config_directory();

// The user's cache folder for the program: $XDG_CACHE_HOME/xilitong, or
// ~/.cache/xilitong; on Windows %LOCALAPPDATA%\xilitong. Not created here.
std::filesystem::path user_cache_directory();

// Whether a file can be created in `folder` right now. Probes by creating and removing a
// temporary file, so that a read-only mount or a missing folder counts as not writable
// even for a user whom permission bits do not stop.
bool is_writable_directory(const std::filesystem::path& folder);

// The folder that holds the program's state files: `preferred` when a file can be
// written there, otherwise `fallback`, which is created when missing. The fallback is
// returned even when it cannot be created; writes there then fail and are skipped.
std::filesystem::path choose_state_directory(const std::filesystem::path& preferred,
                                             const std::filesystem::path& fallback);

// The run directory: the executable's folder, or the user's configuration folder when
// the executable's folder is not writable (a program installed under /usr, say).
std::filesystem::path run_directory();

// All bytes of a file, or nothing when it does not exist or cannot be read.
std::optional<ByteString> read_file(const std::filesystem::path& file);

// Why a file could not be read: what a message tells the user.
enum class ReadError { none, missing, denied, folder, failed };

struct FileContent {
    ReadError error = ReadError::none;
    ByteString bytes;  // all of them when error is none
};

// The bytes of a file, or why there are none.
FileContent read_file_checked(const std::filesystem::path& file);

// Replaces the whole content of `file` with `bytes`, atomically: the bytes go into a
// temporary file beside it, which is then renamed over it, so that a crash never leaves
// a half-written file. An existing file keeps its permissions. False when any step
// fails; the temporary file is then removed and the old file is untouched.
bool write_file_atomic(const std::filesystem::path& file, std::string_view bytes);
// The same, with why it failed (no space left, no permission, ...) in `error`.
bool write_file_atomic(const std::filesystem::path& file, std::string_view bytes,
                       std::error_code& error);

// A temporary file that a write into a file left behind, because the program was killed
// or the machine stopped before the rename. Its name holds the size it was to reach, so
// a complete one (all the bytes of the newer content) can be told from a cut one.
struct LeftoverTemporary {
    std::filesystem::path path;
    bool complete = false;
    // Its name holds the size (written by this version): false for older names, which
    // cannot tell whether the file is whole.
    bool sized = false;
    std::filesystem::file_time_type written;
};

// The temporary files beside `file` that its writes left behind, oldest first.
std::vector<LeftoverTemporary> leftover_temporaries(const std::filesystem::path& file);

}  // namespace xlt::sys::files
