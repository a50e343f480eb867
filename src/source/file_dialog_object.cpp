#include "source/file_dialog_object.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace xlt::source {
namespace fd = sys::file_dialog;
namespace {

void set_option(std::int32_t& field, const std::optional<bool>& value, std::int32_t flag) {
    if (value) {
        field = *value ? flag : 0;
    }
}

}  // namespace

std::vector<fd::Filter> parse_filter(const Text& filter_text) {
    const Text filter = text::replace_all(text::replace_all(filter_text, " ", ""), "\xA1\xA1", "");
    std::vector<Text> pieces;
    std::size_t start = 0;
    while (start < filter.size()) {
        std::size_t end = filter.find('|', start);
        if (end == Text::npos) {
            end = filter.size();
        }
        if (end == start) {
            break;
        }
        pieces.emplace_back(filter, start, end - start);
        start = end + 1;
    }
    std::vector<fd::Filter> pairs;
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        pairs.push_back({pieces[i], pieces[i + 1]});
    }
    return pairs;
}

FileDialogObject::FileDialogObject() : settings(DialogSettings{}) {
    set_defaults();
}

void FileDialogObject::set_defaults() {
    overwrite_prompt = kOverwritePrompt;
    path_must_exist = kPathMustExist;
    no_change_dir = 0;
    allow_multi_select = 0;
    create_prompt = kCreatePrompt;
    file_must_exist = kFileMustExist;
}

void FileDialogObject::configure(const Text& filter_text, std::int32_t filter_index,
                                 const Text& initial_folder, const Text& default_extension,
                                 const DialogOptions& options) {
    if (!settings) {
        return;
    }
    settings->filters = parse_filter(filter_text);
    settings->filter_index = filter_index < 0 ? 0 : filter_index;
    settings->initial_folder = initial_folder;
    settings->default_extension = default_extension;
    set_option(create_prompt, options.create_prompt, kCreatePrompt);
    set_option(file_must_exist, options.file_must_exist, kFileMustExist);
    set_option(overwrite_prompt, options.overwrite_prompt, kOverwritePrompt);
    set_option(path_must_exist, options.path_must_exist, kPathMustExist);
    set_option(no_change_dir, options.no_change_dir, kNoChangeDir);
    set_option(allow_multi_select, options.allow_multi_select, kAllowMultiSelect);
}

bool FileDialogObject::show_dialog(fd::WindowHandle owner_window, std::int32_t dialog_kind,
                                   Text& file_names, const Text& dialog_title,
                                   bool /*enable_hook*/) {
    if (!settings || (dialog_kind != kOpenDialog && dialog_kind != kSaveDialog)) {
        return false;
    }
    const bool open = dialog_kind == kOpenDialog;
    const bool multiple = (allow_multi_select & kAllowMultiSelect) != 0;
    fd::Options options;
    options.kind = open ? fd::Kind::Open : fd::Kind::Save;
    options.owner = owner_window;
    options.title = dialog_title;
    options.filters = settings->filters;
    options.selected_filter =
        static_cast<std::size_t>(settings->filter_index) < options.filters.size()
            ? settings->filter_index
            : 0;
    options.initial_folder = settings->initial_folder;
    // Of several ";"-separated initial names the dialog shows the first.
    options.initial_name = Text(std::string_view(file_names).substr(0, file_names.find(';')));
    options.default_extension = settings->default_extension;
    options.multiple = multiple;
    options.must_exist = open && file_must_exist != 0;
    options.overwrite_prompt = !open && overwrite_prompt != 0;

    const fd::Answer answer = fd::show(options);
    if (answer.selected_filter >= 0) {
        settings->filter_index = answer.selected_filter;  // kept, whatever the outcome
    }
    if (answer.paths.empty()) {
        return false;
    }
    Text joined = answer.paths.front();
    for (std::size_t i = 1; multiple && i < answer.paths.size(); ++i) {
        joined.push_back(';');
        joined += answer.paths[i];
    }
    file_names = std::move(joined);
    return true;
}

FileDialogObject FileDialogObject::clone() const {
    FileDialogObject copy;
    copy.overwrite_prompt = overwrite_prompt;
    copy.path_must_exist = path_must_exist;
    copy.no_change_dir = no_change_dir;
    copy.allow_multi_select = allow_multi_select;
    copy.settings = settings;
    copy.create_prompt = create_prompt;
    copy.file_must_exist = file_must_exist;
    return copy;
}

void FileDialogObject::dispose() {
    settings.reset();
}

}  // namespace xlt::source
