// The main window: every control of the tool, the wiring of their events, and the
// handlers of the application shell (start-up, layout, state files, tool bar and side
// commands). The controls are the data of a run: handlers read and write them, and keep
// no other state.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/state_files.h"
#include "app/state_writer.h"
#include "codegen/code_generator.h"
#include "match/regex_object.h"
#include "source/file_dialog_object.h"
#include "sys/http.h"
#include "ui/background.h"
#include "ui/background_job.h"
#include "ui/controls.h"
#include "ui/error_marker.h"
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
    void restore_state();
    // Writes the state files, after any write still under way, and returns once written.
    void save_state();
    // Has the state files written, off the GUI thread, when the texts or the target list
    // changed since they were last saved or read, so that a program killed later loses
    // nothing typed before.
    void save_state_if_changed();
    // Blocks until every save handed to the writer is on disk: for tests and benchmarks.
    void wait_for_saving() const { state_writer_.wait_idle(); }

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

    // --- Commands of the generator, the match run, the code generator and source
    // loading: wired to their controls, their work is done elsewhere. ------------------
    // 生成: starts the generation and its checks off the GUI thread, or, while one is
    // under way, cancels it. Its result replaces the expression unless it was cancelled or
    // the sample, the targets or the source changed meanwhile.
    void generate_expression();
    void cancel_generation();
    // Cancels the generation under way without a word: another command has the status bar.
    void drop_generation();
    bool generating() const { return generation_task_.running(); }
    // Starts the match run off the GUI thread, or, while one is under way, cancels it.
    void run_match();
    void cancel_match();
    bool match_running() const { return match_task_.running(); }
    // Handles events until the run under way has ended and shown its result, its
    // shading included.
    void wait_for_match() const {
        do {
            match_task_.wait();
            shading_task_.wait();
        } while (match_task_.running() || shading_task_.running());
    }
    // Handles events until the generation under way has ended and shown its result.
    void wait_for_generation() const { generation_task_.wait(); }
    // The same for every piece of work a command left running (a match, a file read).
    void wait_for_tasks() const {
        wait_for_generation();
        wait_for_match();
        load_job_.wait();
        page_task_.wait();
        restore_task_.wait();
        wait_for_saving();
    }
    // Marks where the expression is invalid and why (underline and tooltip), or clears
    // the mark when it is valid; runs no match.
    void check_expression();
    // What the construct at character `offset` of the expression means; empty when the
    // expression is not valid.
    Text expression_tip(std::size_t offset) const;
    // Shows the page "源文本" with the match of result row `row` (from 0) selected.
    void show_match_of_row(int row);
    // The last run's matches shaded in 编辑框_源文本, until the source or the expression
    // is edited or a new run starts.
    const ui::MatchShading& source_shading() const { return *source_shading_; }
    // "复制选中行" / "复制全部结果": the rows as tab-separated lines, after the two ticks
    // above the list.
    void copy_result_rows(bool selected_only);
    void show_result_menu();
    ui::PopupMenu& result_menu() { return *结果右键_; }
    void ask_and_generate_code();
    void generate_code();
    void copy_code();
    void load_from_file();
    void load_from_url();
    // Asks a running load to stop; false when none runs.
    bool cancel_load();
    bool loading() const { return load_job_.running() || page_task_.running(); }
    // How pages are downloaded (time limits); tests shorten them.
    void set_download_options(const http::GetOptions& options) { download_options_ = options; }
    // Looks up the desktop folder and configures the program's file dialog object with
    // the text-file filter and that folder; runs first in initialise_main_window.
    void configure_file_dialog();

    // --- The controls, in creation order -----------------------------------------------
    ui::Window 窗口;
    ui::ToolBar 工具条1;
    ui::StatusBar 状态条1;
    ui::TabControl 高级选择夹_主;

    // Page 0 "生成表达式" of 高级选择夹_主.
    ui::Button 按钮_生成表达式;
    ui::CheckBox 选择框_子匹配模式;
    ui::EditBox 编辑框_待生成文本;
    ui::TabControl 高级选择夹_待取;
    // Page 0 "待取文本" of 高级选择夹_待取.
    ui::Label 标签1;
    ui::EditBox 编辑框_待取文本;
    ui::ComboBox 组合框_文本属性;
    ui::Button 按钮_添加;
    ui::Button 按钮_清空;
    ui::ReportList 超级列表框_待取文本;

    // Page 1 "表达式匹配" of 高级选择夹_主.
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
    // Page 0 "语法提示".
    ui::EditBox 编辑框_提示;
    // Page 1 "源文本".
    ui::Label 标签2;
    ui::EditBox 编辑框_关键字;
    ui::Button 按钮6;
    ui::Button 按钮7;
    ui::Button 按钮8;
    ui::EditBox 编辑框_源文本;
    // Page 2 "匹配结果".
    ui::CheckBox 选择框2;
    ui::CheckBox 选择框3;
    ui::ReportList 超级列表框_匹配结果;
    // Page 3 "替换结果".
    ui::EditBox 编辑框_替换结果;
    // Page 4 "生成代码".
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
    void start_load(std::function<void(JobState&)> work, Text (*progress_text)(std::uint64_t),
                    std::function<void(bool cancelled)> on_done);
    void finish_page_load(std::shared_ptr<const http::GetResult> page);
    SharedState current_state() const;
    // The source text: the saved one while a large one is still being laid out for the
    // box at start-up.
    const Text& source_text() const;
    std::shared_ptr<const Text> shared_source_text() const;
    // From kBusyAfter on: the busy cursor, and in the status bar what is being done
    // (UTF-8) with the seconds since `started`.
    void show_busy(std::chrono::steady_clock::time_point started, std::string_view doing);
    struct GenerationRun;
    void show_generation_busy();
    void finish_generation(const std::shared_ptr<GenerationRun>& run);
    struct MatchRun;
    void show_match_busy();
    void finish_match(const std::shared_ptr<MatchRun>& run);
    // Finds the places of the run's matches off the GUI thread, after its list is
    // shown, and shades them unless the texts were edited or another run started.
    void shade_matches(std::shared_ptr<MatchRun> run);

    std::filesystem::path run_directory_;
    http::GetOptions download_options_;
    std::unique_ptr<ui::ErrorMarker> expression_marker_;  // on 编辑框_表达式
    std::unique_ptr<ui::HoverTips> expression_tips_;
    // The last match run, for leading from a result row to its match.
    match::RegexObject last_run_;
    std::uint64_t last_run_source_edits_ = 0;  // source_edits_ when it started
    std::unique_ptr<ui::ListActions> result_actions_;
    std::unique_ptr<ui::MatchShading> source_shading_;
    // Edits of 编辑框_源文本 and 编辑框_表达式 so far: a run whose texts were edited
    // since it started shades nothing, and its rows no longer lead into the source.
    std::uint64_t source_edits_ = 0;
    std::uint64_t expression_edits_ = 0;
    const MatchRun* shading_for_ = nullptr;   // the last run shown, until another starts
    std::shared_ptr<MatchRun> shading_next_;  // waits for the shading task
    std::unique_ptr<ui::PopupMenu> 结果右键_;
    SharedState saved_;  // as the state files hold it, or will once the writer is done
    StateWriter state_writer_;
    std::shared_ptr<MatchRun> match_;  // the run under way
    std::chrono::steady_clock::time_point match_started_;
    ui::Timer match_busy_timer_;
    std::shared_ptr<GenerationRun> generation_;  // the generation under way
    std::chrono::steady_clock::time_point generation_started_;
    ui::Timer generation_busy_timer_;
    // Declared last, so they go first: a load or run still going is stopped while the
    // controls its end would write still exist.
    ui::BackgroundJob load_job_;
    // A downloaded page converted and laid out for the box; Esc stops it.
    ui::BackgroundJob page_task_;
    // A large saved source laid out for the box at start-up, and the source edits then.
    ui::BackgroundJob restore_task_;
    std::optional<std::uint64_t> restoring_since_;
    ui::BackgroundJob match_task_;
    ui::BackgroundJob shading_task_;
    ui::BackgroundJob generation_task_;
};

// A long command shows that it is busy from kBusyAfter on, its elapsed time counted every
// kBusyTickMs.
constexpr auto kBusyAfter = std::chrono::milliseconds(300);
constexpr int kBusyTickMs = 100;

// The program's one file dialog object, created with its defaults on first use; it keeps
// its settings (filter, folder, last filter chosen) between the commands that use it.
source::FileDialogObject& program_file_dialog();

// Makes the compiled-in pictures and pages available; safe to call more than once.
void load_resources();

// The whole program: creates the toolkit, the file dialog object and the main window,
// runs the message loop until the window is closed, and returns the exit code.
int run_program(int argc, char** argv, const std::filesystem::path& run_directory);

}  // namespace xlt::app
