#include "sys/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

namespace xlt::sys::files {
namespace fs = std::filesystem;

fs::path path_from_utf8(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

fs::path choose_state_directory(const fs::path& preferred, const fs::path& fallback) {
    if (is_writable_directory(preferred)) {
        return preferred;
    }
    // A failure to create the fallback is ignored on purpose: the folder is returned anyway and
    // later writes there fail.
    std::error_code ec;
    fs::create_directories(fallback, ec);
    return fallback;
}

fs::path run_directory() {
    return choose_state_directory(executable_directory(), user_config_directory());
}

std::optional<ByteString> read_file(const fs::path& file) {
    FileContent content = read_file_checked(file);
    // Every error kind, including a missing file, collapses to nothing here; read_file_checked
    // keeps the reason.
    if (content.error != ReadError::none) {
        return std::nullopt;
    }
    return std::move(content.bytes);
}

FileContent read_file_checked(const fs::path& file) {
    std::error_code ec;
    // The error code is not checked: only not_found and directory are decided from the status, and
    // anything else is left for the open below to settle.
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        return {ReadError::missing, {}};
    }
    if (status.type() == fs::file_type::directory) {
        return {ReadError::folder, {}};
    }
    // errno is cleared so that a value left by an earlier call is not taken as the reason; any
    // errno other than the three tested, including none at all, gives failed.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int why = errno;
        return {why == EACCES || why == EPERM ? ReadError::denied
                : why == ENOENT               ? ReadError::missing
                                              : ReadError::failed,
                {}};
    }
    // Straight into the string, as large as the file says it is, then in blocks for
    // whatever it has grown by: byte by byte, a saved page of 20 MB held start-up for a
    // quarter second.
    ByteString bytes;
    const auto size = fs::file_size(file, ec);
    // A size of 0 or a failed size query skips the sized read, so the block loop below reads
    // everything; files that report size 0 while holding bytes still load.
    if (!ec && size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Shrinks the string to what was actually read when the file got shorter. A short read
        // sets failbit, so the loop below then does not run.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    std::array<char, 1 << 16> block;
    // A full block keeps the stream good and the loop goes on; a final partial block fails the
    // read but is still appended through gcount, and then the stream's state ends the loop.
    while (in && (in.read(block.data(), block.size()) || in.gcount() > 0)) {
        bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Only badbit counts as failure; the eof and fail bits set by reaching the end are normal.
    if (in.bad()) {
        return {ReadError::failed, {}};
    }
    return {ReadError::none, std::move(bytes)};
}

bool write_file_atomic(const fs::path& file, std::string_view bytes) {
    std::error_code ignored;
    return write_file_atomic(file, bytes, ignored);
}

std::vector<LeftoverTemporary> leftover_temporaries(const fs::path& file) {
    std::vector<LeftoverTemporary> found;
    // For "notes.txt" the prefix is "notes.txt.tmp-"; only entries in the same folder are
    // searched.
    const std::string prefix = path_to_utf8(file.filename()) + ".tmp-";
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        // A name equal to the bare prefix has nothing after it and is skipped.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec)) {
            continue;
        }
        LeftoverTemporary left;
        left.path = it->path();
        left.written = it->last_write_time(entry_ec);
        // ".tmp-<size>-...": the size the write was to reach. Older names have no size
        // and never count as complete.
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        std::uintmax_t size = 0;
        // For "notes.txt.tmp-1234-aB3xYz" this parses 1234 and stops at the '-', so the entry is
        // sized.
        const auto [end_of_size, error] = std::from_chars(first, last, size);
        if (error == std::errc() && end_of_size != first && end_of_size != last &&
            *end_of_size == '-') {
            const std::uintmax_t actual = it->file_size(entry_ec);
            left.sized = true;
            // Complete only when the file holds exactly 1234 bytes; a failed size query leaves it
            // incomplete.
            left.complete = !entry_ec && actual == size;
        }
        found.push_back(std::move(left));
    }
    std::sort(found.begin(), found.end(),
              [](const LeftoverTemporary& a, const LeftoverTemporary& b) {
                  return a.written < b.written;
              });
    return found;
}

}  // namespace xlt::sys::files
