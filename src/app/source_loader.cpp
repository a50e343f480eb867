/*
 * Fills the source edit box from a chosen file, a downloaded page or a saved text. Reading,
 * decoding and layout into ui::PreparedText run on background jobs, and the completion callbacks
 * hand the result to the box. load_job_ reads a file or downloads a page. page_task_ decodes and
 * lays out a page after the encoding question. restore_task_ lays out a large saved text, and
 * meanwhile text() and shared_text() report that saved text instead of the box's.
 */
#include "app/source_loader.h"

#include <utility>

#include "app/main_window.h"
#include "app/window_indexes.h"
#include "source/file_dialog_object.h"
#include "source/source_loading.h"
#include "ui/dialogs.h"
#include "ui/file_dialogs.h"

namespace xlt::app {

SourceLoader::SourceLoader(ui::Window& window, ui::EditBox& box, ui::StatusBar& status,
                           const EditCounts& edits)
    : window_(window), box_(box), status_(status), edits_(edits) {}

// page_task_ is checked first, because load_job_ has already ended by the time a page is being
// decoded. restore_task_ is never cancelled here. The result tells a load command that its press
// was spent stopping a job.
bool SourceLoader::cancel() {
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

void SourceLoader::wait() const {
    load_job_.wait();
    page_task_.wait();
    restore_task_.wait();
}

void SourceLoader::restore(std::shared_ptr<const Text> saved, std::function<void()> shown) {
    // 1 << 20 is 1,048,576 characters. Anything shorter goes straight into the box on the GUI
    // thread.
    constexpr std::size_t kLayOutElsewhereFrom = 1 << 20;
    if (saved->size() < kLayOutElsewhereFrom) {
        box_.set_text(*saved);
        if (shown) {
            shown();
        }
        return;
    }
    // The box is disabled while the text is prepared. restoring_since_ keeps the source edit count
    // at this point, and restoring_ keeps the text that text() and shared_text() report meanwhile.
    box_.set_enabled(false);
    restoring_ = saved;
    restoring_since_ = edits_.source;
    // A shared slot, so the work can fill it and the completion can move it into the box.
    auto prepared = std::make_shared<std::unique_ptr<ui::PreparedText>>();
    restore_task_.start(
        [prepared, text = std::move(saved), look = box_.look()] {
            *prepared = std::make_unique<ui::PreparedText>(*text, look);
        },
        [this, prepared, shown = std::move(shown)] {
            // A page loaded meanwhile stays.
            if (restoring()) {
                box_.set_text(std::move(**prepared));
                if (shown) {
                    shown();
                }
            }
            // Cleared, and the box enabled again, whether or not the prepared text was shown.
            restoring_since_.reset();
            restoring_.reset();
            box_.set_enabled(true);
        });
}

const Text& SourceLoader::text() const {
    return restoring() ? *restoring_ : box_.text();
}

std::shared_ptr<const Text> SourceLoader::shared_text() const {
    return restoring() ? restoring_ : box_.shared_text();
}

// Progress is shown as progress_text of the byte count the job reports, in the message part of the
// status bar.
void SourceLoader::start_load(std::function<void(sys::JobState&)> work,
                              Text (*progress_text)(std::uint64_t),
                              std::function<void(bool cancelled)> on_done) {
    load_job_.start(
        std::move(work),
        [this, progress_text](std::uint64_t bytes) {
            status_.set_part_text(kMessagePart, progress_text(bytes));
        },
        std::move(on_done));
}

void SourceLoader::load_from_file() {
    // A press while a load is running only stops that load; no dialog opens.
    if (cancel()) {
        return;
    }
    const std::optional<Text> path =
        source::choose_source_file(program_file_dialog(), ui::dialog_owner_handle(window_));
    if (!path) {
        return;
    }
    // Read, and laid out for the box, off the GUI thread: a page of megabytes takes a
    // second there.
    struct Loaded {
        source::SourceFile file;
        std::unique_ptr<ui::PreparedText> prepared;
    };
    auto loaded = std::make_shared<Loaded>();
    start_load(
        [path = *path, loaded, look = box_.look()](sys::JobState& job) {
            loaded->file = source::load_source_file(path, &job);
            // Layout is skipped when reading failed or was cancelled. A null prepared then leads
            // the completion to its cancelled or failed branch.
            if (loaded->file.loaded && !job.cancelled()) {
                loaded->prepared =
                    std::make_unique<ui::PreparedText>(loaded->file.loaded->text, look, &job);
            }
        },
        &source::reading_file_text,
        [this, loaded](bool cancelled) {
            const std::optional<source::LoadedText>& text = loaded->file.loaded;
            if (cancelled) {
                status_.set_part_text(kMessagePart, source::file_cancelled_text());
            } else if (!text || !loaded->prepared) {
                status_.set_part_text(kMessagePart, source::file_failed_text(loaded->file.failure));
            } else if (text->encoding == source::FileEncoding::Unknown &&
                       ui::ask_yes_no(source::unknown_encoding_question(),
                                      source::unknown_encoding_title(), ui::Answer::no,
                                      &window_) != ui::Answer::yes) {
                // Not text as far as anyone can tell: the box keeps what it holds.
                status_.set_part_text(kMessagePart, source::file_cancelled_text());
            } else {
                box_.set_text(std::move(*loaded->prepared));
                status_.set_part_text(kMessagePart, source::file_loaded_text(*text));
                if (on_loaded) {
                    // Gets the places of characters that GBK cannot hold, as found by the load.
                    on_loaded(text->not_in_gbk_places);
                }
            }
        });
}

void SourceLoader::load_from_url() {
    if (cancel()) {
        return;
    }
    const std::optional<Text> address =
        ui::input_box(source::address_prompt(), source::address_title(), {}, &window_);
    if (!address) {
        return;
    }
    // Counted in characters, not bytes. An address that is too long is reported and nothing is
    // downloaded.
    if (const std::size_t length = text::character_count(*address);
        length > source::kMaxAddressLength) {
        status_.set_part_text(kMessagePart, source::address_too_long_text(length));
        return;
    }
    auto page = std::make_shared<sys::http::GetResult>();
    start_load(
        [typed = *address, page, options = download_options_](sys::JobState& job) mutable {
            options.job = &job;
            *page = source::download_page(typed, options);
        },
        &source::reading_page_text,
        [this, page](bool cancelled) {
            // The job can be cancelled, or the download can report its own cancellation. Either
            // one ends the load.
            if (cancelled || page->cancelled) {
                status_.set_part_text(kMessagePart, source::page_cancelled_text());
                return;
            }
            // An error page (404, 500 …) is not the page asked for: the box keeps its text.
            if (!page->received || !source::is_success_status(page->status)) {
                status_.set_part_text(kMessagePart, source::page_failed_text(
                                                        *page, download_options_.max_body_bytes));
                return;
            }
            // The whole size, not the last count: the question and the page's preparation
            // still take a while.
            status_.set_part_text(kMessagePart, source::reading_page_text(page->body.size()));
            // Runs inside the completion callback on the GUI thread, so the encoding question
            // below opens over the window.
            finish_page_load(page);
        });
}

void SourceLoader::finish_page_load(std::shared_ptr<const sys::http::GetResult> page) {
    // The page is read before the question, so that its default is what the page says
    // it is written in.
    const std::optional<source::PageEncoding> declared =
        source::declared_encoding(page->content_type, page->body);
    // Yes means UTF-8, no means GBK, and cancel stops. The default is no only when the page
    // declares GBK. An undeclared encoding defaults to UTF-8.
    const ui::Answer answer = ui::ask_yes_no(
        source::page_encoding_question(), source::page_encoding_title(),
        declared == source::PageEncoding::Gbk ? ui::Answer::no : ui::Answer::yes, &window_);
    if (answer == ui::Answer::cancel) {
        status_.set_part_text(kMessagePart, source::page_cancelled_text());
        return;
    }
    const source::PageEncoding encoding =
        answer == ui::Answer::yes ? source::PageEncoding::Utf8 : source::PageEncoding::Gbk;
    // Converted and laid out off the GUI thread, as a file is: a page of megabytes takes
    // the box a second or more.
    struct Prepared {
        source::LoadedText text;
        std::unique_ptr<ui::PreparedText> document;
    };
    auto prepared = std::make_shared<Prepared>();
    // Esc or a load button stops it (cancel) and the box keeps its text.
    page_task_.start(
        [page, encoding, prepared, look = box_.look()](sys::JobState& job) {
            prepared->text = source::decode_page(page->body, encoding);
            // Decoding always finishes, but layout is skipped once the job is cancelled. The
            // completion then takes its cancelled branch.
            if (!job.cancelled()) {
                prepared->document =
                    std::make_unique<ui::PreparedText>(prepared->text.text, look, &job);
            }
        },
        nullptr,
        [this, page, prepared](bool cancelled) {
            if (cancelled) {
                status_.set_part_text(kMessagePart, source::page_cancelled_text());
                return;
            }
            box_.set_text(std::move(*prepared->document));
            status_.set_part_text(kMessagePart,
                                  source::page_loaded_text(prepared->text, page->status));
            if (on_loaded) {
                // Same callback as for a file, given the places that GBK cannot hold in the
                // decoded page.
                on_loaded(prepared->text.not_in_gbk_places);
            }
        });
}

}  // namespace xlt::app
