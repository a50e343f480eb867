#include "app/match_runner.h"

#include <utility>
#include <vector>

#include "app/busy_status.h"
#include "app/match_rows.h"
#include "app/window_indexes.h"
#include "regex/regex_budget.h"
#include "text/codepage.h"
#include "ui/error_marker.h"

namespace xlt::app {
namespace {

// A run gets this long before it fails as too slow.
constexpr auto kMatchDeadline = std::chrono::seconds(5);

std::vector<ui::Column> to_columns(const std::vector<match::ResultColumn>& columns) {
    std::vector<ui::Column> out;
    out.reserve(columns.size());
    for (const match::ResultColumn& c : columns) {
        out.push_back({c.title, c.width, ui::Align::left});
    }
    return out;
}

// Why a run failed, for the part of the status bar beside "匹配失败".
Text failure_reason(const match::MatchRunOutcome& outcome) {
    switch (outcome.error) {
        case regex::RunError::none:
            return outcome.succeeded ? Text() : text::utf8_to_gbk("未找到匹配");
        case regex::RunError::syntax:
            return text::utf8_to_gbk("表达式有误");
        case regex::RunError::timeout:
            return text::utf8_to_gbk("匹配超时");
        case regex::RunError::cancelled:
            return text::utf8_to_gbk("已取消");
        case regex::RunError::limit:
            return text::utf8_to_gbk("超出内存限制");
    }
    return {};
}

}  // namespace

struct MatchRunner::Run {
    Run(std::shared_ptr<const Text> pattern, std::shared_ptr<const Text> source,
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
    EditCounts edits;                   // of the two boxes when the run started
};

MatchRunner::MatchRunner(const Controls& controls, const EditCounts& edits)
    : controls_(controls),
      edits_(edits),
      shading_(std::make_unique<ui::MatchShading>(controls.source)) {
    busy_timer_.on_tick = [this] { show_busy(); };
}

MatchRunner::~MatchRunner() {
    cancel();  // the task's destructor waits for its thread
}

void MatchRunner::start(std::shared_ptr<const Text> pattern, std::shared_ptr<const Text> source,
                        const match::MatchRunInput& options) {
    controls_.pages.set_current_page(kResultsPage);
    ui::ReportList& list = controls_.results;
    list.begin_update();
    list.delete_all_rows();
    list.set_columns(to_columns(match::base_result_columns()));
    list.end_update();
    list.set_empty_text({});
    controls_.status.set_part_tool_tip(kMessagePart, {});
    shading_->clear();
    shading_for_ = nullptr;
    shading_next_.reset();

    auto run = std::make_shared<Run>(
        std::move(pattern), std::move(source),
        match::MatchRunInput{
            {}, {}, options.case_sensitive, options.multiline, options.global_search});
    run->edits = edits_;
    run_ = run;
    started_ = std::chrono::steady_clock::now();
    busy_timer_.start(kBusyTickMs, true);
    task_.start(
        [run] {
            run->input.pattern = *run->pattern;
            run->input.source = *run->source;
            run->outcome = match::run_expression(run->regex, run->input, run->budget);
        },
        [this, run] { finish(run); });
}

void MatchRunner::cancel() {
    if (run_) {
        run_->budget.cancel();
    }
}

void MatchRunner::wait() const {
    do {
        task_.wait();
        shading_task_.wait();
    } while (task_.running() || shading_task_.running());
}

void MatchRunner::show_busy() {
    app::show_busy(controls_.status, started_, "正在匹配");
}

void MatchRunner::finish(const std::shared_ptr<Run>& shared) {
    Run& run = *shared;
    busy_timer_.stop();
    ui::set_busy_cursor(false);
    run_.reset();
    const match::MatchRunOutcome& outcome = run.outcome;
    ui::ReportList& list = controls_.results;
    controls_.status.set_part_text(kMessagePart, outcome.status);
    controls_.status.set_part_text(kReasonPart, failure_reason(outcome));
    if (on_ended) {
        on_ended();
    }
    last_run_ = run.regex;
    last_run_source_edits_ = run.edits.source;
    // A run stopped by its budget or the engine's limits says why, in the list that
    // stays empty; an invalid expression and no match stay silent.
    if (outcome.error != regex::RunError::none && outcome.error != regex::RunError::syntax) {
        const Text reason = text::utf8_to_gbk(regex::run_error_message(outcome.error));
        list.set_empty_text(reason);
        controls_.status.set_part_tool_tip(kMessagePart, reason);
    }
    if (outcome.match_count == 0) {
        list.fit_columns(kept_widths);
        return;
    }
    // One redraw for the whole fill: a run can list hundreds of thousands of rows.
    list.begin_update();
    for (const match::ResultColumn& c : match::group_columns(outcome.group_count)) {
        list.append_column({c.title, c.width, ui::Align::left});
    }
    list.show_rows(std::make_shared<MatchRows>(run.regex, outcome.match_count));
    list.end_update();
    list.fit_columns(kept_widths);
    if (outcome.succeeded) {
        shading_for_ = &run;
        shade(shared);
    }
}

void MatchRunner::shade(std::shared_ptr<Run> run) {
    if (shading_task_.running()) {
        shading_next_ = std::move(run);  // an earlier run's places are still being found
        return;
    }
    shading_task_.start([run] { run->places = run->regex.places(); },
                        [this, run] {
                            if (shading_for_ == run.get() && run->edits.source == edits_.source &&
                                run->edits.expression == edits_.expression) {
                                shading_->show(
                                    std::move(run->places),
                                    2 * (static_cast<std::size_t>(run->outcome.group_count) + 1));
                            }
                            if (shading_next_) {
                                shade(std::move(shading_next_));
                            }
                        });
}

void MatchRunner::show_match_of_row(int row) {
    const auto place = last_run_.match_place(row + 1);
    // After an edit of the source the places of the run are no longer its matches.
    if (!place || edits_.source != last_run_source_edits_) {
        return;
    }
    controls_.pages.set_current_page(kSourcePage);
    ui::select_characters(controls_.source, place->first, place->second);
}

}  // namespace xlt::app
