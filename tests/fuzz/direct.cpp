// The engine that runs simple patterns straight over GBK bytes against the general
// engine (PCRE2 over the decoded text), offset for offset: at every vector level the
// processor has, with the way of finding anchors the input picks, on one thread and
// with the work shared with a second thread from the first byte.
//
// Input: one byte of flags (bit 0 ignore-case, 1 multi-line, 2 global, bits 4-7 the
// anchor search: 0 the one a sample of the text favours, n the (n-1)th way), the
// pattern, NUL, the subject.
//
// Every run of one input spends one budget, so that a pattern the general engine
// backtracks on without end is cut short in time; what it cut short is not compared.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "regex/direct/direct_matcher.h"
#include "regex/regexp.h"
#include "text/gbk_convert.h"
#include "text/text.h"

namespace {

using namespace xlt;
using namespace xlt::regex;
using direct::DirectMatcher;
using fuzz::shown;

// The byte offsets where characters start, and the text's length; empty when the text
// is not plain GBK (every character a single byte below 0x80 or a lead and trail pair),
// which the direct engine leaves to the general one.
std::vector<std::uint32_t> character_starts(std::string_view text) {
    std::vector<std::uint32_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t length = text::char_length(text, i);
        if (b >= 0x80 && length != 2) {
            return {};
        }
        starts.push_back(static_cast<std::uint32_t>(i));
        i += length;
    }
    starts.push_back(static_cast<std::uint32_t>(text.size()));
    return starts;
}

// The general engine's matches as the direct engine reports them: byte offsets of each
// match and group, kUnset for a group that took no part.
bool general_offsets(const RegExp& re, std::string_view text,
                     const std::vector<std::uint32_t>& starts, const regex::RunBudget& budget,
                     std::vector<std::uint32_t>& out) {
    const auto matches = re.execute(text::gbk_to_utf16(text), budget);
    if (!matches) {
        return false;
    }
    const std::u16string& subject = matches->subject();
    FUZZ_CHECK(subject.size() + 1 == starts.size(), "a plain text decoded to " +
                                                        std::to_string(subject.size()) +
                                                        " units: '" + shown(text) + "'");
    for (std::size_t i = 0; i < matches->count(); ++i) {
        const RegExpMatch m = matches->item(i);
        out.push_back(starts[m.first_index()]);
        out.push_back(starts[m.first_index() + m.length()]);
        for (std::size_t k = 0; k < m.sub_match_count(); ++k) {
            if (!m.sub_match_taken_part(k)) {
                out.push_back(DirectMatcher::kUnset);
                out.push_back(DirectMatcher::kUnset);
                continue;
            }
            const std::u16string_view g = m.sub_match(k);
            const auto at = static_cast<std::size_t>(g.data() - subject.data());
            out.push_back(starts[at]);
            out.push_back(starts[at + g.size()]);
        }
    }
    return true;
}

std::string listed(const std::vector<std::uint32_t>& offsets) {
    std::string out;
    for (const std::uint32_t o : offsets) {
        out += o == DirectMatcher::kUnset ? std::string(" -") : " " + std::to_string(o);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::flagged(data, size, 2);
    if (!input) {
        return 0;
    }
    const unsigned flags = input->flags;
    const std::string_view pattern_bytes = input->fields[0];
    const std::string_view text = input->fields[1];
    RegExp re;
    re.set_pattern(text::gbk_to_utf16(pattern_bytes));
    re.set_ignore_case((flags & 1) != 0);
    re.set_multiline((flags & 2) != 0);
    const bool global = (flags & 4) != 0;
    re.set_global(global);
    const DirectMatcher* direct = re.direct_matcher();
    if (direct == nullptr) {
        return 0;
    }
    const std::vector<std::uint32_t> starts = character_starts(text);
    std::vector<std::uint32_t> expected;
    const bool plain = !starts.empty();
    const regex::RunBudget budget(fuzz::kRunDeadline);
    const bool have_expected = plain && general_offsets(re, text, starts, budget, expected);
    const int option = static_cast<int>(flags >> 4) - 1;
    const std::string where = "pattern '" + shown(pattern_bytes) + "' text '" + shown(text) +
                              "' flags " + std::to_string(flags & 7) + " option " +
                              std::to_string(option);
    for (const direct::VectorLevel level :
         {direct::VectorLevel::baseline, direct::VectorLevel::avx2, direct::VectorLevel::avx512}) {
        const auto at_level = direct->at_level(level, option);
        if (at_level == nullptr) {
            continue;  // not on this processor
        }
        for (const std::size_t two_threads_from :
             {DirectMatcher::kTwoThreadsFrom, std::size_t{0}}) {
            std::vector<std::uint32_t> offsets = {7};  // a run that fails leaves them as they were
            std::string copy(text.size(), '?');
            const bool ran = at_level->run(text, global, offsets, copy.data(), two_threads_from,
                                           nullptr, &budget);
            const std::string here = where + " level " + std::to_string(static_cast<int>(level)) +
                                     " threads from " + std::to_string(two_threads_from);
            FUZZ_CHECK(!ran || plain, here + ": ran over a text that is not plain");
            if (!ran) {
                FUZZ_CHECK(offsets.size() == 1 && offsets[0] == 7,
                           here + ": a run that failed changed the offsets");
                continue;
            }
            FUZZ_CHECK(copy == text, here + ": the copy differs from the text");
            offsets.erase(offsets.begin());
            if (have_expected) {
                FUZZ_CHECK(offsets == expected, here + "\n  direct: " + listed(offsets) +
                                                    "\n  general:" + listed(expected));
            }
        }
    }
    return 0;
}
