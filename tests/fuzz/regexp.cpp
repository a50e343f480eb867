// Translate, compile and match: a pattern and a subject (GBK), under every combination of
// ignore-case and multi-line, with and without global. Invariants: every match and group
// lies inside the subject; global matches are ordered and don't overlap (after an empty
// one the next starts later); the non-global match is the first global one; replacing
// with "$&" gives the subject back. RegexObject, which may run the pattern straight
// over the GBK bytes, reads back the same matches.
//
// Input: one byte of flags for RegexObject (bit 0 case-sensitive, 1 multi-line, 2 global,
// 3 "#引号" stands for a quote), the pattern, NUL, the subject.
//
// All runs of one input share one budget, as a window's run does: a pattern that
// backtracks without end (nested repeats are easy to find) then fails in time instead
// of hanging the fuzzer, and the comparisons are skipped for what it cut short.
#include <chrono>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "match/regex_object.h"
#include "regex/regexp.h"
#include "text/codepage.h"
#include "text/gbk_convert.h"

namespace {

using namespace xlt;
using namespace xlt::regex;
using fuzz::shown;

std::string story(std::string_view pattern, std::string_view subject, int combo) {
    return "pattern '" + shown(pattern) + "' subject '" + shown(subject) + "' ignore-case " +
           std::to_string(combo & 1) + " multi-line " + std::to_string((combo >> 1) & 1);
}

std::size_t offset_in(const std::u16string& subject, std::u16string_view part) {
    return static_cast<std::size_t>(part.data() - subject.data());
}

// Every match and group inside the subject; matches in order, without overlap.
void check_collection(const RegExpMatches& matches, const std::string& where) {
    const std::u16string& subject = matches.subject();
    std::size_t previous_start = 0;
    std::size_t previous_end = 0;
    for (std::size_t i = 0; i < matches.count(); ++i) {
        const RegExpMatch m = matches.item(i);
        FUZZ_CHECK(m.first_index() + m.length() <= subject.size(),
                   where + ": match " + std::to_string(i) + " out of bounds");
        FUZZ_CHECK(m.value() == std::u16string_view(subject).substr(m.first_index(), m.length()),
                   where + ": match value is not the subject's text");
        if (i > 0) {
            FUZZ_CHECK(m.first_index() >= previous_end,
                       where + ": match " + std::to_string(i) + " overlaps the one before");
            FUZZ_CHECK(previous_end > previous_start || m.first_index() > previous_start,
                       where + ": match " + std::to_string(i) + " repeats an empty match");
        }
        FUZZ_CHECK(m.sub_match_count() == matches.group_count(), where + ": group count");
        for (std::size_t k = 0; k < m.sub_match_count(); ++k) {
            if (m.sub_match_taken_part(k)) {
                const std::u16string_view g = m.sub_match(k);
                FUZZ_CHECK(g.empty() || (g.data() >= subject.data() &&
                                         offset_in(subject, g) + g.size() <= subject.size()),
                           where + ": group " + std::to_string(k + 1) + " out of bounds");
            } else {
                FUZZ_CHECK(m.sub_match(k).empty(), where + ": a group that took no part has text");
            }
        }
        previous_start = m.first_index();
        previous_end = m.first_index() + m.length();
    }
}

bool same_match(const RegExpMatch& a, const RegExpMatch& b) {
    if (a.first_index() != b.first_index() || a.length() != b.length() ||
        a.sub_match_count() != b.sub_match_count()) {
        return false;
    }
    for (std::size_t k = 0; k < a.sub_match_count(); ++k) {
        if (a.sub_match_taken_part(k) != b.sub_match_taken_part(k) ||
            a.sub_match(k) != b.sub_match(k)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::flagged(data, size, 2);
    if (!input) {
        return 0;
    }
    const unsigned flags = input->flags;
    const std::string_view pattern_bytes = input->fields[0];
    const std::string_view subject_bytes = input->fields[1];
    const std::u16string pattern = text::gbk_to_utf16(pattern_bytes);
    const std::u16string subject = text::gbk_to_utf16(subject_bytes);

    const regex::RunBudget budget(fuzz::kRunDeadline);
    std::shared_ptr<const RegExpMatches> collections[4][2];
    for (int combo = 0; combo < 4; ++combo) {
        const std::string where = story(pattern_bytes, subject_bytes, combo);
        RegExp re;
        re.set_pattern(pattern);
        re.set_ignore_case((combo & 1) != 0);
        re.set_multiline((combo & 2) != 0);
        if (!re.is_valid()) {
            FUZZ_CHECK(!re.error().empty(), where + ": invalid without a reason");
            FUZZ_CHECK(re.execute(subject, budget) == nullptr,
                       where + ": an invalid pattern matched");
            continue;
        }
        re.set_global(true);
        const auto all = re.execute(subject, budget);
        re.set_global(false);
        const auto first = re.execute(subject, budget);
        collections[combo][0] = first;
        collections[combo][1] = all;
        if (all) {
            check_collection(*all, where + " global");
        }
        if (first) {
            check_collection(*first, where);
            FUZZ_CHECK(first->count() <= 1, where + ": more than one match without global");
        }
        if (all && first) {
            FUZZ_CHECK(first->count() == (all->count() > 0 ? 1u : 0u),
                       where + ": global finds " + std::to_string(all->count()) + ", non-global " +
                           std::to_string(first->count()));
            if (first->count() == 1) {
                FUZZ_CHECK(same_match(first->item(0), all->item(0)),
                           where + ": the non-global match is not the first global one");
            }
        }
        for (const bool global : {false, true}) {
            re.set_global(global);
            const auto replaced = re.replace(subject, u"$&", budget);
            if (replaced) {
                FUZZ_CHECK(*replaced == subject, where + ": replacing with $& changed the text");
            }
        }
    }

    // RegexObject over the GBK bytes, where its read-back can be compared: no quote
    // substitution, and a subject that is whole GBK text (no NUL, every byte part of a
    // character the code page round-trips).
    const bool case_sensitive = (flags & 1) != 0;
    const bool multiline = (flags & 2) != 0;
    const bool global = (flags & 4) != 0;
    const bool quotes = (flags & 8) != 0;
    const Text pattern_text(pattern_bytes.substr(0, pattern_bytes.find('\0')));
    const Text source(subject_bytes.substr(0, subject_bytes.find('\0')));
    match::RegexObject object;
    const bool created =
        object.create(pattern_text, source, case_sensitive, multiline, global, quotes, budget);
    const std::string where = "match::RegexObject " + story(pattern_bytes, subject_bytes, 0) +
                              " flags " + std::to_string(flags & 15);
    FUZZ_CHECK(object.match_count() >= 0 && object.sub_match_count() >= 0, where + ": counts");
    if (!created) {
        FUZZ_CHECK(object.match_count() == 0, where + ": matches without a run");
        return 0;
    }
    if (budget.known_spent() || quotes || pattern_text.size() != pattern_bytes.size() ||
        source.size() != subject_bytes.size() || !text::is_well_formed(source, text::kGbk) ||
        text::utf16_to_gbk(subject) != source) {
        return 0;
    }
    const int combo = (case_sensitive ? 0 : 1) | (multiline ? 2 : 0);
    const auto& general = collections[combo][global ? 1 : 0];
    if (!general) {
        return 0;  // the general engine went out of bounds; the object may still run it
    }
    FUZZ_CHECK(object.match_count() == static_cast<std::int32_t>(general->count()),
               where + ": " + std::to_string(object.match_count()) + " matches, the component " +
                   std::to_string(general->count()));
    for (std::size_t i = 0; i < general->count(); ++i) {
        const RegExpMatch m = general->item(i);
        const auto index = static_cast<std::int32_t>(i + 1);
        FUZZ_CHECK(object.match_text(index) == text::utf16_to_gbk(m.value()),
                   where + ": match " + std::to_string(index) + " reads back '" +
                       shown(object.match_text(index)) + "'");
        for (std::size_t k = 0; k < m.sub_match_count(); ++k) {
            const auto sub = static_cast<std::int32_t>(k + 1);
            FUZZ_CHECK(
                object.sub_match_text(index, sub) == text::utf16_to_gbk(m.sub_match(k)),
                where + ": group " + std::to_string(sub) + " of match " + std::to_string(index));
        }
    }
    const Text replaced = object.replace("$&", budget).value_or(Text());
    FUZZ_CHECK(budget.known_spent() || replaced == source,
               where + ": replacing with $& changed the text");
    return 0;
}
