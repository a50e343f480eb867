// 匹配: the expression run over the source off the GUI thread under a deadline, its matches
// listed in 超级列表框_匹配结果 and then shaded in 编辑框_源文本; and the last run, which
// leads from a result row to its match.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/edit_counts.h"
#include "match/match_run.h"
#include "match/regex_object.h"
#include "text/text.h"
#include "ui/background.h"
#include "ui/background_job.h"
#include "ui/controls.h"
#include "ui/match_shading.h"

namespace xlt::app {

class MatchRunner {
public:
    struct Controls {
        ui::TabControl& pages;    // 高级选择夹_表达式匹配
        ui::EditBox& source;      // 编辑框_源文本, where the matches are shaded
        ui::ReportList& results;  // 超级列表框_匹配结果
        ui::StatusBar& status;    // 状态条1
    };
    // The controls and `edits` live longer than the runner.
    MatchRunner(const Controls& controls, const EditCounts& edits);
    ~MatchRunner();
    MatchRunner(const MatchRunner&) = delete;
    MatchRunner& operator=(const MatchRunner&) = delete;

    bool running() const { return task_.running(); }
    // Shows the results page with an empty list, takes the last shading away, and starts
    // the run of `pattern` over `source` with the options of `options` (its texts are not
    // read). The texts are shared, and copied on the run's thread.
    void start(std::shared_ptr<const Text> pattern, std::shared_ptr<const Text> source,
               const match::MatchRunInput& options);
    void cancel();
    // Handles events until the run under way has ended and shown its result, its
    // shading included.
    void wait() const;
    // The source or the expression was edited: the shading no longer fits the text.
    void clear_shading() { shading_->clear(); }
    // Shows the page "源文本" with the match of result row `row` (from 0) selected.
    void show_match_of_row(int row);
    // The last run's matches shaded in 编辑框_源文本, until the source or the expression
    // is edited or a new run starts.
    const ui::MatchShading& shading() const { return *shading_; }

    // Runs when a run has ended, after its status is shown and before its rows are.
    std::function<void()> on_ended;
    // Widths the user gave the result columns (0: sized to the content), kept from run
    // to run; the other columns take the width of their content.
    std::vector<int> kept_widths;

private:
    struct Run;
    void show_busy();
    void finish(const std::shared_ptr<Run>& run);
    // Finds the places of the run's matches off the GUI thread, after its list is
    // shown, and shades them unless the texts were edited or another run started.
    void shade(std::shared_ptr<Run> run);

    Controls controls_;
    const EditCounts& edits_;
    std::unique_ptr<ui::MatchShading> shading_;
    // The last run, for leading from a result row to its match.
    match::RegexObject last_run_;
    std::uint64_t last_run_source_edits_ = 0;  // edits_.source when it started
    const Run* shading_for_ = nullptr;         // the last run shown, until another starts
    std::shared_ptr<Run> shading_next_;        // waits for the shading task
    std::shared_ptr<Run> run_;                 // the run under way
    std::chrono::steady_clock::time_point started_;
    ui::Timer busy_timer_;
    // Declared last, so they go first: a run still going is stopped while what its end
    // would write still exists.
    ui::BackgroundJob task_;
    ui::BackgroundJob shading_task_;
};

}  // namespace xlt::app
