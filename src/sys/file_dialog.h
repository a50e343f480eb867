// The platform's open and save file dialogs, behind a handler that the window layer
// registers. The caller says what to show in one options record; the handler shows a
// modal dialog and answers with the chosen paths. With no handler registered every
// dialog counts as cancelled, so code and tests run without a window system.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "text/text.h"

namespace xlt::sys::file_dialog {

// The owner window as the window layer knows it (e.g. a widget pointer); 0 for none.
using WindowHandle = std::uintptr_t;

enum class Kind { Open, Save };

struct Filter {
    Text description;  // e.g. "文本文件（TXT,HTM,HTML）"
    Text patterns;     // ";"-separated, e.g. "*.txt;*.htm;*.html"

    bool operator==(const Filter&) const = default;
};

// What a dialog shows. Every text is GBK.
struct Options {
    Kind kind = Kind::Open;
    WindowHandle owner = 0;
    Text title;                    // empty: the platform's default title
    std::vector<Filter> filters;   // in the order offered
    int selected_filter = 0;       // counted from 0
    Text initial_folder;           // empty: none
    Text initial_name;             // the file name shown at first; empty: none
    Text default_extension;        // without the dot; empty: none
    bool multiple = false;         // open: several files may be chosen
    bool must_exist = true;        // open: only an existing file is accepted
    bool overwrite_prompt = true;  // save: ask before replacing a file
};

struct Answer {
    std::vector<Text> paths;   // full paths of the chosen files, in order; none: cancelled
    int selected_filter = -1;  // the filter in force when the dialog closed, from 0; -1: unknown
};

using Handler = std::function<Answer(const Options&)>;

// Registers the handler that shows the dialogs; returns the one it replaces. An empty
// handler removes it.
Handler set_handler(Handler handler);

// Shows the dialog through the registered handler, or answers "cancelled" without one.
Answer show(const Options& options);

}  // namespace xlt::sys::file_dialog
