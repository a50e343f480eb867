// The main window's commands that hand their work elsewhere: 生成 and 匹配 to their
// runners, the code generator's to its pure functions. Each reads its controls and writes
// the result back into them.
#include <memory>

#include "app/main_window.h"
#include "app/window_indexes.h"
#include "codegen/code_generator.h"
#include "match/match_run.h"
#include "source/file_dialog_object.h"
#include "source/source_loading.h"
#include "ui/dialogs.h"
#include "ui/file_dialogs.h"

namespace xlt::app {

source::FileDialogObject& program_file_dialog() {
    static source::FileDialogObject dialog = [] {
        source::FileDialogObject d;
        d.set_defaults();
        return d;
    }();
    return dialog;
}

void MainWindow::configure_file_dialog() {
    source::configure_source_dialog(program_file_dialog(), ui::desktop_folder());
}

// --- Generation and match run ------------------------------------------------------------

void MainWindow::generate_expression() {
    if (generation_runner_.running()) {
        generation_runner_.cancel();  // 生成 again while one goes on
        return;
    }
    match_runner_.cancel();  // its list would be of an expression about to be replaced
    // Checked with the match page's options as they are ticked now.
    generation_runner_.start(
        {选择框_区分大小写.ticked(), 选择框_多行模式.ticked(), 选择框_全局.ticked()});
}

void MainWindow::run_match() {
    if (match_runner_.running()) {
        match_runner_.cancel();  // 匹配 again while a run goes on
        return;
    }
    generation_runner_.drop();  // its expression would replace the one being matched
    // Saved first (written off this thread): the texts are safe whatever happens to the
    // program during the run, and the run shares them with the writer.
    save_state_if_changed();
    save_options_if_changed();
    match_runner_.start(
        saved_.expression, saved_.source,
        {{}, {}, 选择框_区分大小写.ticked(), 选择框_多行模式.ticked(), 选择框_全局.ticked()});
}

// --- Code generation -------------------------------------------------------------------

codegen::CodeOptions MainWindow::code_options() const {
    return {选择框_区分大小写.ticked(), 选择框_多行模式.ticked(), 选择框_全局.ticked()};
}

void MainWindow::generate_code() {
    const int library = 组合框1.selected_index();
    const int mode = 组合框2.selected_index();
    编辑框_生成代码.set_text(
        codegen::generate_code(library, mode, 编辑框_表达式.text(), code_options()));
}

void MainWindow::ask_and_generate_code() {
    const ui::Answer answer =
        ui::message_box(codegen::quote_question_text(), ui::Buttons::yes_no,
                        std::string_view(codegen::quote_question_title()), &窗口);
    if (answer != ui::Answer::yes) {
        return;
    }
    const int library = 组合框1.selected_index();
    const int mode = 组合框2.selected_index();
    编辑框_生成代码.set_text(codegen::generate_code_with_quote_handling(
        library, mode, 编辑框_表达式.text(), code_options()));
    高级选择夹_表达式匹配.set_current_page(kCodePage);
}

void MainWindow::copy_code() {
    const bool placed = ui::set_clipboard_text(编辑框_生成代码.text());
    状态条1.set_part_text(kMessagePart,
                          placed ? codegen::copy_succeeded_text() : codegen::copy_failed_text());
}

}  // namespace xlt::app
