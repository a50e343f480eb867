// 生成: the generation and its checks against the source run off the GUI thread, on
// their inputs as they stood at the start, under one budget that Esc, a second click,
// a match run or closing the window cancels. The result replaces the expression only
// when it still stands for what the boxes hold.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/edit_counts.h"
#include "app/source_loader.h"
#include "generator/checked_generate.h"
#include "ui/background.h"
#include "ui/background_job.h"
#include "ui/controls.h"

namespace xlt::app {

class GenerationRunner {
public:
    struct Controls {
        const ui::EditBox& sample;      // 编辑框_待生成文本
        const ui::CheckBox& submatch;   // 选择框_子匹配模式
        const ui::ReportList& targets;  // 超级列表框_待取文本
        ui::EditBox& expression;        // 编辑框_表达式, which the result replaces
        ui::StatusBar& status;          // 状态条1
    };
    // The controls, `source` and `edits` live longer than the runner.
    GenerationRunner(const Controls& controls, const SourceLoader& source, const EditCounts& edits);
    ~GenerationRunner();
    GenerationRunner(const GenerationRunner&) = delete;
    GenerationRunner& operator=(const GenerationRunner&) = delete;

    bool running() const { return task_.running(); }
    // Starts the generation from the boxes as they are now, checked against the source
    // with `options` (the match page's ticks).
    void start(const generator::CheckOptions& options);
    void cancel();
    // Cancels without a word: another command has the status bar.
    void drop();
    // Handles events until the generation under way has ended and shown its result.
    void wait() const { task_.wait(); }

    // Whether the busy cursor stays when the generation ends: another run still goes on.
    std::function<bool()> keeps_busy_cursor;
    // Runs after the result has replaced the expression.
    std::function<void()> on_adopted;

private:
    struct Run;
    void show_busy();
    void finish(const std::shared_ptr<Run>& run);

    Controls controls_;
    const SourceLoader& source_;
    const EditCounts& edits_;
    std::shared_ptr<Run> run_;  // the generation under way
    std::chrono::steady_clock::time_point started_;
    ui::Timer busy_timer_;
    // Declared last, so it goes first: a generation still going is stopped while what its
    // end would write still exists.
    ui::BackgroundJob task_;
};

}  // namespace xlt::app
