// Where an installed program finds its data and keeps its state files.
#pragma once

#include <filesystem>
#include <optional>

namespace xlt::app {

// The folder of the installed data (the tutorial page) for the program whose executable
// is in `program_folder`: the build's data folder seen from its binary folder
// (../share/xilitong under any prefix). A program run from its build folder, or copied
// alone, has none there.
std::filesystem::path installed_data_folder(const std::filesystem::path& program_folder);

// The installed tutorial page of that program, if there is one.
std::optional<std::filesystem::path> installed_tutorial(
    const std::filesystem::path& program_folder);

// The folder for the state files. An installed program keeps them in `user_folder`
// (created when missing) even when its own folder is writable, as /usr/bin is to root:
// files written there would belong to no package. Any other program keeps them beside
// itself, or in `user_folder` when its folder is not writable.
std::filesystem::path state_folder(const std::filesystem::path& program_folder,
                                   const std::filesystem::path& user_folder);

}  // namespace xlt::app
