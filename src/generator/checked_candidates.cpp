#include "generator/checked_candidates.h"

#include <algorithm>
#include <optional>

#include "generator/literal.h"

namespace xlt::generator {
namespace {

constexpr std::string_view kDateKind = "\xC8\xD5\xC6\xDA\xD0\xCD";  // 日期型
// Digits, a separator or 年, digits, a separator or 月, digits, and 日 after 月 (GBK).
constexpr const char* kAnyDate =
    "\\d{4}(?:[-/.]\\d{1,2}[-/.]\\d{1,2}|\xC4\xEA\\d{1,2}\xD4\xC2\\d{1,2}\xC8\xD5)";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `text` (GBK) is a date as kAnyDate takes it.
bool is_any_date(std::string_view text) {
    std::size_t at = 0;
    auto digits = [&](std::size_t least, std::size_t most) {
        std::size_t n = 0;
        while (at < text.size() && n < most && is_digit(text[at])) {
            ++at;
            ++n;
        }
        return n >= least && (at == text.size() || !is_digit(text[at]));
    };
    auto word = [&](std::string_view w) {
        if (text.substr(at, w.size()) != w) {
            return false;
        }
        at += w.size();
        return true;
    };
    if (!digits(4, 4) || at == text.size()) {
        return false;
    }
    if (text[at] == '-' || text[at] == '/' || text[at] == '.') {
        const char separator = text[at++];
        if (!digits(1, 2) || at == text.size() || text[at] != separator) {
            return false;
        }
        ++at;
        return digits(1, 2) && at == text.size();
    }
    return word("\xC4\xEA") && digits(1, 2) && word("\xD4\xC2") && digits(1, 2) &&
           word("\xC8\xD5") && at == text.size();
}

// Text with inline elements' tags in it, and no other tags.
const Text& inline_run() {
    static const Text run = [] {
        Text names;
        for (const std::string_view name : kInlineElements) {
            names += names.empty() ? "" : "|";
            names += name;
        }
        return "(?:[^<]*</?(?:" + names + ")\\b[^>]*>)*[^<]*";
    }();
    return run;
}

enum class CharClass { digit, letter, wide, blank, other };

CharClass class_of(std::string_view text, std::size_t pos, std::size_t length) {
    const char c = text[pos];
    if (length == 2) {
        const auto lead = static_cast<unsigned char>(c);
        const auto second = static_cast<unsigned char>(text[pos + 1]);
        if (lead == 0xA1 && second == 0xA1) {
            return CharClass::blank;
        }
        return lead >= 0xA1 && lead <= 0xA9 ? CharClass::other : CharClass::wide;
    }
    if (c >= '0' && c <= '9') {
        return CharClass::digit;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return CharClass::letter;
    }
    if (c == ' ' || c == '\t') {
        return CharClass::blank;
    }
    return CharClass::other;
}

// Runs of digits, letters, ideographs and blanks become one class with "+" each, whatever
// their length; anything else stays literal.
void append_class_runs(Text& out, std::string_view text) {
    std::optional<CharClass> last;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = text::char_length(text, pos);
        const CharClass kind = class_of(text, pos, length);
        if (kind == CharClass::other) {
            append_literal(out, text.substr(pos, length), LiteralStyle::exact);
        } else if (kind != last) {
            out += kind == CharClass::digit    ? "\\d+"
                   : kind == CharClass::letter ? "[A-Za-z]+"
                   : kind == CharClass::wide   ? "[^\\x00-\\xff]+"
                                               : "[ \\t\xA1\xA1]+";  // not across lines
        }
        last = kind;
        pos += length;
    }
}

const char* level_name(Level level) {
    switch (level) {
        case Level::structure:
            return "skeleton";
        case Level::records:
            return "records";
        case Level::literal:
            return "literal";
    }
    return "";
}

}  // namespace

std::string candidate_name(const Candidate& candidate) {
    return std::string(level_name(candidate.level)) +
           (candidate.shaped ? " with shaped targets" : "");
}

Text checked_fragment(const TargetEntry& row) {
    const Text fragment = fragment_for_attribute(row.attribute);
    const bool kinds_own_form = row.text.size() == 10 && row.text[4] == '-' && row.text[7] == '-';
    if (row.attribute == kDateKind && !kinds_own_form && is_any_date(row.text)) {
        return kAnyDate;
    }
    return fragment;
}

Text CandidateWriter::target_fragment(const Target& target, bool last_in_line, bool shaped) const {
    const TargetEntry& row = rows_[target.row];
    Text fragment = checked_fragment(row);
    // A lazy "anything" with nothing after it would take nothing: it runs to the end of
    // the line (plain text) or of the text between tags.
    if (shaped && fragment == ".*?") {
        // "Anything" that took too little or too much: the target's own shape instead.
        fragment.clear();
        append_class_runs(fragment, sample_.substr(target.start, target.end - target.start));
    } else if (last_in_line && fragment == ".*?") {
        fragment = skeleton_.mode == Mode::markup ? "[^<]*" : "[^\\r\\n]*";
    }
    return submatch_ ? "(" + fragment + ")" : fragment;
}

// The lengths of the longest start and end of the sample's slot k that every record's
// slot k shares, cut where characters begin and not overlapping.
std::pair<std::size_t, std::size_t> CandidateWriter::shared_ends(std::size_t k,
                                                                 std::string_view slot) const {
    std::size_t prefix = slot.size();
    std::size_t suffix = slot.size();
    for (const Record& record : search_.records) {
        const std::string_view other = record_slot(source_, search_, record, k);
        std::size_t p = 0;
        while (p < prefix && p < other.size() && other[p] == slot[p]) {
            ++p;
        }
        prefix = p;
        std::size_t q = 0;
        while (q < suffix && q < other.size() &&
               other[other.size() - 1 - q] == slot[slot.size() - 1 - q]) {
            ++q;
        }
        suffix = q;
    }
    std::size_t cut_prefix = 0;
    std::size_t cut_suffix = slot.size();
    for (std::size_t pos = 0; pos < slot.size();) {
        const std::size_t next = pos + text::char_length(slot, pos);
        if (next <= prefix) {
            cut_prefix = next;
        }
        if (pos >= slot.size() - suffix && pos < cut_suffix) {
            cut_suffix = pos;
        }
        pos = next;
    }
    if (cut_suffix < cut_prefix) {
        cut_suffix = cut_prefix;
    }
    return {cut_prefix, slot.size() - cut_suffix};
}

void CandidateWriter::render_slot(Text& out, std::size_t k, const Candidate& candidate) const {
    const Level level = candidate.level;
    const std::vector<Token>& tokens = skeleton_.tokens;
    const std::size_t m = tokens.size();
    const std::size_t from = slot_start(k);
    const std::size_t to = slot_end(k);
    const std::string_view slot = sample_.substr(from, to - from);
    auto records_agree = [&](auto&& test) {
        if (level != Level::records || search_.records.empty()) {
            return level != Level::records;
        }
        for (const Record& record : search_.records) {
            if (!test(record_slot(source_, search_, record, k))) {
                return false;
            }
        }
        return true;
    };
    auto first = std::partition_point(targets_.begin(), targets_.end(),
                                      [&](const Target& t) { return t.start < from; });
    auto last =
        std::partition_point(first, targets_.end(), [&](const Target& t) { return t.start < to; });
    if (first == last) {
        if (k == m) {
            return;  // nothing after the last token is needed to find the targets
        }
        if (k < skeleton_.inline_before.size() && skeleton_.inline_before[k] &&
            std::any_of(search_.records.begin(), search_.records.end(), [&](const Record& r) {
                return record_slot(source_, search_, r, k).find('<') != std::string_view::npos;
            })) {
            // Records hold inline elements here that the sample lacks: text and those
            // elements' tags, never another block.
            out += inline_run();
            return;
        }
        if (slot.empty()) {
            return;
        }
        if (level == Level::records &&
            records_agree([&](std::string_view other) { return other == slot; })) {
            append_literal(out, slot, LiteralStyle::exact);
            return;
        }
        if (k == 0) {
            // The head decides where a match starts: it must start where the sample does.
            if (skeleton_.mode == Mode::markup) {
                append_literal(out, slot, LiteralStyle::exact);
            } else {
                append_class_runs(out, slot);
            }
            return;
        }
        const std::string_view next = tokens[k].key(sample_);
        const std::string_view before = tokens[k - 1].key(sample_);
        std::string_view prefix, suffix;
        if (level == Level::records && !search_.records.empty()) {
            // What every record has at either end of the slot stays literal.
            const auto [p, q] = shared_ends(k, slot);
            prefix = slot.substr(0, p);
            suffix = slot.substr(slot.size() - q);
            append_literal(out, prefix, LiteralStyle::exact);
            if (skeleton_.mode == Mode::text) {
                out += ".*?";
                append_literal(out, suffix, LiteralStyle::exact);
                return;
            }
        }
        if (skeleton_.mode == Mode::markup && !before.empty() && before.back() == '=') {
            out += "[^\\s>]*";
        } else if (skeleton_.mode == Mode::markup && (next == "\"" || next == "'") &&
                   !before.empty() && before.back() == next.front()) {
            out += "[^";
            out += next;
            out += "]*";
        } else if (skeleton_.mode == Mode::markup) {
            out += "[^<]*";
        } else {
            out += "[^";
            append_class_member(out, next);
            out += "\\r\\n]*";
        }
        append_literal(out, suffix, LiteralStyle::exact);
        return;
    }
    // The text next to the targets is their context: literal where every record has it.
    const std::string_view lead = sample_.substr(from, first->start - from);
    const std::string_view trail = sample_.substr((last - 1)->end, to - (last - 1)->end);
    if (records_agree([&](std::string_view other) { return other.starts_with(lead); })) {
        append_literal(out, lead, LiteralStyle::exact);
    } else {
        append_class_runs(out, lead);
    }
    for (auto t = first; t != last; ++t) {
        if (t != first) {
            append_literal(out, sample_.substr((t - 1)->end, t->start - (t - 1)->end),
                           LiteralStyle::exact);
        }
        const bool line_end = t + 1 == last && trail.empty() && k == m;
        out += target_fragment(*t, line_end, candidate.shaped);
    }
    if (records_agree([&](std::string_view other) { return other.ends_with(trail); })) {
        append_literal(out, trail, LiteralStyle::exact);
    } else {
        append_class_runs(out, trail);
    }
}

Text CandidateWriter::render(const Candidate& candidate) const {
    const Level level = candidate.level;
    Text out;
    if (level == Level::literal) {
        std::size_t written = 0;
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            append_literal(out, sample_.substr(written, targets_[i].start - written),
                           LiteralStyle::exact);
            const bool line_end = i + 1 == targets_.size() && targets_[i].end == sample_.size();
            out += target_fragment(targets_[i], line_end, candidate.shaped);
            written = targets_[i].end;
        }
        append_literal(out, sample_.substr(written), LiteralStyle::exact);
        return out;
    }
    const std::size_t m = skeleton_.tokens.size();
    for (std::size_t k = 0; k <= m; ++k) {
        render_slot(out, k, candidate);
        if (k == m) {
            break;
        }
        const Token& token = skeleton_.tokens[k];
        const std::string_view key = token.key(sample_);
        if (skeleton_.mode == Mode::text && is_line_break(key)) {
            out += "\\r?\\n";
            continue;
        }
        if (token.key_start > token.start) {
            out += key.front() == '>' || key.front() == '/' ? "\\s*" : "\\s+";
        }
        append_literal(out, key, LiteralStyle::exact);
    }
    return out;
}

}  // namespace xlt::generator
