#include "ui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QSplitter>
#include <QStringList>
#include <QTreeView>
#include <algorithm>

#include "ui/qt_text.h"

namespace xlt::ui {
namespace {

// The detail view's size, type and date columns as wide as what they show, the name
// taking the rest, in a dialog wide enough for them ("55…iB" otherwise).
void show_whole_columns(QFileDialog& dialog) {
    dialog.resize(std::max(dialog.width(), 760), std::max(dialog.height(), 460));
    // The places on the left wide enough for a folder's name.
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"))) {
        if (splitter->count() == 2) {
            const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
            splitter->setSizes({160, std::max(0, total - 160)});
        }
    }
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
}

}  // namespace

sys::file_dialog::Answer show_file_dialog(const sys::file_dialog::Options& options) {
    const auto* owner = reinterpret_cast<const Window*>(options.owner);
    const bool save = options.kind == sys::file_dialog::Kind::Save;
    QFileDialog dialog(owner != nullptr ? owner->widget() : nullptr);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwrite_prompt);
    } else if (options.multiple) {
        dialog.setFileMode(options.must_exist ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    } else {
        dialog.setFileMode(options.must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!options.title.empty()) {
        dialog.setWindowTitle(to_qstring(options.title));
    }
    // Qt's filter form is "description (pattern pattern)".
    QStringList filters;
    for (const sys::file_dialog::Filter& f : options.filters) {
        QString patterns = to_qstring(f.patterns);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << to_qstring(f.description) + QStringLiteral(" (") + patterns +
                       QStringLiteral(")");
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (options.selected_filter >= 0 && options.selected_filter < filters.size()) {
            dialog.selectNameFilter(filters[options.selected_filter]);
        }
    }
    if (!options.initial_folder.empty()) {
        dialog.setDirectory(to_qstring(options.initial_folder));
    }
    if (!options.initial_name.empty()) {
        dialog.selectFile(to_qstring(options.initial_name));
    }
    if (!options.default_extension.empty()) {
        dialog.setDefaultSuffix(to_qstring(options.default_extension));
    }
    show_whole_columns(dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    sys::file_dialog::Answer answer;
    answer.selected_filter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (accepted) {
        // Qt answers with '/'; the program shows and stores paths as the system writes them.
        for (const QString& path : dialog.selectedFiles()) {
            answer.paths.push_back(to_text(QDir::toNativeSeparators(path)));
        }
    }
    return answer;
}

std::uintptr_t dialog_owner_handle(const Window& window) {
    return reinterpret_cast<std::uintptr_t>(&window);
}

void install_file_dialog_handler() {
    sys::file_dialog::set_handler(show_file_dialog);
}

}  // namespace xlt::ui
