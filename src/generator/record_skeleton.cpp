#include "generator/record_skeleton.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "regex/regex_budget.h"

namespace xlt::generator {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_name_char(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
}

bool is_tag_start(std::string_view text, std::size_t pos) {
    if (text[pos] != '<' || pos + 1 >= text.size()) {
        return false;
    }
    const char next = text[pos + 1];
    return is_ascii_letter(next) || next == '!' ||
           (next == '/' && pos + 2 < text.size() && is_ascii_letter(text[pos + 2]));
}

// Double-byte characters of the symbol rows (lead bytes A1 to A9): full-width punctuation,
// brackets and signs. The full-width space among them is a blank, not a token.
bool is_wide_punctuation(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const auto second = static_cast<unsigned char>(text[pos + 1]);
    return lead >= 0xA1 && lead <= 0xA9 && !(lead == 0xA1 && second == 0xA1);
}

bool is_ascii_punctuation(char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60 && c != '_') || (c >= 0x7B && c <= 0x7E);
}

// Whether the budget allows going on past `pos`; reads the clock once a megabyte.
class BudgetCheck {
public:
    explicit BudgetCheck(const regex::RunBudget* budget) : budget_(budget) {}
    bool spent_at(std::size_t pos) {
        if (budget_ == nullptr || pos < next_) {
            return false;
        }
        next_ = pos + (std::size_t{1} << 20);
        return budget_->spent();
    }

private:
    const regex::RunBudget* budget_;
    std::size_t next_ = 0;
};

bool tokenise_markup(std::string_view text, std::vector<Token>& out,
                     const regex::RunBudget* budget) {
    const std::size_t n = text.size();
    std::size_t pos = 0;
    BudgetCheck check(budget);
    while (pos < n) {
        if (check.spent_at(pos)) {
            return false;
        }
        if (!is_tag_start(text, pos)) {
            // On to the next "<". It starts a character unless the byte before it is 0x80
            // or above (a lead byte takes any byte with it); then walk there.
            const std::size_t next = text.find('<', pos + 1);
            if (next == std::string_view::npos) {
                return true;
            }
            if (static_cast<unsigned char>(text[next - 1]) < 0x80) {
                pos = next;
            } else {
                pos += text::char_length(text, pos);
                while (pos < next) {
                    pos += text::char_length(text, pos);
                }
            }
            continue;
        }
        if (text[pos + 1] == '!') {
            const std::size_t close = text.find('>', pos);
            if (close == std::string_view::npos) {
                return true;
            }
            out.push_back({pos, close + 1, pos});
            pos = close + 1;
            continue;
        }
        std::size_t name_end = pos + (text[pos + 1] == '/' ? 2 : 1);
        while (name_end < n && is_name_char(text[name_end])) {
            ++name_end;
        }
        out.push_back({pos, name_end, pos});
        pos = name_end;
        while (pos < n) {
            const std::size_t blank = pos;
            while (pos < n && is_space(text[pos])) {
                ++pos;
            }
            if (pos >= n || text[pos] == '<') {
                break;
            }
            if (text[pos] == '>') {
                out.push_back({blank, pos + 1, pos});
                ++pos;
                break;
            }
            if (text[pos] == '/' && pos + 1 < n && text[pos + 1] == '>') {
                out.push_back({blank, pos + 2, pos});
                pos += 2;
                break;
            }
            const std::size_t name = pos;
            while (pos < n && !is_space(text[pos]) && text[pos] != '=' && text[pos] != '>' &&
                   text[pos] != '<' && text[pos] != '/') {
                pos += text::char_length(text, pos);
            }
            if (pos == name) {
                ++pos;  // a stray "/" inside the tag
                continue;
            }
            std::size_t after = pos;
            while (after < n && is_space(text[after])) {
                ++after;
            }
            if (after >= n || text[after] != '=') {
                out.push_back({blank, pos, name});
                continue;
            }
            ++after;
            while (after < n && is_space(text[after])) {
                ++after;
            }
            if (after < n && (text[after] == '"' || text[after] == '\'')) {
                const char quote = text[after];
                out.push_back({blank, after + 1, name});
                const std::size_t close = text.find(quote, after + 1);
                if (close == std::string_view::npos) {
                    return true;
                }
                out.push_back({close, close + 1, close});
                pos = close + 1;
                continue;
            }
            out.push_back({blank, after, name});
            pos = after;
            while (pos < n && !is_space(text[pos]) && text[pos] != '>') {
                pos += text::char_length(text, pos);
            }
        }
    }
    return true;
}

// A double-quoted string is a value as a whole, like a word or a number (JSON's null stands
// where a string stood in another record): it yields no tokens. A quote with no closing
// one on its line is punctuation.
bool tokenise_text(std::string_view text, std::vector<Token>& out, const regex::RunBudget* budget) {
    const std::size_t n = text.size();
    BudgetCheck check(budget);
    for (std::size_t pos = 0; pos < n;) {
        if (check.spent_at(pos)) {
            return false;
        }
        const std::size_t length = text::char_length(text, pos);
        const char c = text[pos];
        if (c == '"') {
            std::size_t q = pos + 1;
            while (q < n && text[q] != '"' && text[q] != '\r' && text[q] != '\n') {
                q += text[q] == '\\' && q + 1 < n ? 1 + text::char_length(text, q + 1)
                                                  : text::char_length(text, q);
            }
            if (q < n && text[q] == '"') {
                pos = q + 1;
                continue;
            }
        }
        if (c == '\r' && pos + 1 < n && text[pos + 1] == '\n') {
            out.push_back({pos, pos + 2, pos});
            pos += 2;
            continue;
        }
        if (c == '\r' || c == '\n' ||
            (length == 1 ? is_ascii_punctuation(c) : is_wide_punctuation(text, pos))) {
            out.push_back({pos, pos + length, pos});
        }
        pos += length;
    }
    return true;
}

}  // namespace

Mode mode_of(std::string_view sample) {
    for (std::size_t pos = sample.find('<'); pos != std::string_view::npos;
         pos = sample.find('<', pos + 1)) {
        if (is_tag_start(sample, pos) && sample.find('>', pos) != std::string_view::npos) {
            return Mode::markup;
        }
    }
    return Mode::text;
}

bool tokenise(std::string_view text, Mode mode, std::vector<Token>& out,
              const regex::RunBudget* budget) {
    return mode == Mode::markup ? tokenise_markup(text, out, budget)
                                : tokenise_text(text, out, budget);
}

std::vector<Token> tokenise(std::string_view text, Mode mode) {
    std::vector<Token> out;
    tokenise(text, mode, out, nullptr);
    return out;
}

bool is_line_break(std::string_view key) {
    return key == "\r\n" || key == "\n" || key == "\r";
}

SampleSkeleton sample_skeleton(std::string_view sample, const std::vector<Span>& targets) {
    SampleSkeleton skeleton;
    skeleton.mode = mode_of(sample);
    std::vector<Token> all = tokenise(sample, skeleton.mode);
    std::vector<bool> covers_token(targets.size(), false);
    // The targets are in order and apart: a token can only meet the first that ends
    // after its start.
    for (const Token& token : all) {
        const auto t = static_cast<std::size_t>(
            std::partition_point(targets.begin(), targets.end(),
                                 [&](const Span& span) { return span.end <= token.start; }) -
            targets.begin());
        if (t < targets.size() && targets[t].start < token.end) {
            covers_token[t] = true;
        } else {
            skeleton.tokens.push_back(token);
        }
    }
    const std::size_t m = skeleton.tokens.size();
    skeleton.wild_before.assign(m + 1, false);
    skeleton.slot_has_target.assign(m + 1, false);
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const auto slot = static_cast<std::size_t>(
            std::partition_point(
                skeleton.tokens.begin(), skeleton.tokens.end(),
                [&](const Token& token) { return token.start < targets[t].start; }) -
            skeleton.tokens.begin());
        skeleton.slot_has_target[slot] = true;
        if (skeleton.mode == Mode::text || covers_token[t]) {
            skeleton.wild_before[slot] = true;
        }
    }
    skeleton.starts_with_slot = m == 0 || skeleton.tokens.front().start > 0;
    skeleton.ends_with_slot = m == 0 || skeleton.tokens.back().end < sample.size();
    skeleton.inline_before.assign(m + 1, false);
    const auto last =
        std::find(skeleton.slot_has_target.rbegin(), skeleton.slot_has_target.rend(), true);
    if (last != skeleton.slot_has_target.rend()) {
        const auto closing = static_cast<std::size_t>(skeleton.slot_has_target.rend() - last - 1);
        if (closing < m && skeleton.mode == Mode::text) {
            // A line ends with the token that closes its last target: what follows (a
            // note, a count) differs from record to record and finds no target.
            skeleton.tokens.resize(closing + 1);
            skeleton.wild_before.resize(closing + 2);
            skeleton.slot_has_target.resize(closing + 2);
            skeleton.inline_before.resize(closing + 2);
            skeleton.ends_with_slot = false;
        } else {
            // An element ends with its closing tags; before them a record may hold a
            // badge or a note the sample lacks.
            for (std::size_t i = closing + 1; i < m; ++i) {
                skeleton.inline_before[i] = true;
            }
        }
    }
    return skeleton;
}

namespace {

// Drops the records whose value in a quoted slot differs from the sample's, where more than
// two thirds of the records share the sample's value: a class name or a key that tells the
// sample's kind of record from look-alikes (a page's other links), not a value that varies
// from record to record.
void keep_sample_kind(std::string_view source, std::string_view sample,
                      const SampleSkeleton& skeleton, RecordSearch& search) {
    const std::vector<Token>& st = skeleton.tokens;
    for (std::size_t k = 1; k < st.size(); ++k) {
        if (skeleton.slot_has_target[k] || search.records.size() < 3) {
            continue;
        }
        const std::string_view close = st[k].key(sample);
        const std::string_view open = st[k - 1].key(sample);
        const bool quoted =
            (close == "\"" || close == "'") && !open.empty() && open.back() == close.front();
        if (!quoted) {
            continue;
        }
        const std::string_view value = sample.substr(st[k - 1].end, st[k].start - st[k - 1].end);
        std::size_t same = 0;
        for (const Record& record : search.records) {
            if (record_slot(source, search, record, k) == value) {
                ++same;
            }
        }
        const std::size_t total = search.records.size();
        if (same >= 2 && same < total && same * 3 > total * 2) {
            std::erase_if(search.records, [&](const Record& record) {
                return record_slot(source, search, record, k) != value;
            });
        }
    }
}

// Keys compare as the match runs: without case-sensitivity "<LI" is "<li". Only keys of
// single-byte characters fold, so that no second byte of a double-byte one does.
namespace {

// The element's name in a tag's token ("span" in "<span" and "</span"); empty for others.
std::string_view tag_name(std::string_view key) {
    const std::size_t lt = key.find('<');
    if (lt == std::string_view::npos) {
        return {};
    }
    std::string_view name = key.substr(lt + 1);
    if (!name.empty() && name.front() == '/') {
        name.remove_prefix(1);
    }
    return name;
}

}  // namespace

bool is_inline_token(std::string_view key) {
    if (key.find('<') == std::string_view::npos) {
        return true;  // an attribute, a quote or the end of a tag
    }
    const std::string_view name = tag_name(key);
    for (const std::string_view inline_name : kInlineElements) {
        if (name.size() == inline_name.size() &&
            std::equal(name.begin(), name.end(), inline_name.begin(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) == y;
            })) {
            return true;
        }
    }
    return false;
}

bool same_key(std::string_view a, std::string_view b, bool case_sensitive) {
    if (a.size() != b.size()) {
        return false;
    }
    if (case_sensitive || a == b) {
        return a == b;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80 || std::tolower(x) != std::tolower(y)) {
            return false;
        }
    }
    return true;
}

// One pass of the search with the given skeleton. A slot that may hold tokens takes the
// nearest place where the next token fits, and a later one when the rest does not fit.
void search_pass(std::string_view source, const SampleSkeleton& skeleton, std::string_view sample,
                 std::size_t step_limit, bool case_sensitive, const regex::RunBudget* budget,
                 RecordSearch& search) {
    const std::vector<Token>& st = skeleton.tokens;
    const std::size_t m = st.size();
    const std::vector<Token>& src = search.source_tokens;
    const std::size_t n = src.size();
    const bool text = skeleton.mode == Mode::text;
    auto key = [&](std::size_t i) { return src[i].key(source); };
    std::vector<std::string_view> keys;
    for (const Token& token : st) {
        keys.push_back(token.key(sample));
    }
    std::size_t steps = 0;
    // One more step; false once the limit is passed or the run was cancelled (looked at
    // every so many steps, as it reads an atomic).
    auto step = [&] {
        if (++steps > step_limit) {
            return false;
        }
        if (budget != nullptr && steps % 65536 == 0 && budget->spent()) {
            steps = step_limit + 1;
            return false;
        }
        return true;
    };
    auto give_up = [&] {
        search.records.clear();
        search.complete = false;
    };
    // The next place at or after `from` where sample token j fits, passing only tokens
    // that `passes` lets by.
    auto fit_past = [&](std::size_t j, std::size_t from,
                        const auto& passes) -> std::optional<std::size_t> {
        for (std::size_t q = from; q < n; ++q) {
            if (!step()) {
                return std::nullopt;
            }
            if (same_key(key(q), keys[j], case_sensitive)) {
                return q;
            }
            if (!passes(key(q))) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    };
    // Within the line.
    auto next_fit = [&](std::size_t j, std::size_t from) {
        return fit_past(j, from, [&](std::string_view k) { return !(text && is_line_break(k)); });
    };
    // The names of the sample's own elements ("a" for "<a" and "</a"). An element the
    // sample has, more often in a record, makes another kind of record (a list entry
    // with three links where the sample has two).
    std::vector<std::string_view> own_names;
    for (const std::string_view k : keys) {
        const std::string_view name = tag_name(k);
        if (!name.empty() &&
            std::find(own_names.begin(), own_names.end(), name) == own_names.end()) {
            own_names.push_back(name);
        }
    }
    // After the last target: past inline elements the sample lacks.
    auto next_inline_fit = [&](std::size_t j, std::size_t from) {
        return fit_past(j, from, [&](std::string_view k) {
            const std::string_view name = tag_name(k);
            return is_inline_token(k) &&
                   std::none_of(own_names.begin(), own_names.end(),
                                [&](std::string_view own) { return same_key(own, name, false); });
        });
    };
    std::vector<std::size_t> at(m);
    std::vector<std::size_t> choices;  // sample tokens whose place may move on
    search.records.clear();
    for (std::size_t i = 0; i < n;) {
        if (!step()) {
            return give_up();
        }
        if (!same_key(key(i), keys[0], case_sensitive) ||
            (text && skeleton.starts_with_slot && i > 0 && !is_line_break(key(i - 1)))) {
            ++i;
            continue;
        }
        at[0] = i;
        choices.clear();
        std::size_t j = 1;
        std::size_t p = i + 1;
        bool ok = true;
        while (j < m) {
            std::optional<std::size_t> q;
            if (!skeleton.wild_before[j]) {
                if (p < n && same_key(key(p), keys[j], case_sensitive)) {
                    q = p;
                } else if (skeleton.inline_before[j]) {
                    q = next_inline_fit(j, p);
                }
            } else if ((q = next_fit(j, p))) {
                choices.push_back(j);
            }
            if (q) {
                at[j] = *q;
                p = *q + 1;
                ++j;
                continue;
            }
            // Move the latest movable token on to its next place, if any.
            bool moved = false;
            while (!choices.empty() && !moved) {
                const std::size_t back = choices.back();
                const std::size_t was = at[back];
                if (text && is_line_break(key(was))) {
                    choices.pop_back();
                    continue;
                }
                if (const auto later = next_fit(back, was + 1)) {
                    at[back] = *later;
                    p = *later + 1;
                    j = back + 1;
                    moved = true;
                } else {
                    choices.pop_back();
                }
            }
            if (steps > step_limit) {
                return give_up();
            }
            if (!moved) {
                ok = false;
                break;
            }
        }
        // A target after the last token runs to the end of its line.
        if (ok && text && skeleton.wild_before[m]) {
            while (p < n && !is_line_break(key(p))) {
                ++p;
            }
        }
        if (ok && text && skeleton.ends_with_slot && p < n && !is_line_break(key(p))) {
            ok = false;
        }
        if (!ok) {
            ++i;
            continue;
        }
        Record record;
        record.extent_start = i > 0 ? src[i - 1].end : 0;
        record.extent_end = p < n ? src[p].start : source.size();
        record.core_start = text && skeleton.starts_with_slot ? record.extent_start : src[i].start;
        record.core_end = text && skeleton.ends_with_slot ? record.extent_end : src[p - 1].end;
        record.token_at = at;
        search.records.push_back(std::move(record));
        i = p;
    }
}

}  // namespace

namespace {

// Plain text: a slot whose words differ from record to record is free text, which in other
// records may hold punctuation too; the search runs again with such slots free.
void free_varying_slots(std::string_view source, std::string_view sample,
                        const SampleSkeleton& skeleton, std::size_t step_limit, bool case_sensitive,
                        const regex::RunBudget* budget, RecordSearch& search) {
    SampleSkeleton loose = skeleton;
    bool changed = false;
    for (std::size_t k = 1; k < skeleton.tokens.size(); ++k) {
        if (loose.wild_before[k]) {
            continue;
        }
        const std::string_view first = record_slot(source, search, search.records.front(), k);
        for (const Record& record : search.records) {
            if (record_slot(source, search, record, k) != first) {
                loose.wild_before[k] = true;
                changed = true;
                break;
            }
        }
    }
    if (changed) {
        search_pass(source, loose, sample, step_limit, case_sensitive, budget, search);
        keep_sample_kind(source, sample, skeleton, search);
    }
}

}  // namespace

RecordSearch find_records(std::string_view source, const SampleSkeleton& skeleton,
                          std::string_view sample, std::size_t step_limit, bool case_sensitive,
                          const regex::RunBudget* budget) {
    RecordSearch search;
    if (skeleton.tokens.empty() || source.empty()) {
        return search;
    }
    if (source.size() >= std::numeric_limits<std::uint32_t>::max() ||
        !tokenise(source, skeleton.mode, search.source_tokens, budget)) {
        search.source_tokens.clear();
        search.complete = false;
        return search;
    }
    search_pass(source, skeleton, sample, step_limit, case_sensitive, budget, search);
    keep_sample_kind(source, sample, skeleton, search);
    if (skeleton.mode == Mode::text && search.records.size() >= 2) {
        free_varying_slots(source, sample, skeleton, step_limit, case_sensitive, budget, search);
    }
    // What follows a record's last token, up to the next record, is its own: a record ends
    // with the token that closes its last target, and its rest may differ.
    for (std::size_t r = 0; r < search.records.size(); ++r) {
        search.records[r].extent_end =
            r + 1 < search.records.size() ? search.records[r + 1].core_start : source.size();
    }
    return search;
}

std::size_t count_near_records(std::string_view source, const RecordSearch& search,
                               const SampleSkeleton& skeleton, std::string_view sample) {
    if (skeleton.mode != Mode::markup || !search.complete || search.source_tokens.empty()) {
        return 0;
    }
    // A tag or an attribute's name: what makes an element's shape ("<li", "</a",
    // " href=\""); its values and text do not.
    auto shapes = [](std::string_view key) {
        return !tag_name(key).empty() || (!key.empty() && key.find('=') != std::string_view::npos);
    };
    std::vector<std::string_view> tags;   // the sample's tag tokens, "<li", "</a", ...
    std::vector<std::string_view> shape;  // its tags and attribute names
    for (const Token& token : skeleton.tokens) {
        if (!tag_name(token.key(sample)).empty()) {
            tags.push_back(token.key(sample));
        }
        if (shapes(token.key(sample))) {
            shape.push_back(token.key(sample));
        }
    }
    if (tags.size() < 2) {
        return 0;
    }
    const std::vector<Token>& src = search.source_tokens;
    std::vector<std::size_t> source_tags;  // indexes of the source's tag tokens
    for (std::size_t i = 0; i < src.size(); ++i) {
        if (!tag_name(src[i].key(source)).empty()) {
            source_tags.push_back(i);
        }
    }
    std::size_t near = 0;
    std::size_t record = 0;  // the first record not wholly before the place looked at
    for (std::size_t t = 0; t + tags.size() <= source_tags.size();) {
        bool same = true;
        for (std::size_t k = 0; k < tags.size() && same; ++k) {
            same = same_key(src[source_tags[t + k]].key(source), tags[k], false);
        }
        if (!same) {
            ++t;
            continue;
        }
        const std::size_t start = src[source_tags[t]].start;
        const std::size_t end = src[source_tags[t + tags.size() - 1]].end;
        while (record < search.records.size() && search.records[record].core_end <= start) {
            ++record;
        }
        const bool is_record =
            record < search.records.size() && search.records[record].core_start < end;
        // The sample's very shape with other values is another kind of element that the
        // records' values tell apart (a class of its own), not a record missed.
        std::size_t k = 0;
        bool same_shape = true;
        for (std::size_t i = source_tags[t]; i <= source_tags[t + tags.size() - 1] && same_shape;
             ++i) {
            if (shapes(src[i].key(source))) {
                same_shape = k < shape.size() && same_key(src[i].key(source), shape[k], false);
                ++k;
            }
        }
        same_shape = same_shape && k == shape.size();
        near += is_record || same_shape ? 0 : 1;
        t += tags.size();
    }
    return near;
}

std::string_view record_slot(std::string_view source, const RecordSearch& search,
                             const Record& record, std::size_t i) {
    const std::size_t from =
        i == 0 ? record.extent_start : search.source_tokens[record.token_at[i - 1]].end;
    const std::size_t to = i == record.token_at.size()
                               ? record.extent_end
                               : search.source_tokens[record.token_at[i]].start;
    return source.substr(from, to - from);
}

}  // namespace xlt::generator
