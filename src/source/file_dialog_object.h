// FileDialogObject: the program's file dialog, which keeps its settings between uses.
// Its filter is written in one line, descriptions and patterns alternating after "|":
// "文本文件（TXT,HTM,HTML）|*.txt;*.htm;*.html|所有文件(*.*)|*.*". The object splits that
// into filter pairs, has the platform show the dialog (sys/file_dialog.h) and turns the
// chosen paths into one Text: a full path, or several joined with ";".
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sys/file_dialog.h"
#include "text/text.h"

namespace xlt::source {

// What the object keeps between dialogs; `dispose` releases it.
struct DialogSettings {
    std::vector<sys::file_dialog::Filter> filters;
    int filter_index = 0;  // from 0; the filter in force when a dialog last closed
    Text initial_folder;
    Text default_extension;
};

// The options `configure` can set; an option left empty keeps its current value.
struct DialogOptions {
    std::optional<bool> create_prompt = std::nullopt;
    std::optional<bool> file_must_exist = std::nullopt;
    std::optional<bool> overwrite_prompt = std::nullopt;
    std::optional<bool> path_must_exist = std::nullopt;
    std::optional<bool> no_change_dir = std::nullopt;
    std::optional<bool> allow_multi_select = std::nullopt;
};

// The value each option field holds when the option is on.
inline constexpr std::int32_t kOverwritePrompt = 0x2;
inline constexpr std::int32_t kNoChangeDir = 0x8;
inline constexpr std::int32_t kAllowMultiSelect = 0x200;
inline constexpr std::int32_t kPathMustExist = 0x800;
inline constexpr std::int32_t kFileMustExist = 0x1000;
inline constexpr std::int32_t kCreatePrompt = 0x2000;

inline constexpr std::int32_t kOpenDialog = 0;
inline constexpr std::int32_t kSaveDialog = 1;

class FileDialogObject {
public:
    // A new object: empty settings, options at their defaults.
    FileDialogObject();
    FileDialogObject(FileDialogObject&&) noexcept = default;
    FileDialogObject& operator=(FileDialogObject&&) noexcept = default;

    // Overwrite prompt, path must exist, create prompt and file must exist on; no change
    // of folder and multiple selection off.
    void set_defaults();

    // Sets the filter (spaces, half- and full-width, removed), the selected filter
    // (`filter_index` counts from 0; 0 or less selects the first), the initial folder,
    // the default extension and the options given.
    void configure(const Text& filter_text, std::int32_t filter_index, const Text& initial_folder,
                   const Text& default_extension, const DialogOptions& options = {});

    // Shows the open (`dialog_kind` 0) or save (1) dialog. `file_names` holds the initial
    // name(s), ";"-separated, and receives the chosen path(s) when the user confirms;
    // otherwise, and for any other kind, it is left alone and the result is false. The
    // filter selected when the dialog closes is selected again the next time. Nothing
    // here supplies a hook procedure, so `enable_hook` changes nothing.
    bool show_dialog(sys::file_dialog::WindowHandle owner_window, std::int32_t dialog_kind,
                     Text& file_names, const Text& dialog_title, bool enable_hook = false);

    // A deep, independent copy.
    FileDialogObject clone() const;

    // Releases the settings; a disposed object shows no dialog and ignores `configure`.
    void dispose();

    // Each option holds its value from above when on, 0 when off.
    std::int32_t overwrite_prompt = 0;
    std::int32_t path_must_exist = 0;
    std::int32_t no_change_dir = 0;
    std::int32_t allow_multi_select = 0;
    std::optional<DialogSettings> settings;
    std::int32_t create_prompt = 0;
    std::int32_t file_must_exist = 0;
};

// The filter pairs of a one-line filter: spaces (0x20 and the full-width A1 A1) removed,
// split at every "|" byte (byte by byte, so a double-byte character whose second byte is
// "|" is split too), descriptions and patterns paired up to the first empty piece.
std::vector<sys::file_dialog::Filter> parse_filter(const Text& filter_text);

}  // namespace xlt::source
