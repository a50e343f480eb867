#include "app/state_writer.h"

#include <algorithm>
#include <utility>

#include "text/codepage.h"

namespace xlt::app {

namespace fs = std::filesystem;

namespace {

Text why(const SaveProblem& problem) {
    if (problem.unreadable) {
        return text::utf8_to_gbk("启动时无法读取，本次不覆盖它");
    }
    const std::error_condition e = problem.error.default_error_condition();
    if (e == std::errc::no_space_on_device) {
        return text::utf8_to_gbk("磁盘已满");
    }
    if (e == std::errc::file_too_large) {
        return text::utf8_to_gbk("文件超出大小限制");
    }
    if (e == std::errc::read_only_file_system) {
        return text::utf8_to_gbk("磁盘只读");
    }
    if (e == std::errc::permission_denied || e == std::errc::operation_not_permitted) {
        return text::utf8_to_gbk("权限不足");
    }
    return text::utf8_to_gbk("写入出错");
}

}  // namespace

Text describe_problems(const SaveReport& report) {
    Text out;
    for (const SaveProblem& problem : report.problems) {
        if (!out.empty()) {
            out += text::utf8_to_gbk("、");
        }
        out += Text(file_name(problem.file)) + text::utf8_to_gbk("（") + why(problem) +
               text::utf8_to_gbk("）");
    }
    return out;
}

StateWriter::StateWriter(fs::path folder, std::function<void(const SaveReport&)> on_report)
    : folder_(std::move(folder)), on_report_(std::move(on_report)), thread_([this] { run(); }) {}

StateWriter::~StateWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StateWriter::set_baseline(StateBaseline baseline) {
    std::lock_guard lock(mutex_);
    baseline_ = std::move(baseline);
}

void StateWriter::set_known(StateFile file, std::shared_ptr<const Text> content) {
    std::lock_guard lock(mutex_);
    baseline_.known[index_of(file)] = std::move(content);
}

void StateWriter::save(SharedState state) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(state);
    }
    changed_.notify_all();
}

void StateWriter::wait_idle() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !writing_; });
}

SaveReport StateWriter::save_and_wait(SharedState state) {
    save(std::move(state));
    wait_idle();
    return last_report();
}

std::uint64_t StateWriter::writes_done() const {
    std::lock_guard lock(mutex_);
    return writes_done_;
}

SaveReport StateWriter::last_report() const {
    std::lock_guard lock(mutex_);
    return last_report_;
}

void StateWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) {
            return;  // stopping, with nothing left to write
        }
        // Taken out under the lock, written outside it: a newer save waits meanwhile.
        const SharedState state = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();
        SaveReport report = write(state);
        if (on_report_) {
            on_report_(report);
        }
        lock.lock();
        last_report_ = std::move(report);
        writing_ = false;
        ++writes_done_;
        changed_.notify_all();
    }
}

SaveReport StateWriter::write(const SharedState& state) {
    const auto text_or_empty = [](const std::shared_ptr<const Text>& text) {
        return text ? text : std::make_shared<const Text>();
    };
    std::array<std::shared_ptr<const Text>, kStateFiles.size()> content;
    content[index_of(StateFile::source)] = text_or_empty(state.source);
    content[index_of(StateFile::sample)] = text_or_empty(state.sample);
    content[index_of(StateFile::expression)] = text_or_empty(state.expression);
    content[index_of(StateFile::targets)] =
        std::make_shared<const Text>(encode_target_records(state.targets));

    StateBaseline baseline;
    {
        std::lock_guard lock(mutex_);
        baseline = baseline_;
    }
    // The smallest first: a kill while a page of megabytes is written loses nothing else.
    std::array<StateFile, kStateFiles.size()> order = kStateFiles;
    std::stable_sort(order.begin(), order.end(), [&](StateFile a, StateFile b) {
        return content[index_of(a)]->size() < content[index_of(b)]->size();
    });

    SaveReport report;
    for (StateFile file : order) {
        const std::size_t i = index_of(file);
        const auto& known = baseline.known[i];
        if (known && (known == content[i] || *known == *content[i])) {
            continue;
        }
        if (baseline.unreadable[i]) {
            report.problems.push_back({file, true, {}});
            continue;
        }
        std::error_code error;
        if (baseline.held[i]) {
            const fs::path path = folder_ / file_name(file);
            fs::copy_file(path, fs::path(path).concat(".bak"), fs::copy_options::overwrite_existing,
                          error);
            if (error) {
                report.problems.push_back({file, false, error});
                continue;
            }
        }
        if (!write_state_file(folder_, file, *content[i], error)) {
            report.problems.push_back({file, false, error});
            continue;
        }
        std::lock_guard lock(mutex_);
        baseline_.known[i] = content[i];
        baseline_.held[i] = false;
    }
    return report;
}

}  // namespace xlt::app
