// The two-thread run of the direct matcher: a global run over a large text is shared
// with a helper thread. The text is cut into pieces that both threads take in turn,
// first to map their lead bytes, then to search from each piece's start; the calling
// thread then joins the pieces' searches into the run's matches.
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "regex/direct/two_thread_run.h"

#include "regex/direct/backtrack_search.h"
#include "regex/direct/lead_byte_map.h"
#include "regex/spare_pool.h"

namespace xlt::regex::direct {
namespace {

// A thread kept to share the work on large texts, started on first use.
class Helper {
public:
    static Helper& get() {
        static Helper helper;
        return helper;
    }

    // Runs `job` on the helper thread; false, and nothing runs, when the helper is busy
    // with another caller's job or can't be started.
    bool post(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        if (busy_) {
            return false;
        }
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { serve(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        job_ = std::move(job);
        busy_ = true;
        wake_.notify_one();
        return true;
    }

    // Until the posted job has finished.
    void wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
    }

    ~Helper() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    Helper() = default;

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || job_; });
            if (!job_) {
                return;
            }
            const std::function<void()> job = std::move(job_);
            job_ = nullptr;
            lock.unlock();
            job();
            lock.lock();
            busy_ = false;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::function<void()> job_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// A global run over a large text is cut into pieces that both threads take in turn,
// first to map each piece's lead bytes, then to search from each piece's start:
// taken in turn, so that a thread that gets less of its core does less of the work.
constexpr std::size_t kPieces = 8;

// The searches made from one piece's start: each one's start, and its match (offsets
// as a run gives them) or none, until a search would start in the next piece or went
// over the budget.
struct alignas(64) PieceSearches {
    LineVector<std::uint32_t> starts;
    LineVector<std::uint32_t> offsets;  // one match per start, but for a last none
    bool ended_with_none = false;       // the last start found no match
};

// What the threads of a run share, alone on its cache lines: a line that one thread
// wrote at every step while the other read it would travel between the cores.
struct alignas(64) Pieces {
    std::atomic<std::size_t> next_map{0};
    std::atomic<std::size_t> maps_done{0};
    std::atomic<std::size_t> next_search{0};
    std::atomic<std::size_t> next_copy{0};
    std::atomic<bool> failed{false};  // a piece is not plain GBK, or a search went over
    std::atomic<std::size_t> first_nul{SIZE_MAX};  // when NUL bytes stop the maps
    std::exception_ptr helper_error;               // what the helper's work threw
};

// A run's plan: the pieces' first words (for the map, each with whether the byte
// before it is a lead byte) and their first bytes (for the searches).
struct PieceRun {
    const DirectMatcher::Program* program;
    std::string_view text;
    std::uint64_t* leads;
    char* copy;
    std::vector<std::size_t> map_from;     // words; one more at the end
    std::vector<std::uint64_t> carries;    // into each map piece
    std::vector<std::size_t> search_from;  // bytes; one more at the end
    PieceSearches* results;                // one per search piece
    Pieces* shared;
    bool stop_at_nul;
    const RunBudget* budget;
    // Made by the calling thread while the helper starts on the map; the searches wait
    // for it with the map (it counts as one more map piece done).
    ScannerChoice chosen;

    // What each thread does: maps pieces while there are any, waits until every piece
    // is mapped, then searches from pieces while there are any.
    void work() const {
        const std::size_t map_pieces = map_from.size() - 1;
        for (std::size_t i; (i = shared->next_map.fetch_add(1)) < map_pieces;) {
            std::uint64_t carry = carries[i];
            const bool last = i + 1 == map_pieces;
            std::size_t nul = SIZE_MAX;
            if (!map_lead_words(text, map_from[i], map_from[i + 1], leads, nullptr, carry,
                                stop_at_nul ? &nul : nullptr) ||
                carry != (last ? 0 : carries[i + 1])) {
                shared->failed.store(true);
            }
            for (std::size_t known = shared->first_nul.load(); nul < known;) {
                shared->first_nul.compare_exchange_weak(known, nul);
            }
            shared->maps_done.fetch_add(1);
            shared->maps_done.notify_all();
        }
        // (A failed run releases it too: the calling thread's planning may have thrown.)
        for (std::size_t done;
             (done = shared->maps_done.load()) < map_pieces + 1 && !shared->failed.load();) {
#ifdef _WIN32
            // Without futexes (MinGW's GCC 12) std::atomic::wait can miss its wake-up and
            // sleep for good; the wait for the other thread's last map piece is short.
            (void)done;
            std::this_thread::yield();
#else
            shared->maps_done.wait(done);
#endif
        }
        if (shared->failed.load()) {
            return;
        }
        const std::size_t search_pieces = search_from.size() - 1;
        std::optional<Search> search;
        for (std::size_t i; (i = shared->next_search.fetch_add(1)) < search_pieces;) {
            if (shared->failed.load(std::memory_order_relaxed)) {
                return;
            }
            if (!search) {
                search.emplace(*program, text, leads, budget);
                search->use_scanners(chosen);
            }
            search_piece(*search, i);
        }
        // The copy last: a thread out of pieces to search would otherwise wait for the
        // other to finish its last one.
        for (std::size_t i; copy && (i = shared->next_copy.fetch_add(1)) < map_pieces;) {
            const std::size_t from = map_from[i] * 64;
            const std::size_t to = std::min(text.size(), map_from[i + 1] * 64);
            std::memcpy(copy + from, text.data() + from, to - from);
        }
    }

    // The helper's share: what it throws is kept for the calling thread, and the run
    // fails (nothing may leave the helper's loop).
    void work_on_helper() const {
        try {
            work();
        } catch (...) {
            shared->helper_error = std::current_exception();
            shared->failed.store(true);
            shared->maps_done.fetch_add(1);
            shared->maps_done.notify_all();
        }
    }

    void search_piece(Search& search, std::size_t i) const {
        PieceSearches& out = results[i];
        out.starts.clear();
        out.offsets.clear();
        out.ended_with_none = false;
        for (std::size_t start = search_from[i]; start < search_from[i + 1];) {
            const Outcome outcome = search.find(start, out.offsets);
            if (outcome == Outcome::over_budget) {
                shared->failed.store(true);
                return;
            }
            out.starts.push_back(static_cast<std::uint32_t>(start));
            if (outcome == Outcome::none) {
                out.ended_with_none = true;
                return;
            }
            start = search.next_start();
        }
    }
};

// The byte before word `w` (64 bytes) of a plain text is a lead byte: found by parsing
// from the last byte below 0x40 before it (such a byte stands alone, and the next one
// starts a character). Nothing when there is no such byte near enough.
std::optional<std::uint64_t> lead_before_word(std::string_view text, std::size_t w) {
    constexpr std::size_t kLookBack = 4096;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t at = w * 64;
    std::size_t from = at;
    while (from > 0 && s[from - 1] >= 0x40) {
        if (at - from >= kLookBack) {
            return std::nullopt;
        }
        --from;
    }
    std::size_t p = from;
    while (p < at) {
        p += (s[p] >= 0x81 && s[p] <= 0xFE) ? 2 : 1;
    }
    return p > at ? 1 : 0;
}

}  // namespace

bool single_run(const Program& prog, std::string_view text, bool global, const std::uint64_t* leads,
                std::vector<std::uint32_t>& offsets, const RunBudget* budget) {
    Search search(prog, text, leads, budget);
    search.use_scanners(choose_scanners(prog, text));
    const std::size_t kept = offsets.size();
    for (std::size_t start = 0; start <= text.size();) {
        const Outcome outcome = search.find(start, offsets);
        if (outcome == Outcome::over_budget) {
            offsets.resize(kept);
            return false;
        }
        if (outcome == Outcome::none || !global) {
            break;
        }
        start = search.next_start();
    }
    return true;
}

namespace {

// The pieces' first words for the map (each with whether the byte before it is a lead
// byte), where that can be told near the cut.
void plan_map_pieces(PieceRun& plan, std::size_t words) {
    plan.map_from = {0};
    plan.carries = {0};
    for (std::size_t i = 1; i < kPieces; ++i) {
        const std::size_t w = words * i / kPieces;
        if (w > plan.map_from.back()) {
            if (const auto carry = lead_before_word(plan.text, w)) {
                plan.map_from.push_back(w);
                plan.carries.push_back(*carry);
            }
        }
    }
    plan.map_from.push_back(words);
}

// The search pieces start at bytes below 0x40, which always start a character.
void plan_search_pieces(PieceRun& plan) {
    const std::string_view text = plan.text;
    const std::size_t n = text.size();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    plan.search_from = {0};
    for (std::size_t i = 1; i < kPieces; ++i) {
        constexpr std::size_t kLookAhead = 4096;
        std::size_t at = std::max(n * i / kPieces, plan.search_from.back() + 1);
        const std::size_t stop = std::min(n, at + kLookAhead);
        while (at < stop && s[at] >= 0x40) {
            ++at;
        }
        if (at < stop) {
            plan.search_from.push_back(at);
        }
    }
    plan.search_from.push_back(n + 1);
}

// The hand-off of a run's work to the helper thread. The helper uses the run's frame
// (the plan, the shared counters, the results) until its job ends, so the frame must
// not go before that: settle() waits for it on the way out, and when an exception
// unwinds the frame first, the destructor fails the run, releases the helper from
// waiting for the scanner choice, and waits for it all the same.
class HandOff {
public:
    explicit HandOff(const PieceRun& plan) : shared_(*plan.shared) {
        posted_ = Helper::get().post([&plan] { plan.work_on_helper(); });
    }
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;

    // The searches may start once the map is done: the choice counts as one more piece.
    void scanners_chosen() {
        released_ = true;
        shared_.maps_done.fetch_add(1);
        shared_.maps_done.notify_all();
    }

    // Waits for the helper's job; rethrows what it threw.
    void settle() {
        wait();
        if (shared_.helper_error) {
            std::rethrow_exception(shared_.helper_error);
        }
    }

    ~HandOff() {
        if (settled_) {
            return;
        }
        shared_.failed.store(true);
        if (!released_) {
            scanners_chosen();
        }
        wait();
    }

private:
    void wait() {
        if (posted_) {
            Helper::get().wait();
        }
        settled_ = true;
    }

    Pieces& shared_;
    bool posted_ = false;
    bool released_ = false;
    bool settled_ = false;
};

// Joins the pieces' searches into the run's. The run's next search starts at `from_`
// and finds the leftmost match at or after it; when no match starts between from_ and
// the start S of a piece's search, it finds what the one from S found, and the piece's
// later searches follow on from it. Where the searches of a piece don't begin exactly
// at from_ (after a match that ran into the piece), this thread searches from there up
// to S.
class PieceJoin {
public:
    PieceJoin(const PieceRun& plan, std::vector<std::uint32_t>& offsets)
        : plan_(plan),
          offsets_(offsets),
          kept_(offsets.size()),
          stride_(2 * (plan.program->groups + 1)),
          size_(plan.text.size()) {}

    // False, with `offsets` as it was, when a search went over the budget.
    bool join() {
        // Room for every piece's matches at once: the run's are nearly all of them, and
        // a vector grown match by match copies itself over and over.
        std::size_t found = 0;
        for (std::size_t i = 0; i + 1 < plan_.search_from.size(); ++i) {
            found += plan_.results[i].offsets.size();
        }
        offsets_.reserve(kept_ + found);
        for (std::size_t i = 0; i + 1 < plan_.search_from.size(); ++i) {
            const Next next = take_piece(plan_.results[i]);
            if (next == Next::done) {
                return true;
            }
            if (next == Next::over_budget) {
                offsets_.resize(kept_);
                return false;
            }
        }
        if (!search_on_to_the_end()) {
            offsets_.resize(kept_);
            return false;
        }
        return true;
    }

private:
    enum class Next { next_piece, done, over_budget };

    Search& search() {
        if (!search_) {
            search_.emplace(*plan_.program, plan_.text, plan_.leads, plan_.budget);
            search_->use_scanners(plan_.chosen);
        }
        return *search_;
    }

    // Where the search after a match from `a` to `b` starts (past the text: none).
    std::size_t after(std::uint32_t a, std::uint32_t b) const {
        const auto* s = reinterpret_cast<const unsigned char*>(plan_.text.data());
        return b != a ? b : b < size_ ? b + 1 + (s[b] >= 0x80) : size_ + 1;
    }

    // The piece's matches from from_ on, searching from there up to the piece's own searches
    // where they don't begin there.
    Next take_piece(const PieceSearches& piece) {
        auto k = static_cast<std::size_t>(
            std::lower_bound(piece.starts.begin(), piece.starts.end(), from_) -
            piece.starts.begin());
        while (k < piece.starts.size() && piece.starts[k] != from_) {
            const Outcome outcome = search().find(from_, offsets_, piece.starts[k]);
            if (outcome == Outcome::over_budget) {
                return Next::over_budget;
            }
            if (outcome == Outcome::none) {
                from_ = piece.starts[k];  // the piece's search from there is the one
                break;
            }
            from_ = search().next_start();
            if (from_ > size_) {
                return Next::done;
            }
            while (k < piece.starts.size() && piece.starts[k] < from_) {
                ++k;
            }
        }
        if (k == piece.starts.size()) {
            // Nothing of this piece's from from_: the next piece's may follow on.
            return Next::next_piece;
        }
        offsets_.insert(offsets_.end(), piece.offsets.begin() + k * stride_, piece.offsets.end());
        if (piece.ended_with_none) {
            return Next::done;  // no match at or after its last start
        }
        from_ = after(offsets_[offsets_.size() - stride_], offsets_[offsets_.size() - stride_ + 1]);
        return from_ > size_ ? Next::done : Next::next_piece;
    }

    // After the last piece's searches (none of them from from_): search on from there.
    bool search_on_to_the_end() {
        for (std::size_t start = from_; start <= size_;) {
            const Outcome outcome = search().find(start, offsets_);
            if (outcome == Outcome::over_budget) {
                return false;
            }
            if (outcome == Outcome::none) {
                break;
            }
            start = search().next_start();
        }
        return true;
    }

    const PieceRun& plan_;
    std::vector<std::uint32_t>& offsets_;
    const std::size_t kept_;
    const std::size_t stride_;
    const std::size_t size_;
    std::optional<Search> search_;
    std::size_t from_ = 0;
};

}  // namespace

// A global run over a large text, shared with the helper thread.
bool two_thread_run(const Program& prog, std::string_view text, std::vector<std::uint64_t>& leads,
                    std::vector<std::uint32_t>& offsets, char* copy, std::size_t* nul_at,
                    const RunBudget* budget) {
    // Kept from run to run, each piece's results on lines of their own.
    static auto* spare_results = new SparePool<std::array<PieceSearches, kPieces>>;
    const auto results = spare_results->take();
    leads.resize((text.size() + 63) / 64);
    Pieces shared;
    PieceRun plan{.program = &prog,
                  .text = text,
                  .leads = leads.data(),
                  .copy = copy,
                  .map_from = {},
                  .carries = {},
                  .search_from = {},
                  .results = results->data(),
                  .shared = &shared,
                  .stop_at_nul = nul_at != nullptr,
                  .budget = budget,
                  .chosen = {}};
    plan_map_pieces(plan, leads.size());
    plan_search_pieces(plan);
    {
        HandOff hand_off(plan);
        plan.chosen = choose_scanners(prog, text);
        hand_off.scanners_chosen();
        plan.work();
        hand_off.settle();
    }
    if (shared.failed.load()) {
        if (nul_at && shared.first_nul.load() != SIZE_MAX) {
            *nul_at = shared.first_nul.load();
        }
        return false;
    }
    return PieceJoin(plan, offsets).join();
}

}  // namespace xlt::regex::direct
