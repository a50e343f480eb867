#include "regex/direct/backtrack_search.h"

#include <cstring>

#include "regex/direct/lead_byte_map.h"

namespace xlt::gbk::direct {
namespace {

bool is_word(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}

}  // namespace

ScannerChoice choose_scanners(const Program& program, std::string_view text) {
    constexpr std::size_t kSample = 16 * 1024;
    constexpr std::size_t kStopCost = 40;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t sample = std::min(text.size(), kSample);
    ScannerChoice chosen;
    for (const Scanner& scanner : program.scanners) {
        if (program.forced_option >= 0) {
            chosen.push_back(&scanner.options[static_cast<std::size_t>(program.forced_option) %
                                              scanner.options.size()]);
            continue;
        }
        const Scanner::Option* pick = &scanner.options.front();
        std::size_t pick_cost = SIZE_MAX;
        for (const Scanner::Option& option : scanner.options) {
            if (scanner.options.size() == 1) {
                break;
            }
            std::size_t cost = sample / 16 * (option.compares * option.probes + 3 * option.ranges);
            for (std::size_t at = option.finder.find(s, option.offset, sample);
                 at < sample && cost < pick_cost; at = option.finder.find(s, at + 1, sample)) {
                cost += kStopCost;
            }
            if (cost < pick_cost) {
                pick_cost = cost;
                pick = &option;
            }
        }
        chosen.push_back(pick);
    }
    return chosen;
}

[[gnu::noinline]] bool Search::exhausted() {
    if (spent_ || work_ > kSearchBudget) {
        return true;
    }
    if (budget_ && budget_->spent()) {
        spent_ = true;
        return true;
    }
    check_at_ = std::min(work_ + kBudgetCheckSteps, kSearchBudget);
    return false;
}

template <typename Offsets>
Outcome Search::find(std::size_t start, Offsets& offsets, std::size_t limit) {
    new_search();
    if (spent_) {
        return Outcome::over_budget;
    }
    std::size_t p = start;
    for (;;) {
        if (!program_.start_nullable) {
            p = candidate(program_.start, p);
            if (p >= size_) {
                return Outcome::none;  // a match needs at least one character
            }
        }
        if (p >= limit) {
            return Outcome::none;
        }
        if (match(0, p)) {
            break;
        }
        undo(0);
        if (over_budget()) {
            return Outcome::over_budget;
        }
        if (p >= size_) {
            return Outcome::none;
        }
        p = program_.start_nullable ? next(p) : p + 1;
    }
    match_start_ = static_cast<std::uint32_t>(p);
    offsets.push_back(match_start_);
    offsets.push_back(end_);
    offsets.insert(offsets.end(), caps_.begin() + 2, caps_.end());
    clear_captures();
    return Outcome::found;
}

std::size_t Search::candidate(int index, std::size_t from) {
    const Scanner::Option& scanner = *chosen_[index];
    std::size_t a = from + scanner.offset;
    for (;;) {
        a = scanner.finder.find(text_, a, size_);
        if (a >= size_) {
            a = size_ + scanner.offset;
            break;
        }
        if (boundary(a - scanner.offset)) {
            break;
        }
        ++a;
    }
    work_ += (a - from) / 32 + 1;
    return std::min(a - scanner.offset, size_);
}

[[gnu::always_inline]] inline std::size_t Search::end_of_run(const CharSet& c, int finder,
                                                             std::size_t from, std::size_t limit) {
    if (finder < 0) {
        return limit;  // every character is a member
    }
    const auto& [known_from, known_end] = run_ends_[finder];
    if (from < known_from || from > known_end) {
        find_end_of_run(c, finder, from);
    }
    return std::min(known_end, limit);
}

[[gnu::noinline]] void Search::find_end_of_run(const CharSet& c, int finder, std::size_t from) {
    const ByteFinder& f = program_.finders[finder];
    std::size_t r = from;
    bool ended = false;
    if (c.high == CharSet::High::none) {
        // Runs of ASCII members (digits, letters) are mostly short: a few bytes looked
        // at one by one before the finder's vectors.
        const std::size_t stop = std::min(size_, from + 16);
        while (r < stop && text_[r] < 0x80 && c.ascii[text_[r]]) {
            ++r;
        }
        ended = r < stop;
    }
    while (!ended) {
        r = f.find(text_, r, size_);
        if (r >= size_) {
            r = size_;
            ended = true;
        } else if (boundary(r) && !c.has(text_, r)) {
            ended = true;
        } else {
            ++r;
        }
    }
    work_ += (r - from) / 32 + 1;
    run_ends_[finder] = {from, r};
}

bool Search::match(std::uint32_t pc, std::size_t p) {
    if (++work_ > check_at_ && exhausted()) {
        return false;
    }
    for (;;) {
        const Step& st = steps_[pc];
        switch (st.op) {
            case Step::Op::match:
                end_ = static_cast<std::uint32_t>(p);
                return true;
            case Step::Op::bytes: {
                if (st.length > size_ - p) {
                    return false;
                }
                if (st.word_compared != 0 && size_ - p >= 8) {
                    std::uint64_t here;
                    std::memcpy(&here, text_ + p, sizeof here);
                    if (((here | st.word_folds) ^ st.word) & st.word_compared) {
                        return false;
                    }
                    p += st.length;
                    ++pc;
                    continue;
                }
                const unsigned char* want = program_.pool.data() + st.pool_at;
                const unsigned char* fold = program_.folds.data() + st.pool_at;
                for (std::uint32_t i = 0; i < st.length; ++i) {
                    if ((text_[p + i] | fold[i]) != want[i]) {
                        return false;
                    }
                }
                p += st.length;
                ++pc;
                continue;
            }
            case Step::Op::save:
                // Undone by the choice point that backtracks past it.
                trail_.emplace_back(st.slot, caps_[st.slot]);
                caps_[st.slot] = static_cast<std::uint32_t>(p);
                ++pc;
                continue;
            case Step::Op::split: {
                const std::size_t mark = trail_.size();
                if (match(st.preferred, p) || over_budget()) {
                    return !over_budget();
                }
                undo(mark);
                pc = st.alternative;
                continue;
            }
            case Step::Op::jump:
                pc = st.target;
                continue;
            case Step::Op::assertion:
                if (!holds(st.assertion, p)) {
                    return false;
                }
                ++pc;
                continue;
            case Step::Op::set: {
                const CharSet& c = program_.sets[st.set];
                if (st.min == 1 && st.max == 1) {
                    if (p >= size_ || !c.has(text_, p)) {
                        return false;
                    }
                    p = next(p);
                    ++pc;
                    continue;
                }
                std::size_t q = p;
                for (std::uint32_t k = 0; k < st.min; ++k) {
                    if (q >= size_ || !c.has(text_, q)) {
                        return false;
                    }
                    q = next(q);
                }
                work_ += st.min;
                if (st.possessive) {
                    // Lazy or greedy alike, what follows can only start where the run
                    // ends: no choice to come back to.
                    p = run_end(st, c, q);
                    if (p >= size_ || !program_.follows[st.follow][text_[p]]) {
                        return false;
                    }
                    ++pc;
                    continue;
                }
                return st.lazy ? lazy(st, pc, q) : greedy(st, pc, q);
            }
        }
    }
}

bool Search::lazy(const Step& st, std::uint32_t pc, std::size_t q) {
    const CharSet& c = program_.sets[st.set];
    std::uint32_t count = st.min;
    const ByteSet* follow = st.follow >= 0 ? &program_.follows[st.follow] : nullptr;
    const std::size_t mark = trail_.size();
    if (st.scan >= 0) {
        q = end_of_run(c, st.end, q, candidate(st.scan, q));  // as below, from the start
    }
    for (;;) {
        // What follows is tried only where its first byte can stand.
        if (!follow || (q < size_ && (*follow)[text_[q]])) {
            if (match(pc + 1, q)) {
                return true;
            }
            undo(mark);
        }
        if (over_budget() || count == st.max || q >= size_ || !c.has(text_, q)) {
            return false;
        }
        q = next(q);
        ++count;
        if (st.scan >= 0) {
            // Unbounded: go on to where what follows can start, or to where the run
            // of members ends before that (the loop tries there once more, then
            // gives up).
            q = end_of_run(c, st.end, q, candidate(st.scan, q));
        }
    }
}

std::size_t Search::run_end(const Step& st, const CharSet& c, std::size_t q) {
    if (st.max == regexp::kUnbounded) {
        return end_of_run(c, st.end, q, size_);
    }
    std::size_t r = q;
    for (std::uint32_t count = st.min; count < st.max && r < size_ && c.has(text_, r); ++count) {
        r = next(r);
        ++work_;
    }
    return r;
}

bool Search::greedy(const Step& st, std::uint32_t pc, std::size_t q) {
    const CharSet& c = program_.sets[st.set];
    std::size_t r = run_end(st, c, q);
    const ByteSet* follow = st.follow >= 0 ? &program_.follows[st.follow] : nullptr;
    const std::size_t mark = trail_.size();
    for (;;) {
        if (!follow || (r < size_ && (*follow)[text_[r]])) {
            if (match(pc + 1, r)) {
                return true;
            }
            undo(mark);
        }
        if (over_budget() || r == q) {
            return false;
        }
        r = prev(r);
        ++work_;
    }
}

bool Search::holds(SimpleNode::Kind kind, std::size_t p) const {
    switch (kind) {
        case SimpleNode::Kind::text_start:
            return p == 0;
        case SimpleNode::Kind::text_end:
            return p == size_;
        case SimpleNode::Kind::line_start:
            return p == 0 || text_[p - 1] == '\n' || text_[p - 1] == '\r';
        case SimpleNode::Kind::line_end:
            return p == size_ || text_[p] == '\n' || text_[p] == '\r';
        case SimpleNode::Kind::word_boundary:
        case SimpleNode::Kind::not_word_boundary: {
            // The character before is a pair's second byte when a pair starts two
            // bytes back: not a word character then.
            const bool before = p > 0 && !(p >= 2 && lead(p - 2)) && is_word(text_[p - 1]);
            const bool after = p < size_ && is_word(text_[p]);
            return (before != after) == (kind == SimpleNode::Kind::word_boundary);
        }
        default:
            return false;
    }
}
template Outcome Search::find(std::size_t, std::vector<std::uint32_t>&, std::size_t);
template Outcome Search::find(std::size_t, LineVector<std::uint32_t>&, std::size_t);

}  // namespace xlt::gbk::direct

namespace xlt::gbk {

DirectMatcher::StartPlaces DirectMatcher::start_places(std::string_view text) const {
    using direct::Search;
    StartPlaces out;
    std::vector<std::uint64_t> leads;
    if (!direct::map_whole_text(text, leads, nullptr)) {
        return out;
    }
    const Program& prog = *program_;
    Search search(prog, text, leads.data(), nullptr);
    search.use_scanners(direct::choose_scanners(prog, text));
    for (std::size_t p = 0; p <= text.size(); p = p < text.size() ? search.next(p) : p + 1) {
        search.new_search();
        if (search.match(0, p)) {
            out.matches.push_back(static_cast<std::uint32_t>(p));
        }
        search.clear_captures();
        if (prog.start_nullable) {
            out.candidates.push_back(static_cast<std::uint32_t>(p));
        }
    }
    if (!prog.start_nullable) {
        for (std::size_t p = search.candidate(prog.start, 0); p < text.size();
             p = search.candidate(prog.start, p + 1)) {
            out.candidates.push_back(static_cast<std::uint32_t>(p));
        }
    }
    return out;
}

}  // namespace xlt::gbk
