#include "regex/direct/direct_matcher.h"

#include "regex/direct/backtrack_search.h"
#include "regex/direct/lead_byte_map.h"
#include "regex/direct/program.h"
#include "regex/direct/two_thread_run.h"
#include "regex/spare_pool.h"

namespace xlt::regex::direct {

DirectMatcher::DirectMatcher(std::unique_ptr<Program> program) : program_(std::move(program)) {}
DirectMatcher::~DirectMatcher() = default;

std::unique_ptr<DirectMatcher> DirectMatcher::build(const syntax::SimpleNode& tree,
                                                    std::uint32_t groups) {
    if (!pair_tables().complete) {
        return nullptr;
    }
    auto program = std::make_unique<Program>();
    program->groups = groups;
    program->emit(tree);
    if (program->too_big) {
        return nullptr;
    }
    program->steps.push_back(Step{});  // match
    program->plan_words();
    program->plan_scans();
    return std::unique_ptr<DirectMatcher>(new DirectMatcher(std::move(program)));
}

std::uint32_t DirectMatcher::groups() const {
    return program_->groups;
}

std::unique_ptr<DirectMatcher> DirectMatcher::at_level(VectorLevel level,
                                                       int scanner_option) const {
    auto program = std::make_unique<Program>(*program_);
    program->forced_option = scanner_option;
    for (ByteFinder& finder : program->finders) {
        if (!finder.use_level(level)) {
            return nullptr;
        }
    }
    for (Scanner& scanner : program->scanners) {
        for (Scanner::Option& option : scanner.options) {
            if (!option.finder.use_level(level)) {
                return nullptr;
            }
        }
    }
    return std::unique_ptr<DirectMatcher>(new DirectMatcher(std::move(program)));
}

bool DirectMatcher::run(std::string_view text, bool global, std::vector<std::uint32_t>& offsets,
                        char* copy, std::size_t two_threads_from, std::size_t* nul_at,
                        const RunBudget* budget) const {
    // Kept from run to run.
    static auto* spare_leads = new SparePool<std::vector<std::uint64_t>>;  // never destroyed
    const auto lease = spare_leads->take();
    std::vector<std::uint64_t>& leads = *lease;
    const std::size_t n = text.size();
    if (n >= kUnset || (budget && budget->spent())) {
        return false;
    }
    if (!global || n < two_threads_from || n < 2) {
        return map_whole_text(text, leads, copy, nul_at) &&
               single_run(*program_, text, global, leads.data(), offsets, budget);
    }
    return two_thread_run(*program_, text, leads, offsets, copy, nul_at, budget);
}

DirectMatcher::StartPlaces DirectMatcher::start_places(std::string_view text) const {
    StartPlaces out;
    std::vector<std::uint64_t> leads;
    if (!map_whole_text(text, leads, nullptr)) {
        return out;
    }
    const Program& prog = *program_;
    Search search(prog, text, leads.data(), nullptr);
    search.use_scanners(choose_scanners(prog, text));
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

}  // namespace xlt::regex::direct
