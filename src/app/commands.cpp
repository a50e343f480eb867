// The main window's commands that hand their work to the match run, the code generator and
// the source loading: each reads its controls, calls the pure function that does the work,
// and writes the result back into the controls.
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/match_rows.h"
#include "codegen/code_generator.h"
#include "match/match_run.h"
#include "match/regex_object.h"
#include "regex/regex_budget.h"
#include "source/file_dialog_object.h"
#include "source/source_loading.h"
#include "text/codepage.h"
#include "ui/background.h"
#include "ui/dialogs.h"
#include "ui/file_dialogs.h"

namespace xlt::app {

namespace {

constexpr int kResultsPage = 2;  // of 高级选择夹_表达式匹配: "匹配结果"
constexpr int kCodePage = 4;     // of 高级选择夹_表达式匹配: "生成代码"
constexpr int kMessagePart = 1;  // of 状态条1

std::vector<ui::Column> to_columns(const std::vector<match::ResultColumn>& columns) {
    std::vector<ui::Column> out;
    out.reserve(columns.size());
    for (const match::ResultColumn& c : columns) {
        out.push_back({c.title, c.width, ui::Align::left});
    }
    return out;
}

}  // namespace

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

// --- Match run -------------------------------------------------------------------------

// A run gets this long before it fails as too slow.
constexpr auto kMatchDeadline = std::chrono::seconds(5);

struct MainWindow::MatchRun {
    MatchRun(std::shared_ptr<const Text> pattern, std::shared_ptr<const Text> source,
             match::MatchRunInput flags)
        : pattern(std::move(pattern)), source(std::move(source)), input(std::move(flags)) {}
    // The texts as saved, shared: copied into `input` on the run's thread, not on the
    // window's (a page of megabytes).
    const std::shared_ptr<const Text> pattern;
    const std::shared_ptr<const Text> source;
    match::MatchRunInput input;
    regex::RunBudget budget{kMatchDeadline};
    match::RegexObject regex;
    // Written by the run's thread, read after it.
    match::MatchRunOutcome outcome;
    std::vector<std::uint32_t> places;  // of every match and group, for the shading
    std::uint64_t source_edits = 0;     // of the two boxes when the run started
    std::uint64_t expression_edits = 0;
};

void MainWindow::run_match() {
    if (match_task_.running()) {
        cancel_match();  // 匹配 again while a run goes on
        return;
    }
    drop_generation();  // its expression would replace the one being matched
    高级选择夹_表达式匹配.set_current_page(kResultsPage);
    ui::ReportList& list = 超级列表框_匹配结果;
    list.begin_update();
    list.delete_all_rows();
    list.set_columns(to_columns(match::base_result_columns()));
    list.end_update();
    list.set_empty_text({});
    状态条1.set_part_tool_tip(kMessagePart, {});
    source_shading_->clear();
    shading_for_ = nullptr;
    shading_next_.reset();

    // Saved first (written off this thread): the texts are safe whatever happens to the
    // program during the run.
    save_state_if_changed();
    auto run = std::make_shared<MatchRun>(
        saved_.expression, saved_.source,
        match::MatchRunInput{
            {}, {}, 选择框_区分大小写.ticked(), 选择框_多行模式.ticked(), 选择框_全局.ticked()});
    run->source_edits = source_edits_;
    run->expression_edits = expression_edits_;
    match_ = run;
    match_started_ = std::chrono::steady_clock::now();
    match_busy_timer_.start(kBusyTickMs, true);
    match_task_.start(
        [run] {
            run->input.pattern = *run->pattern;
            run->input.source = *run->source;
            run->outcome = match::run_expression(run->regex, run->input, run->budget);
        },
        [this, run] { finish_match(run); });
}

void MainWindow::cancel_match() {
    if (match_) {
        match_->budget.cancel();
    }
}

void MainWindow::show_busy(std::chrono::steady_clock::time_point started, std::string_view doing) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed < kBusyAfter) {
        return;
    }
    ui::set_busy_cursor(true);
    const auto tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
    状态条1.set_part_text(kMessagePart, codepage::utf8_to_gbk(std::string(doing) + "… " +
                                                              std::to_string(tenths / 10) + "." +
                                                              std::to_string(tenths % 10) + " 秒"));
}

void MainWindow::show_match_busy() {
    show_busy(match_started_, "正在匹配");
}

void MainWindow::finish_match(const std::shared_ptr<MatchRun>& shared) {
    MatchRun& run = *shared;
    match_busy_timer_.stop();
    ui::set_busy_cursor(false);
    match_.reset();
    const match::MatchRunOutcome& outcome = run.outcome;
    ui::ReportList& list = 超级列表框_匹配结果;
    状态条1.set_part_text(kMessagePart, outcome.status);
    check_expression();
    last_run_ = run.regex;
    last_run_source_edits_ = run.source_edits;
    // A run stopped by its budget or the engine's limits says why, in the list that
    // stays empty; an invalid expression and no match stay silent.
    if (outcome.error != regex::RunError::none && outcome.error != regex::RunError::syntax) {
        const Text reason = codepage::utf8_to_gbk(regex::run_error_message(outcome.error));
        list.set_empty_text(reason);
        状态条1.set_part_tool_tip(kMessagePart, reason);
    }
    if (outcome.match_count == 0) {
        return;
    }
    // One redraw for the whole fill: a run can list hundreds of thousands of rows.
    list.begin_update();
    for (const match::ResultColumn& c : match::group_columns(outcome.group_count)) {
        list.append_column({c.title, c.width, ui::Align::left});
    }
    list.show_rows(std::make_shared<MatchRows>(run.regex, outcome.match_count));
    list.end_update();
    if (outcome.succeeded) {
        shading_for_ = &run;
        shade_matches(shared);
    }
}

void MainWindow::shade_matches(std::shared_ptr<MatchRun> run) {
    if (shading_task_.running()) {
        shading_next_ = std::move(run);  // an earlier run's places are still being found
        return;
    }
    shading_task_.start([run] { run->places = run->regex.places(); },
                        [this, run] {
                            if (shading_for_ == run.get() && run->source_edits == source_edits_ &&
                                run->expression_edits == expression_edits_) {
                                source_shading_->show(
                                    std::move(run->places),
                                    2 * (static_cast<std::size_t>(run->outcome.group_count) + 1));
                            }
                            if (shading_next_) {
                                shade_matches(std::move(shading_next_));
                            }
                        });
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

// --- Source loading --------------------------------------------------------------------
// Both reads run as a background job: the window stays responsive, the status bar shows
// how much has been read, and Esc or a second click on either load button cancels (the
// box keeps its text). Every outcome writes its own message over the one before.

bool MainWindow::cancel_load() {
    if (page_task_.running()) {
        page_task_.cancel();
        return true;
    }
    if (!load_job_.running()) {
        return false;
    }
    load_job_.cancel();
    return true;
}

void MainWindow::start_load(std::function<void(JobState&)> work,
                            Text (*progress_text)(std::uint64_t),
                            std::function<void(bool cancelled)> on_done) {
    load_job_.start(
        std::move(work),
        [this, progress_text](std::uint64_t bytes) {
            状态条1.set_part_text(kMessagePart, progress_text(bytes));
        },
        std::move(on_done));
}

void MainWindow::load_from_file() {
    if (cancel_load()) {
        return;
    }
    const std::optional<Text> path =
        source::choose_source_file(program_file_dialog(), ui::dialog_owner_handle(窗口));
    if (!path) {
        return;
    }
    // Read, and laid out for the box, off the GUI thread: a page of megabytes takes a
    // second there.
    struct Loaded {
        std::optional<Text> text;
        std::unique_ptr<ui::PreparedText> prepared;
    };
    auto loaded = std::make_shared<Loaded>();
    start_load(
        [path = *path, loaded, look = 编辑框_源文本.look()](JobState& job) {
            loaded->text = source::read_source_file(path, &job);
            if (loaded->text && !job.cancelled()) {
                loaded->prepared = std::make_unique<ui::PreparedText>(*loaded->text, look, &job);
            }
        },
        &source::reading_file_text,
        [this, loaded](bool cancelled) {
            if (cancelled) {
                状态条1.set_part_text(kMessagePart, source::file_cancelled_text());
            } else if (loaded->text && loaded->prepared) {
                编辑框_源文本.set_text(std::move(*loaded->prepared));
                状态条1.set_part_text(kMessagePart, source::file_loaded_text(*loaded->text));
            } else {
                状态条1.set_part_text(kMessagePart, source::read_file_failed_text());
            }
        });
}

void MainWindow::load_from_url() {
    if (cancel_load()) {
        return;
    }
    const std::optional<Text> address =
        ui::input_box(source::address_prompt(), source::address_title(), {}, &窗口);
    if (!address) {
        return;
    }
    auto page = std::make_shared<http::GetResult>();
    start_load(
        [typed = *address, page, options = download_options_](JobState& job) mutable {
            options.job = &job;
            *page = source::download_page(typed, options);
        },
        &source::reading_page_text,
        [this, page](bool cancelled) {
            if (cancelled || page->cancelled) {
                状态条1.set_part_text(kMessagePart, source::page_cancelled_text());
                return;
            }
            if (!page->received) {
                状态条1.set_part_text(kMessagePart, source::read_page_failed_text());
                return;
            }
            // The whole size, not the last count: the question and the page's preparation
            // still take a while.
            状态条1.set_part_text(kMessagePart, source::reading_page_text(page->body.size()));
            finish_page_load(page);
        });
}

void MainWindow::finish_page_load(std::shared_ptr<const http::GetResult> page) {
    // The page is read before the question, so that its default is what the page says
    // it is written in.
    const std::optional<source::PageEncoding> declared =
        source::declared_encoding(page->content_type, page->body);
    const ui::Answer answer = ui::ask_yes_no(
        source::page_encoding_question(), source::page_encoding_title(),
        declared == source::PageEncoding::Gbk ? ui::Answer::no : ui::Answer::yes, &窗口);
    if (answer == ui::Answer::cancel) {
        状态条1.set_part_text(kMessagePart, source::page_cancelled_text());
        return;
    }
    const source::PageEncoding encoding =
        answer == ui::Answer::yes ? source::PageEncoding::Utf8 : source::PageEncoding::Gbk;
    // Converted and laid out off the GUI thread, as a file is: a page of megabytes takes
    // the box a second or more.
    struct Prepared {
        Text text;
        std::unique_ptr<ui::PreparedText> document;
    };
    auto prepared = std::make_shared<Prepared>();
    // Esc or a load button stops it (cancel_load) and the box keeps its text.
    page_task_.start(
        [page, encoding, prepared, look = 编辑框_源文本.look()](JobState& job) {
            prepared->text = source::page_text(page->body, encoding);
            if (!job.cancelled()) {
                prepared->document = std::make_unique<ui::PreparedText>(prepared->text, look, &job);
            }
        },
        nullptr,
        [this, page, prepared](bool cancelled) {
            if (cancelled) {
                状态条1.set_part_text(kMessagePart, source::page_cancelled_text());
                return;
            }
            编辑框_源文本.set_text(std::move(*prepared->document));
            状态条1.set_part_text(kMessagePart,
                                  source::page_loaded_text(prepared->text, page->status));
        });
}

}  // namespace xlt::app
