// The platform's open and save dialogs.
#pragma once

#include <cstdint>

#include "sys/file_dialog.h"
#include "ui/controls.h"

namespace xlt::ui {

// Shows the dialog modally over the window whose handle `options.owner` holds (made by
// dialog_owner_handle; 0: none). No paths when the user cancelled.
sys::file_dialog::Answer show_file_dialog(const sys::file_dialog::Options& options);

// The owner handle that dialog options carry for `window`.
std::uintptr_t dialog_owner_handle(const Window& window);

// Registers show_file_dialog as the handler behind the platform's file dialogs
// (sys/file_dialog.h).
void install_file_dialog_handler();

}  // namespace xlt::ui
