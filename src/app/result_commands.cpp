// The copy commands of the result list.
#include "app/main_window.h"
#include "app/window_indexes.h"
#include "codegen/code_generator.h"
#include "match/result_copy.h"
#include "text/codepage.h"
#include "ui/dialogs.h"

namespace xlt::app {

// Copies the cells the list itself shows, through cell() for each row and column. With
// selected_only, the rows are the selection reported by result_actions_. Otherwise every row is
// copied. The two ticks decide whether the number and the match text go into the copied text.
void MainWindow::copy_result_rows(bool selected_only) {
    const ui::ReportList& list = 超级列表框_匹配结果;
    std::vector<int> rows;
    if (selected_only) {
        rows = result_actions_->selected_rows();
    } else {
        for (int r = 0; r < list.row_count(); ++r) {
            rows.push_back(r);
        }
    }
    std::vector<std::vector<Text>> cells;
    cells.reserve(rows.size());
    for (const int r : rows) {
        std::vector<Text>& row = cells.emplace_back();
        for (int c = 0; c < list.column_count(); ++c) {
            row.push_back(list.cell(r, c));
        }
    }
    // With no rows, the clipboard is left alone and the status bar reports a failed copy.
    const bool placed = !cells.empty() && ui::set_clipboard_text(match::rows_as_text(
                                              cells, 选择框2.ticked(), 选择框3.ticked()));
    状态条1.set_part_text(kMessagePart,
                          placed ? codegen::copy_succeeded_text() : codegen::copy_failed_text());
}

void MainWindow::show_result_menu() {
    结果右键_->popup(ui::mouse_position());
}

}  // namespace xlt::app
