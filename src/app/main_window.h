// The main window: every control of the tool, the wiring of their events, and the
// handlers of the application shell (start-up, layout, state files, tool bar and side
// commands). Handlers read and write the controls; the long commands hand their work to
// a runner each (generation, match run, source loading), which keeps that command's job
// and results. Besides the controls and those runners, the window keeps only the edit
// counts of the boxes a run reads, the state last handed to the state files, and the
// helpers attached to its controls.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "app/edit_counts.h"
#include "app/generation_runner.h"
#include "app/layout.h"
#include "app/match_runner.h"
#include "app/options_file.h"
#include "app/source_loader.h"
#include "app/state_files.h"
#include "app/state_writer.h"
#include "codegen/code_generator.h"
#include "source/file_dialog_object.h"
#include "sys/http.h"
#include "ui/background.h"
#include "ui/controls.h"
#include "ui/error_marker.h"
#include "ui/gbk_marks.h"
#include "ui/list_actions.h"
#include "ui/match_shading.h"

namespace xlt::app {

class MainWindow {
public:
    // The window with every control in its designed place and initial state; its state
    // files live in `run_directory`. Nothing is shown yet.
    explicit MainWindow(std::filesystem::path run_directory);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Centres the window at its designed size, shows it and initialises it, before the
    // user can act.
    void start();

    const std::filesystem::path& run_directory() const { return run_directory_; }

    // --- Start-up, layout, state files -------------------------------------------------
    void initialise_main_window();
    void enforce_minimum_size();
    void layout_controls();
    // Offers back what a killed save left in temporary files, then fills the controls
    // from the state files; a file that cannot be read, or not shown as it is, is left
    // alone and the status bar says so.
    void restore_state();
    // Writes the state files, after any write still under way, and returns once written
    // with what could not be written.
    SaveReport save_state();
    // Has the state files written, off the GUI thread, when the texts or the target list
    // changed since they were last saved or read, so that a program killed later loses
    // nothing typed before.
    void save_state_if_changed();
    // A text or the target list changed: saved once no change came for the save delay.
    void schedule_save();
    void set_save_delay(int ms) { save_delay_ms_ = ms; }
    // The window is to close: saves, and when something could not be saved asks whether
    // to quit without it; false keeps the window open.
    bool close_query();
    // Blocks until every save handed to the writer is on disk: for tests and benchmarks.
    void wait_for_saving() const { state_writer_.wait_idle(); }
    // The ticks, the code type and the result columns' widths as options.ini keeps them.
    WindowOptions current_options() const;
    void apply_options(const WindowOptions& options);
    // Writes options.ini when the options changed since it was last read or written.
    void save_options_if_changed();

    // --- Tool bar and side commands ----------------------------------------------------
    void handle_tool_bar_click(int index);
    void toggle_rules();
    void show_replace_notice();
    void open_tutorial();
    void select_all_expression(const ui::KeyPress& key);
    void open_maker_page();
    void open_sponsor_window();
    void open_feedback_page();
    void show_settings_notice();

    // --- Target list -------------------------------------------------------------------
    void add_target();
    void show_target_menu();
    void delete_selected_target();
    void clear_targets();

    // --- Commands. The generation, the match run and the source loading each belong to
    // an object of their own, which the window creates and wires to its controls; the
    // code generator and the result copy are plain functions. ---------------------------
    // 生成 (按钮_生成表达式): starts the generation and its checks off the GUI thread, or,
    // while one is under way, cancels it. Its result replaces the expression unless it was
    // cancelled or the sample, the targets or the source changed meanwhile.
    void generate_expression();
    bool generating() const { return generation_runner_.running(); }
    // Handles events until the generation under way has ended and shown its result.
    void wait_for_generation() const { generation_runner_.wait(); }
    // 匹配: starts the match run off the GUI thread, or, while one is under way, cancels it.
    void run_match();
    bool match_running() const { return match_runner_.running(); }
    // Handles events until the run under way has ended and shown its result, its
    // shading included.
    void wait_for_match() const { match_runner_.wait(); }
    // The same for every piece of work a command left running (a match, a file read).
    void wait_for_tasks() const {
        wait_for_generation();
        wait_for_match();
        source_loader_.wait();
        wait_for_saving();
    }
    // Marks where the expression is invalid and why (underline and tooltip), or clears
    // the mark when it is valid; runs no match.
    void check_expression();
    // What the construct at character `offset` of the expression means; empty when the
    // expression is not valid.
    Text expression_tip(std::size_t offset) const;
    // The last run's matches shaded in 编辑框_源文本, until the source or the expression
    // is edited or a new run starts.
    const ui::MatchShading& source_shading() const { return match_runner_.shading(); }
    // The marks of characters GBK lacks in 编辑框_表达式 and 编辑框_源文本.
    const ui::GbkMarks& expression_lacking() const { return *expression_lacking_; }
    const ui::GbkMarks& source_lacking() const { return *source_lacking_; }
    // "复制选中行" / "复制全部结果": the rows as tab-separated lines, after the two ticks
    // above the list.
    void copy_result_rows(bool selected_only);
    void show_result_menu();
    ui::PopupMenu& result_menu() { return *结果右键_; }
    void ask_and_generate_code();
    void generate_code();
    void copy_code();
    bool loading() const { return source_loader_.loading(); }
    // How pages are downloaded (time limits); tests shorten them.
    void set_download_options(const sys::http::GetOptions& options) {
        source_loader_.set_download_options(options);
    }
    // Looks up the desktop folder and configures the program's file dialog object with
    // the text-file filter and that folder; runs first in initialise_main_window.
    void configure_file_dialog();

    // --- The controls, in creation order -----------------------------------------------
    ui::Window 窗口;
    ui::ToolBar 工具条1;
    ui::StatusBar 状态条1;
    ui::TabControl 高级选择夹_主;

    // Page kGeneratePage "生成表达式" of 高级选择夹_主.
    ui::Button 按钮_生成表达式;
    ui::CheckBox 选择框_子匹配模式;
    ui::EditBox 编辑框_待生成文本;
    ui::TabControl 高级选择夹_待取;
    // Page kTargetsPage "待取文本" of 高级选择夹_待取.
    ui::Label 标签1;
    ui::EditBox 编辑框_待取文本;
    ui::ComboBox 组合框_文本属性;
    ui::Button 按钮_添加;
    ui::Button 按钮_清空;
    ui::ReportList 超级列表框_待取文本;

    // Page kMatchPage "表达式匹配" of 高级选择夹_主.
    ui::CheckBox 按钮_规则;
    ui::Button 按钮_匹配;
    ui::Button 按钮_替换;
    ui::Button 按钮_生成;
    ui::Button 按钮_教程;
    ui::CheckBox 选择框_全局;
    ui::CheckBox 选择框_区分大小写;
    ui::CheckBox 选择框_多行模式;
    ui::TreeView 树型框1;
    ui::EditBox 编辑框_表达式;
    ui::TabControl 高级选择夹_表达式匹配;
    // Page kHintPage "语法提示" of 高级选择夹_表达式匹配.
    ui::EditBox 编辑框_提示;
    // Page kSourcePage "源文本".
    ui::Label 标签2;
    ui::EditBox 编辑框_关键字;
    ui::Button 按钮6;
    ui::Button 按钮7;
    ui::Button 按钮8;
    ui::EditBox 编辑框_源文本;
    // Page kResultsPage "匹配结果".
    ui::CheckBox 选择框2;
    ui::CheckBox 选择框3;
    ui::ReportList 超级列表框_匹配结果;
    // Page kReplacePage "替换结果".
    ui::EditBox 编辑框_替换结果;
    // Page kCodePage "生成代码".
    ui::Label 标签3;
    ui::ComboBox 组合框1;
    ui::ComboBox 组合框2;
    ui::Button 按钮9;
    ui::Button 按钮10;
    ui::EditBox 编辑框_生成代码;

    ui::PopupMenu 待取右键;

private:
    void wire_events();
    // The ticks 区分大小写, 多行模式 and 全局, which the generated code passes on.
    codegen::CodeOptions code_options() const;
    // Opens a web page; when no browser starts, a message box gives the address to
    // visit by hand.
    void open_page(std::string_view address);
    // The page "表达式匹配" with its tool bar button pressed: where a generated
    // expression is shown.
    void show_match_page();
    // Without the source (left empty) when `with_source` is false.
    SharedState current_state(bool with_source = true) const;
    // save_state_if_changed, leaving the source as last saved when `with_source` is false.
    void save_changes(bool with_source);
    // Runs on the GUI thread after every save: a failure shows in the status bar until a
    // save writes everything.
    void show_save_report(const SaveReport& report);
    // What 全局, 区分大小写 and 多行模式 need to show their captions whole.
    OptionWidths option_widths() const;

    std::filesystem::path run_directory_;
    // Edits of 编辑框_源文本 and 编辑框_表达式 so far: a run whose texts were edited
    // since it started shades nothing, and its rows no longer lead into the source.
    EditCounts edits_;
    std::unique_ptr<ui::ErrorMarker> expression_marker_;  // on 编辑框_表达式
    std::unique_ptr<ui::HoverTips> expression_tips_;
    // Characters GBK lacks, which the program reads as "?".
    std::unique_ptr<ui::GbkMarks> expression_lacking_;
    std::unique_ptr<ui::GbkMarks> source_lacking_;
    std::unique_ptr<ui::ListActions> result_actions_;
    std::unique_ptr<ui::PopupMenu> 结果右键_;
    SharedState saved_;  // as the state files hold it, or will once the writer is done
    ui::Timer save_timer_;
    int save_delay_ms_ = 1000;
    // Before the writer, so that it outlives the writer's last report.
    ui::Poster report_poster_;
    WindowOptions saved_options_;  // as options.ini holds them
    StateWriter state_writer_;
    // Declared last, so they go first: a load or run still going is stopped while the
    // controls its end would write still exist.
    SourceLoader source_loader_;
    MatchRunner match_runner_;
    GenerationRunner generation_runner_;
};

// The program's one file dialog object, created with its defaults on first use; it keeps
// its settings (filter, folder, last filter chosen) between the commands that use it.
source::FileDialogObject& program_file_dialog();

// Makes the compiled-in pictures and pages available; safe to call more than once.
void load_resources();

// The whole program: creates the toolkit, the file dialog object and the main window,
// runs the message loop until the window is closed, and returns the exit code.
int run_program(int argc, char** argv, const std::filesystem::path& run_directory);

}  // namespace xlt::app
