// PCRE2's JIT against its own interpreter on the translations of random patterns, with
// the options the component compiles them with. The JIT of the PCRE2 we build on has
// known faults (see jit_early_fail.h); this finds the shapes of the dialect where it
// still gives other matches than the interpreter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "regex/pcre/jit_early_fail.h"
#include "regex/pcre/pcre2_handles.h"
#include "regex/syntax/regexp_translate.h"
#include "support/random_pattern.h"
#include "text/codepage.h"

namespace xlt::regex::pcre {
namespace {

using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

std::string u8(std::u16string_view units) {
    return text::from_utf16(units, text::kUtf8);
}

// Every match from left to right, each as its groups' offsets; "!" and the error code
// when a run fails (a limit reached).
std::string all_matches(const pcre2_code* code, std::u16string_view subject, bool jit) {
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(code, nullptr));
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(
        pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(context.get(), 200'000);
    pcre2_set_depth_limit(context.get(), 10'000);
    const auto text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::string out;
    for (PCRE2_SIZE at = 0; at <= subject.size();) {
        const int rc = pcre2_match(code, text, subject.size(), at, jit ? 0 : PCRE2_NO_JIT,
                                   data.get(), context.get());
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        if (rc < 0) {
            return "!" + std::to_string(rc);
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        out += "[";
        for (int g = 0; g < rc; ++g) {
            out += ovector[2 * g] == PCRE2_UNSET
                       ? std::string("-")
                       : std::to_string(ovector[2 * g]) + "," + std::to_string(ovector[2 * g + 1]);
            out += " ";
        }
        out += "]";
        at = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    }
    return out;
}

TEST(PcreJitDifferentialTest, TheJitFindsWhatTheInterpreterFinds) {
    test::PatternOptions options = test::PatternOptions::full_ecmascript();
    options.ecmascript = false;
    test::RandomPatterns random(20261213, options);
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> compile_context(
        pcre2_compile_context_create(nullptr));
    pcre2_set_newline(compile_context.get(), PCRE2_NEWLINE_LF);
    int compared = 0;
    for (int n = 0; n < 20000; ++n) {
        const std::u16string source = random.pattern();
        const bool ignore_case = n % 3 == 0;
        const regex::syntax::Translation t =
            regex::syntax::translate(source, ignore_case, n % 5 == 0);
        if (!t.ok) {
            continue;
        }
        const std::uint32_t flags = PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP |
                                    (ignore_case ? PCRE2_CASELESS : 0) |
                                    (jit_may_miss_matches(t.pattern) ? PCRE2_NO_START_OPTIMIZE : 0);
        int error = 0;
        PCRE2_SIZE offset = 0;
        Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t.pattern.data()), t.pattern.size(),
                                flags, &error, &offset, compile_context.get()));
        if (!code || pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) != 0) {
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            const std::u16string subject = random.subject();
            const std::string by_interpreter = all_matches(code.get(), subject, false);
            const std::string by_jit = all_matches(code.get(), subject, true);
            if (by_interpreter.starts_with("!") || by_jit.starts_with("!")) {
                continue;  // a limit: the component retries such runs on its own terms
            }
            ++compared;
            EXPECT_EQ(by_jit, by_interpreter)
                << "pattern " << u8(source) << "\n  translated " << u8(t.pattern) << "\n  subject '"
                << u8(subject) << "' ignore-case " << ignore_case;
        }
    }
    EXPECT_GT(compared, 40'000);
}

}  // namespace
}  // namespace xlt::regex::pcre
