// Points the user's cache folder (sys::files::user_cache_directory) at a test's own folder,
// on each system through its own variable, and the address a page there opens with.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace xlt::test {

inline void set_cache_home(const std::filesystem::path& folder) {
#ifdef _WIN32
    _wputenv_s(L"LOCALAPPDATA", folder.c_str());
#else
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
#endif
}

inline void unset_cache_home() {
#ifdef _WIN32
    _wputenv_s(L"LOCALAPPDATA", L"");
#else
    ::unsetenv("XDG_CACHE_HOME");
#endif
}

// A local file's address as the browser gets it, for a path of plain ASCII characters.
inline std::string plain_file_address(const std::filesystem::path& file) {
#ifdef _WIN32
    return "file:///" + file.generic_string();
#else
    return "file://" + file.string();
#endif
}

}  // namespace xlt::test
