// The POSIX side of sys/files.h: the program's folder from /proc, the XDG folders, and
// writes through file descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "sys/files.h"

namespace xlt::sys::files {
namespace fs = std::filesystem;

namespace {

// Only an absolute XDG value is used. Otherwise HOME with the relative part is taken: HOME=/home/u
// gives /home/u/.config/xilitong, and an unset or empty HOME falls back to /tmp.
fs::path xdg_folder(const char* variable, const char* home_relative) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return fs::path(value) / "xilitong";
    }
    const char* home = std::getenv("HOME");
    fs::path base = (home != nullptr && home[0] != '\0') ? fs::path(home) : fs::path("/tmp");
    return base / home_relative / "xilitong";
}

// Writes all of `bytes` to `fd`, going on after short writes and interruptions.
bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write advances `done` and the loop writes the rest; EINTR retries the same part.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

mode_t mode_for_new_file() {
    // The umask can only be read by setting it, so it is set to 0 and then restored at once. With
    // mask 022 the result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

fs::path executable_directory() {
    std::error_code ec;
    // Relies on Linux's /proc; where it is absent or unreadable the empty path is returned.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return exe.parent_path();
}

fs::path user_config_directory() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

fs::path user_cache_directory() {
    return xdg_folder("XDG_CACHE_HOME", ".cache");
}

bool is_writable_directory(const fs::path& folder) {
    if (folder.empty()) {
        return false;
    }
    std::string probe = (folder / ".xilitong-probe-XXXXXX").string();
    // mkstemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // name.
    std::vector<char> name(probe.begin(), probe.end());
    name.push_back('\0');
    // mkstemp creates the file exclusively, so a probe never takes over an existing file.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(name.data());
    return true;
}

bool write_file_atomic(const fs::path& file, std::string_view bytes, std::error_code& error) {
    error.clear();
    // The size in the name tells a complete leftover from a cut one (leftover_temporaries).
    std::string temp = file.string() + ".tmp-" + std::to_string(bytes.size()) + "-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    // An existing file's mode bits, including setuid and sticky, carry over; a new file gets 0666
    // less the umask instead of mkstemp's own mode.
    struct stat existing {};
    const mode_t mode =
        ::stat(file.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : mode_for_new_file();
    // fsync puts the bytes on disk before the rename makes them visible under the real name.
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) {
        error.assign(errno, std::generic_category());
    }
    // A close error is recorded only when nothing failed before, so the first error is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        error.assign(errno, std::generic_category());
        ok = false;
    }
    // The temporary file sits beside the target, on the same filesystem, so rename replaces it in
    // one step.
    if (ok && ::rename(name.data(), file.c_str()) != 0) {
        error.assign(errno, std::generic_category());
        ok = false;
    }
    // On any failure the temporary file is removed and the old file stays as it was.
    if (!ok) {
        ::unlink(name.data());
    }
    return ok;
}

}  // namespace xlt::sys::files
