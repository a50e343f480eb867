// What fills 编辑框_源文本 besides typing: a local file (本地文件), a web page (网络URL) and,
// at start-up, the saved source. Every read runs as a background job: the window stays
// responsive, the status bar shows how much has been read, and Esc or a second click on
// either load button cancels (the box keeps its text). Every outcome writes its own
// message over the one before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/edit_counts.h"
#include "sys/http.h"
#include "sys/job_state.h"
#include "text/gbk_convert.h"
#include "text/text.h"
#include "ui/background_job.h"
#include "ui/controls.h"

namespace xlt::app {

class SourceLoader {
public:
    // `window` owns the dialogs; `edits` counts the edits of `box`, which lives longer.
    SourceLoader(ui::Window& window, ui::EditBox& box, ui::StatusBar& status,
                 const EditCounts& edits);
    SourceLoader(const SourceLoader&) = delete;
    SourceLoader& operator=(const SourceLoader&) = delete;

    // Asks for a file, or an address, and loads what it holds into the box; while a load
    // runs, cancels it instead.
    void load_from_file();
    void load_from_url();
    // Asks a running load to stop; false when none runs.
    bool cancel();
    bool loading() const { return load_job_.running() || page_task_.running(); }
    // Handles events until every load under way, the saved source's included, has ended.
    void wait() const;
    // Puts the saved source into the box. A page of megabytes takes the GUI thread
    // seconds to lay out: it is laid out on another, and until it is in the box the box
    // takes no input and `saved` stands for it. `shown` runs once the box holds it.
    void restore(std::shared_ptr<const Text> saved, std::function<void()> shown = {});
    // The source text: the saved one while it is still being laid out for the box.
    const Text& text() const;
    std::shared_ptr<const Text> shared_text() const;
    // How pages are downloaded (time limits); tests shorten them.
    void set_download_options(const sys::http::GetOptions& options) { download_options_ = options; }
    // Runs when a load has filled the box, with the characters of the file or page that
    // GBK lacks and the box now holds as "?".
    std::function<void(const std::vector<text::NotInGbk>&)> on_loaded;

private:
    bool restoring() const { return restoring_since_ == edits_.source; }
    void start_load(std::function<void(sys::JobState&)> work, Text (*progress_text)(std::uint64_t),
                    std::function<void(bool cancelled)> on_done);
    void finish_page_load(std::shared_ptr<const sys::http::GetResult> page);

    ui::Window& window_;
    ui::EditBox& box_;
    ui::StatusBar& status_;
    const EditCounts& edits_;
    sys::http::GetOptions download_options_;
    // The saved source being laid out for the box, and the source edits when it started.
    std::shared_ptr<const Text> restoring_;
    std::optional<std::uint64_t> restoring_since_;
    // Declared last, so they go first: a load still going is stopped while what its end
    // would write still exists.
    ui::BackgroundJob load_job_;
    // A downloaded page converted and laid out for the box; Esc stops it.
    ui::BackgroundJob page_task_;
    ui::BackgroundJob restore_task_;
};

}  // namespace xlt::app
