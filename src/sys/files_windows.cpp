// The Windows side of sys/files.h. Every call takes wide (UTF-16) names, so that a
// folder or file named in Chinese works whatever the system's ANSI code page is.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "sys/files.h"

namespace xlt::sys::files {
namespace fs = std::filesystem;

namespace {

// %VARIABLE%\xilitong, or the temporary folder's when the variable is unset.
fs::path user_folder(const wchar_t* variable) {
    const wchar_t* value = _wgetenv(variable);
    if (value != nullptr && value[0] != L'\0') {
        return fs::path(value) / L"xilitong";
    }
    std::error_code ec;
    return fs::temp_directory_path(ec) / L"xilitong";
}

bool write_all(HANDLE file, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// A name beside `file` that no other writer uses at the same time. It starts with the
// size the file is to reach, which tells a complete leftover from a cut one
// (leftover_temporaries).
fs::path temporary_beside(const fs::path& file, unsigned attempt, std::size_t size = 0) {
    return fs::path(file.native() + L".tmp-" + std::to_wstring(size) + L"-" +
                    std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt));
}

std::error_code last_error() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

// Creates a new file that must not exist yet; INVALID_HANDLE_VALUE when that fails.
HANDLE create_new(const fs::path& name, DWORD flags) {
    return CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

}  // namespace

fs::path executable_directory() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) {
            return {};
        }
        if (n < name.size()) {
            name.resize(n);
            return fs::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

fs::path user_config_directory() {
    return user_folder(L"APPDATA");
}

fs::path user_cache_directory() {
    return user_folder(L"LOCALAPPDATA");
}

bool is_writable_directory(const fs::path& folder) {
    if (folder.empty()) {
        return false;
    }
    for (unsigned attempt = 0; attempt < 8; ++attempt) {
        const fs::path probe = temporary_beside(folder / L".xilitong-probe", attempt);
        const HANDLE h = create_new(probe, FILE_FLAG_DELETE_ON_CLOSE);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    return false;
}

bool write_file_atomic(const fs::path& file, std::string_view bytes, std::error_code& error) {
    error.clear();
    HANDLE h = INVALID_HANDLE_VALUE;
    fs::path temp;
    for (unsigned attempt = 0; attempt < 8 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = temporary_beside(file, attempt, bytes.size());
        h = create_new(temp, 0);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            error = last_error();
            return false;
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = std::make_error_code(std::errc::file_exists);
        return false;
    }
    bool ok = write_all(h, bytes) && FlushFileBuffers(h);
    if (!ok) {
        error = last_error();
    }
    if (!CloseHandle(h) && ok) {
        error = last_error();
        ok = false;
    }
    if (ok && !MoveFileExW(temp.c_str(), file.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = last_error();
        ok = false;
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
    }
    return ok;
}

}  // namespace xlt::sys::files
