#include "regex/direct/backtrack_search.h"

#include <cstring>

#include "regex/direct/lead_byte_map.h"

namespace xlt::regex::direct {

bool Search::exhausted() {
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

void Search::find_end_of_run(const CharSet& c, int finder, std::size_t from) {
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

}  // namespace xlt::regex::direct
