#include "cli/console.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace xlt::cli {

#ifdef _WIN32

namespace {

std::string to_utf8(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) {
        return {};
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

// A standard handle the program was started without (closed by the caller).
bool is_missing(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

bool is_console(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(to_utf8(wide[i]));
    }
    LocalFree(wide);
    return out;
}

ConsoleSetup::ConsoleSetup() {
    input_closed_ = is_missing(STD_INPUT_HANDLE);
    output_closed_ = is_missing(STD_OUTPUT_HANDLE);
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (is_console(STD_OUTPUT_HANDLE) || is_console(STD_ERROR_HANDLE)) {
        const UINT old = GetConsoleOutputCP();
        if (old != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            old_code_page_ = old;
        }
    }
}

ConsoleSetup::~ConsoleSetup() {
    if (old_code_page_ != 0) {
        SetConsoleOutputCP(old_code_page_);
    }
}

std::string finish_standard_output(std::ostream& out) {
    errno = 0;
    out.flush();
    if (!out) {
        return errno != 0 ? std::strerror(errno) : "the write failed";
    }
    return {};
}

std::wstring native_file_name(const std::string& utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

#else

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

namespace {

// Whether `fd` was closed, and is now the null device opened with `flags`.
bool reopen_if_closed(int fd, int flags) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
        return false;
    }
    const int null = open("/dev/null", flags);
    if (null != -1 && null != fd) {
        dup2(null, fd);
        close(null);
    }
    return true;
}

}  // namespace

ConsoleSetup::ConsoleSetup() {
    // In order: the first one reopened takes the lowest free number, its own.
    input_closed_ = reopen_if_closed(0, O_WRONLY);
    output_closed_ = reopen_if_closed(1, O_RDONLY);
    reopen_if_closed(2, O_RDONLY);
}

ConsoleSetup::~ConsoleSetup() = default;

std::string finish_standard_output(std::ostream& out) {
    errno = 0;
    out.flush();
    if (!out) {
        return errno != 0 ? std::strerror(errno) : "the write failed";
    }
    if (close(1) != 0 && errno != EINTR) {
        return std::strerror(errno);
    }
    return {};
}

std::string native_file_name(const std::string& utf8) {
    return utf8;
}

#endif

}  // namespace xlt::cli
