#include "sys/files.h"

#include <array>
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
    std::error_code ec;
    fs::create_directories(fallback, ec);
    return fallback;
}

fs::path run_directory() {
    return choose_state_directory(executable_directory(), user_config_directory());
}

std::optional<ByteString> read_file(const fs::path& file) {
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Straight into the string, as large as the file says it is, then in blocks for
    // whatever it has grown by: byte by byte, a saved page of 20 MB held start-up for a
    // quarter second.
    ByteString bytes;
    const auto size = fs::file_size(file, ec);
    if (!ec && size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    std::array<char, 1 << 16> block;
    while (in && (in.read(block.data(), block.size()) || in.gcount() > 0)) {
        bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace xlt::sys::files
