// The PCRE2 back end: a translated pattern compiled with the 16-bit library (and its
// JIT, on the first run), and the search loop that runs it over UTF-16 text, one unit
// per character, under a run budget.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex_budget.h"
#include "regex/syntax/regexp_translate.h"

namespace xlt::regex::pcre {

class CompiledPattern {
public:
    static constexpr std::uint32_t kUnset = 0xFFFFFFFF;

    // The translation `t` of `pattern` compiled; null with `error` set when PCRE2 refuses
    // it. A pattern too large for PCRE2 is translated again with its repeats as loops:
    // `t` is then that translation.
    static std::unique_ptr<CompiledPattern> compile(syntax::Translation& t,
                                                    std::u16string_view pattern, bool ignore_case,
                                                    bool multiline, std::string& error);
    ~CompiledPattern();
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    std::uint32_t groups() const { return groups_; }

    // Every non-overlapping match of `subject` from left to right (only the first unless
    // `global`; after an empty match the next try starts one unit later), appended to
    // `offsets`: the match's start and end, then each group's, kUnset for a group that
    // took no part. On failure `offsets` is cleared and the error says why. Const calls
    // may come from several threads at once.
    RunError run(std::u16string_view subject, bool global, std::vector<std::uint32_t>& offsets,
                 const RunBudget& budget) const;

private:
    struct Code;
    explicit CompiledPattern(std::unique_ptr<Code> code);
    // The machine code of `code_`, made on the first run: callers that match GBK text
    // with the direct engine may never need it.
    bool jit() const;
    // The guarded copy (see compiled_pattern.cpp), compiled when a position first needs
    // it; false when it does not compile.
    bool have_guarded() const;

    std::unique_ptr<Code> code_;
    std::uint32_t groups_ = 0;
    mutable std::once_flag jit_once_;
    mutable std::once_flag guarded_once_;
};

}  // namespace xlt::regex::pcre
