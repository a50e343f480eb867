#include "app/installed.h"

#include "sys/files.h"

namespace xlt::app {

namespace fs = std::filesystem;

fs::path installed_data_folder(const fs::path& program_folder) {
    return (program_folder / XLT_DATA_FROM_BIN).lexically_normal();
}

std::optional<fs::path> installed_tutorial(const fs::path& program_folder) {
    if (program_folder.empty()) {
        return std::nullopt;
    }
    const fs::path page = installed_data_folder(program_folder) / "tutorial.html";
    std::error_code ec;
    if (!fs::is_regular_file(page, ec)) {
        return std::nullopt;
    }
    return page;
}

fs::path state_folder(const fs::path& program_folder, const fs::path& user_folder) {
    std::error_code ec;
    if (!program_folder.empty() && fs::is_directory(installed_data_folder(program_folder), ec)) {
        fs::create_directories(user_folder, ec);
        return user_folder;
    }
    return sys::files::choose_state_directory(program_folder, user_folder);
}

}  // namespace xlt::app
