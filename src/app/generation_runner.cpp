#include "app/generation_runner.h"

#include <cstdint>
#include <vector>

#include "app/busy_status.h"
#include "app/window_indexes.h"
#include "generator/target_list.h"
#include "regex/regex_budget.h"
#include "text/codepage.h"

namespace xlt::app {
namespace {

std::vector<generator::TargetEntry> target_rows(const ui::ReportList& list) {
    std::vector<generator::TargetEntry> rows;
    const int count = list.row_count();
    rows.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        rows.push_back({list.cell(r, 0), list.cell(r, 1)});
    }
    return rows;
}

}  // namespace

struct GenerationRunner::Run {
    Text sample;
    std::vector<generator::TargetEntry> rows;
    bool submatch = true;
    // Shared with the box, not copied on the GUI thread (a page of megabytes).
    std::shared_ptr<const Text> source;
    generator::CheckOptions options;
    std::uint64_t source_edits = 0;  // of 编辑框_源文本 when it started
    // The generation and every check together: the checks' own limit, from the click on.
    regex::RunBudget budget =
        regex::RunBudget::seconds(generator::CheckOptions{}.time_limit_seconds);
    bool silent = false;  // cancelled for another command, which writes the status bar
    // Written by the job's thread, read after it.
    generator::CheckedGeneration result;
};

GenerationRunner::GenerationRunner(const Controls& controls, const SourceLoader& source,
                                   const EditCounts& edits)
    : controls_(controls), source_(source), edits_(edits) {
    busy_timer_.on_tick = [this] { show_busy(); };
}

GenerationRunner::~GenerationRunner() {
    cancel();  // the task's destructor waits for its thread
}

void GenerationRunner::start(const generator::CheckOptions& options) {
    auto run = std::make_shared<Run>();
    run->sample = controls_.sample.text();
    run->rows = target_rows(controls_.targets);
    run->submatch = controls_.submatch.ticked();
    run->source = source_.shared_text();
    run->options = options;
    run->source_edits = edits_.source;
    run_ = run;
    started_ = std::chrono::steady_clock::now();
    busy_timer_.start(kBusyTickMs, true);
    task_.start(
        [run] {
            run->result = generator::generate_checked(run->sample, run->rows, run->submatch,
                                                      *run->source, run->options, run->budget);
        },
        [this, run] { finish(run); });
}

void GenerationRunner::cancel() {
    if (run_) {
        run_->budget.cancel();
    }
}

void GenerationRunner::drop() {
    if (run_) {
        run_->silent = true;
        run_->budget.cancel();
    }
}

void GenerationRunner::show_busy() {
    if (run_ && !run_->silent) {
        app::show_busy(controls_.status, started_, "正在生成");
    }
}

void GenerationRunner::finish(const std::shared_ptr<Run>& shared) {
    Run& run = *shared;
    busy_timer_.stop();
    if (!keeps_busy_cursor || !keeps_busy_cursor()) {
        ui::set_busy_cursor(false);
    }
    run_.reset();
    if (run.silent) {
        return;
    }
    if (run.budget.cancel_requested()) {
        controls_.status.set_part_text(kMessagePart, text::utf8_to_gbk("已取消生成"));
        return;
    }
    // An expression made for a sample, targets or source the boxes no longer hold would
    // overwrite the expression box with something the user did not ask for.
    const bool source_same = run.source_edits == edits_.source || source_.text() == *run.source;
    if (controls_.sample.text() != run.sample || controls_.submatch.ticked() != run.submatch ||
        target_rows(controls_.targets) != run.rows || !source_same) {
        controls_.status.set_part_text(kMessagePart,
                                       text::utf8_to_gbk("生成期间样本、待取文本或源文本有改动，"
                                                         "结果未采用，请重新生成"));
        return;
    }
    // One undoable edit: an expression typed by hand is one Ctrl+Z away.
    controls_.expression.replace_text_undoably(run.result.expression);
    controls_.status.set_part_text(kMessagePart, run.result.status);
    if (on_adopted) {
        on_adopted();
    }
}

}  // namespace xlt::app
