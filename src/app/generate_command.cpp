// 生成: the generation and its checks against the source run off the GUI thread, on
// their inputs as they stood at the click, under one budget that Esc, a second click,
// a match run or closing the window cancels. The window takes the result only when it
// still stands for what the boxes hold.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "generator/checked_generate.h"
#include "generator/target_list.h"
#include "regex/regex_budget.h"
#include "text/codepage.h"
#include "ui/background.h"

namespace xlt::app {

using generator::CheckedGeneration;
using generator::CheckOptions;
using generator::TargetEntry;

namespace {

constexpr int kExpressionPage = 1;  // of 高级选择夹_主
constexpr int kMatchButton = 1;     // of 工具条1: "表达式匹配"
constexpr int kMessagePart = 1;     // of 状态条1

std::vector<TargetEntry> target_rows(const ui::ReportList& list) {
    std::vector<TargetEntry> rows;
    const int count = list.row_count();
    rows.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        rows.push_back({list.cell(r, 0), list.cell(r, 1)});
    }
    return rows;
}

}  // namespace

struct MainWindow::GenerationRun {
    Text sample;
    std::vector<TargetEntry> rows;
    bool submatch = true;
    // Shared with the box, not copied on the GUI thread (a page of megabytes).
    std::shared_ptr<const Text> source;
    CheckOptions options;
    std::uint64_t source_edits = 0;  // of 编辑框_源文本 when it started
    // The generation and every check together: the checks' own limit, from the click on.
    regex::RunBudget budget = regex::RunBudget::seconds(CheckOptions{}.time_limit_seconds);
    bool silent = false;  // cancelled for another command, which writes the status bar
    // Written by the job's thread, read after it.
    CheckedGeneration result;
};

void MainWindow::generate_expression() {
    if (generation_task_.running()) {
        cancel_generation();  // 生成 again while one goes on
        return;
    }
    cancel_match();  // its list would be of an expression about to be replaced
    auto run = std::make_shared<GenerationRun>();
    run->sample = 编辑框_待生成文本.text();
    run->rows = target_rows(超级列表框_待取文本);
    run->submatch = 选择框_子匹配模式.ticked();
    run->source = shared_source_text();
    // Checked with the match page's options as they are ticked now.
    run->options = {选择框_区分大小写.ticked(), 选择框_多行模式.ticked(), 选择框_全局.ticked()};
    run->source_edits = source_edits_;
    generation_ = run;
    generation_started_ = std::chrono::steady_clock::now();
    generation_busy_timer_.start(kBusyTickMs, true);
    generation_task_.start(
        [run] {
            run->result = generator::generate_checked(run->sample, run->rows, run->submatch,
                                                      *run->source, run->options, run->budget);
        },
        [this, run] { finish_generation(run); });
}

void MainWindow::cancel_generation() {
    if (generation_) {
        generation_->budget.cancel();
    }
}

void MainWindow::drop_generation() {
    if (generation_) {
        generation_->silent = true;
        generation_->budget.cancel();
    }
}

void MainWindow::show_generation_busy() {
    if (generation_ && !generation_->silent) {
        show_busy(generation_started_, "正在生成");
    }
}

void MainWindow::finish_generation(const std::shared_ptr<GenerationRun>& shared) {
    GenerationRun& run = *shared;
    generation_busy_timer_.stop();
    if (!match_running()) {
        ui::set_busy_cursor(false);
    }
    generation_.reset();
    if (run.silent) {
        return;
    }
    if (run.budget.cancel_requested()) {
        状态条1.set_part_text(kMessagePart, codepage::utf8_to_gbk("已取消生成"));
        return;
    }
    // An expression made for a sample, targets or source the boxes no longer hold would
    // overwrite the expression box with something the user did not ask for.
    const bool source_same = run.source_edits == source_edits_ || source_text() == *run.source;
    if (编辑框_待生成文本.text() != run.sample || 选择框_子匹配模式.ticked() != run.submatch ||
        target_rows(超级列表框_待取文本) != run.rows || !source_same) {
        状态条1.set_part_text(kMessagePart,
                              codepage::utf8_to_gbk("生成期间样本、待取文本或源文本有改动，"
                                                    "结果未采用，请重新生成"));
        return;
    }
    // One undoable edit: an expression typed by hand is one Ctrl+Z away.
    编辑框_表达式.replace_text_undoably(run.result.expression);
    状态条1.set_part_text(kMessagePart, run.result.status);
    高级选择夹_主.set_current_page(kExpressionPage);
    工具条1.set_pressed(kMatchButton, true);
    layout_controls();
}

}  // namespace xlt::app
