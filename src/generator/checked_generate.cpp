#include "generator/checked_generate.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "generator/generate.h"
#include "generator/record_skeleton.h"
#include "match/regex_object.h"
#include "regex/regex_budget.h"
#include "text/codepage.h"

namespace xlt {
namespace {

using skeleton::Mode;
using skeleton::Span;

// Token comparisons the record search may make before it gives up (about a second's work).
constexpr std::size_t kRecordSearchSteps = 40'000'000;

// A tightened expression longer than this is not run: the engine would spend its time
// compiling what no one can use (the sample then is a whole page, not a record).
constexpr std::size_t kLongestCandidate = 64 * 1024;

// Every check runs the engine through here: the one place where a run's budget applies.
bool run_engine(match::RegexObject& regex, const Text& pattern, const Text& text,
                bool case_sensitive, bool multiline, bool global_search,
                const regex::RunBudget& budget) {
    return regex.create(pattern, text, case_sensitive, multiline, global_search, false, budget);
}

struct Target {
    std::size_t start;
    std::size_t end;
    std::size_t row;
};

// Where the rules put the markers: each row's text in turn, at every occurrence that no
// earlier marker has taken.
std::vector<Target> mark_targets(std::string_view sample, const std::vector<TargetEntry>& rows,
                                 std::vector<bool>& found) {
    std::map<std::size_t, std::size_t> taken;  // start -> end
    std::vector<Target> targets;
    found.assign(rows.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string_view needle = rows[r].text;
        if (needle.empty()) {
            continue;
        }
        for (std::size_t at = find_aligned(sample, needle); at != Text::npos;) {
            const std::size_t end = at + needle.size();
            auto next = taken.lower_bound(at);
            const bool free = (next == taken.end() || next->first >= end) &&
                              (next == taken.begin() || std::prev(next)->second <= at);
            if (free) {
                taken.emplace(at, end);
                targets.push_back({at, end, r});
                found[r] = true;
                at = find_aligned(sample, needle, end);
            } else {
                at = find_aligned(sample, needle, at + char_length(sample, at));
            }
        }
    }
    std::sort(targets.begin(), targets.end(),
              [](const Target& a, const Target& b) { return a.start < b.start; });
    return targets;
}

bool is_metachar(char c) {
    return std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos;
}

// `text` as a literal of the expression.
void append_literal(Text& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = char_length(text, pos);
        const char c = text[pos];
        if (length == 2) {
            out.append(text.substr(pos, 2));
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            if (is_metachar(c)) {
                out += '\\';
            }
            out += c;
        }
        pos += length;
    }
}

// One character (the first of `text`) inside a bracket expression.
void append_class_member(Text& out, std::string_view text) {
    const std::size_t length = char_length(text, 0);
    const char c = text[0];
    if (length == 1 && std::string_view("\\]^-").find(c) != std::string_view::npos) {
        out += '\\';
    }
    if (length == 1 && c == '\r') {
        out += "\\r";
    } else if (length == 1 && c == '\n') {
        out += "\\n";
    } else {
        out.append(text.substr(0, length));
    }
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
        const std::size_t length = char_length(text, pos);
        const CharClass kind = class_of(text, pos, length);
        if (kind == CharClass::other) {
            append_literal(out, text.substr(pos, length));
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

// The candidates, loosest first. After the rules' expression: the skeleton kept literally
// with every other slot as "anything but the next delimiter"; then the same with what all
// the source's records share kept literally (class and key names, fixed labels) and what
// varies generalised; last the sample literally with only the targets generalised.
enum class Level { structure, records, literal };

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

class Generation {
public:
    Generation(std::string_view sample, const std::vector<TargetEntry>& rows, bool submatch_mode,
               std::string_view source, const CheckOptions& options, const regex::RunBudget& budget)
        : sample_(sample),
          rows_(rows),
          submatch_(submatch_mode),
          source_(source),
          options_(options),
          budget_(budget) {}

    CheckedGeneration run();

private:
    struct Verdict {
        CheckOutcome a, b, c;
        std::size_t matched = 0;  // records with their one match
        std::size_t stray = 0;    // matches outside the records, or a second in one
        bool all() const { return a.passed && (!b.ran || b.passed) && (!c.ran || c.passed); }
        bool own_sample() const { return a.passed && (!b.ran || b.passed); }
    };

    Text render(Level level) const;
    void render_slot(Text& out, std::size_t k, Level level) const;
    Text target_fragment(const Target& target, bool last_in_line) const;
    std::pair<std::size_t, std::size_t> shared_ends(std::size_t k, std::string_view slot) const;
    Verdict check(const Text& expression);
    bool check_sample(match::RegexObject& regex, const Text& expression);
    std::vector<Span> locate(const match::RegexObject& regex, std::string_view text) const;

    std::size_t slot_start(std::size_t k) const { return k == 0 ? 0 : skeleton_.tokens[k - 1].end; }
    std::size_t slot_end(std::size_t k) const {
        return k == skeleton_.tokens.size() ? sample_.size() : skeleton_.tokens[k].start;
    }

    std::string_view sample_;
    const std::vector<TargetEntry>& rows_;
    bool submatch_;
    std::string_view source_;
    CheckOptions options_;
    const regex::RunBudget& budget_;  // of every check of this generation together

    bool shaped_ = false;  // "通常方式" targets as their own shape, while rendering
    std::vector<Target> targets_;
    skeleton::SampleSkeleton skeleton_;
    skeleton::RecordSearch search_;
    std::vector<std::size_t> occurrences_;  // of the sample in the source
    std::size_t other_records_ = 0;         // records that are not an occurrence of the sample
};

Text Generation::target_fragment(const Target& target, bool last_in_line) const {
    const TargetEntry& row = rows_[target.row];
    Text fragment = fragment_for_attribute(row.attribute);
    // A lazy "anything" with nothing after it would take nothing: it runs to the end of
    // the line (plain text) or of the text between tags.
    if (shaped_ && fragment == ".*?") {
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
std::pair<std::size_t, std::size_t> Generation::shared_ends(std::size_t k,
                                                            std::string_view slot) const {
    std::size_t prefix = slot.size();
    std::size_t suffix = slot.size();
    for (const skeleton::Record& record : search_.records) {
        const std::string_view other = skeleton::record_slot(source_, search_, record, k);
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
        const std::size_t next = pos + char_length(slot, pos);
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

void Generation::render_slot(Text& out, std::size_t k, Level level) const {
    const std::vector<skeleton::Token>& tokens = skeleton_.tokens;
    const std::size_t m = tokens.size();
    const std::size_t from = slot_start(k);
    const std::size_t to = slot_end(k);
    const std::string_view slot = sample_.substr(from, to - from);
    auto records_agree = [&](auto&& test) {
        if (level != Level::records || search_.records.empty()) {
            return level != Level::records;
        }
        for (const skeleton::Record& record : search_.records) {
            if (!test(skeleton::record_slot(source_, search_, record, k))) {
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
        if (slot.empty() || k == m) {
            return;  // nothing after the last token is needed to find the targets
        }
        if (level == Level::records &&
            records_agree([&](std::string_view other) { return other == slot; })) {
            append_literal(out, slot);
            return;
        }
        if (k == 0) {
            // The head decides where a match starts: it must start where the sample does.
            if (skeleton_.mode == Mode::markup) {
                append_literal(out, slot);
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
            append_literal(out, prefix);
            if (skeleton_.mode == Mode::text) {
                out += ".*?";
                append_literal(out, suffix);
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
        append_literal(out, suffix);
        return;
    }
    // The text next to the targets is their context: literal where every record has it.
    const std::string_view lead = sample_.substr(from, first->start - from);
    const std::string_view trail = sample_.substr((last - 1)->end, to - (last - 1)->end);
    if (records_agree([&](std::string_view other) { return other.starts_with(lead); })) {
        append_literal(out, lead);
    } else {
        append_class_runs(out, lead);
    }
    for (auto t = first; t != last; ++t) {
        if (t != first) {
            append_literal(out, sample_.substr((t - 1)->end, t->start - (t - 1)->end));
        }
        const bool line_end = t + 1 == last && trail.empty() && k == m;
        out += target_fragment(*t, line_end);
    }
    if (records_agree([&](std::string_view other) { return other.ends_with(trail); })) {
        append_literal(out, trail);
    } else {
        append_class_runs(out, trail);
    }
}

Text Generation::render(Level level) const {
    Text out;
    if (level == Level::literal) {
        std::size_t written = 0;
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            append_literal(out, sample_.substr(written, targets_[i].start - written));
            const bool line_end = i + 1 == targets_.size() && targets_[i].end == sample_.size();
            out += target_fragment(targets_[i], line_end);
            written = targets_[i].end;
        }
        append_literal(out, sample_.substr(written));
        return out;
    }
    const std::size_t m = skeleton_.tokens.size();
    for (std::size_t k = 0; k <= m; ++k) {
        render_slot(out, k, level);
        if (k == m) {
            break;
        }
        const skeleton::Token& token = skeleton_.tokens[k];
        const std::string_view key = token.key(sample_);
        if (skeleton_.mode == Mode::text && skeleton::is_line_break(key)) {
            out += "\\r?\\n";
            continue;
        }
        if (token.key_start > token.start) {
            out += key.front() == '>' || key.front() == '/' ? "\\s*" : "\\s+";
        }
        append_literal(out, key);
    }
    return out;
}

std::vector<Span> Generation::locate(const match::RegexObject& regex, std::string_view text) const {
    // With no anchors and no look-ahead, a match starts at the first place at or after the
    // end of the previous one where its text stands: had the pattern matched earlier, the
    // engine would have reported that place.
    std::vector<Span> spans;
    const std::int32_t count = regex.match_count();
    spans.reserve(static_cast<std::size_t>(count));
    std::size_t cursor = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        const Text found = regex.match_text(i);
        std::size_t at = find_aligned(text, found, cursor);
        if (at == Text::npos) {
            at = cursor;
        }
        spans.push_back({at, at + found.size()});
        cursor = at + found.size();
    }
    return spans;
}

bool Generation::check_sample(match::RegexObject& regex, const Text& expression) {
    if (!run_engine(regex, expression, Text(sample_), options_.case_sensitive, options_.multiline,
                    options_.global_search, budget_)) {
        return false;
    }
    if (targets_.empty()) {
        return regex.match_count() > 0;  // no targets: the expression finds its sample
    }
    if (!submatch_) {
        for (const Span& span : locate(regex, sample_)) {
            if (span.start <= targets_.front().start && span.end >= targets_.back().end) {
                return true;
            }
        }
        return false;
    }
    if (static_cast<std::size_t>(regex.sub_match_count()) != targets_.size()) {
        return false;
    }
    for (std::int32_t i = 1; i <= regex.match_count(); ++i) {
        bool all = true;
        for (std::size_t t = 0; t < targets_.size() && all; ++t) {
            all = regex.sub_match_text(i, static_cast<std::int32_t>(t + 1)) ==
                  sample_.substr(targets_[t].start, targets_[t].end - targets_[t].start);
        }
        if (all) {
            return true;
        }
    }
    return false;
}

Generation::Verdict Generation::check(const Text& expression) {
    Verdict verdict;
    match::RegexObject regex;
    verdict.a.ran = true;
    verdict.a.passed = check_sample(regex, expression);
    if (!verdict.a.passed || (occurrences_.empty() && other_records_ == 0)) {
        return verdict;
    }
    // One run over the whole source serves both source checks; it lists every match, as
    // the records are every record of the page.
    if (!run_engine(regex, expression, Text(source_), options_.case_sensitive, options_.multiline,
                    true, budget_)) {
        verdict.b.ran = !occurrences_.empty();
        verdict.c.ran = other_records_ > 0;
        return verdict;
    }
    const std::vector<Span> spans = locate(regex, source_);
    if (!occurrences_.empty()) {
        verdict.b.ran = true;
        verdict.b.passed = true;
        for (const std::size_t at : occurrences_) {
            auto match = std::partition_point(spans.begin(), spans.end(),
                                              [&](const Span& s) { return s.start < at; });
            bool ok = match != spans.end() && match->start == at;
            if (ok && !submatch_) {
                ok = targets_.empty() || (match->end >= at + targets_.back().end);
            } else if (ok) {
                const auto i = static_cast<std::int32_t>(match - spans.begin() + 1);
                for (std::size_t t = 0; t < targets_.size() && ok; ++t) {
                    ok = regex.sub_match_text(i, static_cast<std::int32_t>(t + 1)) ==
                         sample_.substr(targets_[t].start, targets_[t].end - targets_[t].start);
                }
            }
            if (!ok) {
                verdict.b.passed = false;
                break;
            }
        }
    }
    if (other_records_ > 0) {
        verdict.c.ran = true;
        std::size_t r = 0;
        std::vector<bool> taken(search_.records.size(), false);
        for (const Span& span : spans) {
            // Extents of neighbours may overlap (the blanks between them): the record is the
            // first whose core does not end before the match starts.
            while (r < search_.records.size() && search_.records[r].core_end <= span.start) {
                ++r;
            }
            const bool inside = r < search_.records.size() &&
                                search_.records[r].extent_start <= span.start &&
                                span.end <= search_.records[r].extent_end &&
                                span.start < search_.records[r].core_end &&
                                search_.records[r].core_start < std::max(span.end, span.start + 1);
            if (inside && !taken[r]) {
                taken[r] = true;
                ++verdict.matched;
            } else {
                ++verdict.stray;
            }
        }
        verdict.c.passed = verdict.stray == 0 && verdict.matched == search_.records.size();
    }
    return verdict;
}

// Whether the target's text is one its kind can match (an unknown kind matches nothing
// and is left to the rules' own treatment).
bool kind_fits(const TargetEntry& row) {
    const Text fragment = fragment_for_attribute(row.attribute);
    if (fragment.empty() || fragment == ".*?") {
        return true;
    }
    match::RegexObject regex;
    const regex::RunBudget budget(std::chrono::seconds(1));  // a kind's fragment over one target
    return run_engine(regex, "^(?:" + fragment + ")$", row.text, true, false, false, budget) &&
           regex.match_count() == 1;
}

CheckedGeneration Generation::run() {
    CheckedGeneration result;
    const Text rules = generate_expression(sample_, rows_, submatch_);
    result.expression = rules;

    std::vector<bool> found;
    targets_ = mark_targets(sample_, rows_, found);
    std::optional<Text> problem;
    for (std::size_t r = 0; r < rows_.size() && !problem; ++r) {
        if (!found[r]) {
            problem = codepage::utf8_to_gbk("待取文本「") + rows_[r].text +
                      codepage::utf8_to_gbk("」不在样本中");
        }
    }
    bool kinds_fit = true;
    for (std::size_t r = 0; r < rows_.size() && !problem; ++r) {
        if (!kind_fits(rows_[r])) {
            problem = codepage::utf8_to_gbk("待取文本「") + rows_[r].text +
                      codepage::utf8_to_gbk("」的文本属性与样本不符");
            kinds_fit = false;
        }
    }
    if (sample_.empty()) {
        result.status = problem ? *problem : codepage::utf8_to_gbk("生成成功");
        return result;
    }

    std::vector<Span> spans;
    for (const Target& t : targets_) {
        spans.push_back({t.start, t.end});
    }
    skeleton_ = skeleton::sample_skeleton(sample_, spans);
    for (std::size_t at = source_.empty() ? Text::npos : find_aligned(source_, sample_);
         at != Text::npos; at = find_aligned(source_, sample_, at + sample_.size())) {
        occurrences_.push_back(at);
    }
    search_ = skeleton::find_records(source_, skeleton_, sample_, kRecordSearchSteps,
                                     options_.case_sensitive, &budget_);
    result.records_skipped = !search_.complete;
    for (const skeleton::Record& record : search_.records) {
        const bool is_sample =
            std::binary_search(occurrences_.begin(), occurrences_.end(), record.core_start) ||
            std::find_if(occurrences_.begin(), occurrences_.end(), [&](std::size_t at) {
                return at <= record.core_start && record.core_end <= at + sample_.size();
            }) != occurrences_.end();
        if (!is_sample) {
            ++other_records_;
        }
    }
    if (other_records_ == 0) {
        search_.records.clear();
    }
    result.records_found = search_.records.size();
    if (result.records_skipped) {
        result.steps.push_back("records: search skipped, too much work for this source");
    }

    auto note = [&](const char* name, const Verdict& v) {
        std::string step = std::string(name) + ": ";
        if (v.all()) {
            step += "passed";
        } else {
            step += "failed";
            if (!v.a.passed) {
                step += " sample";
            }
            if (v.b.ran && !v.b.passed) {
                step += " source-place";
            }
            if (v.c.ran && !v.c.passed) {
                step += " records (" + std::to_string(v.matched) + " of " +
                        std::to_string(search_.records.size()) + " matched, " +
                        std::to_string(v.stray) + " stray)";
            }
        }
        result.steps.push_back(step);
    };
    auto finish = [&](const Text& expression, const Verdict& v, bool tightened) {
        result.expression = expression;
        result.tightened = tightened;
        result.sample = v.a;
        result.source_place = v.b;
        result.records = v.c;
        result.records_matched = v.matched;
        result.records_stray = v.stray;
    };

    const Verdict rules_verdict = check(rules);
    note("rules", rules_verdict);
    finish(rules, rules_verdict, false);
    // A target that is missing or that its kind cannot match fails every candidate alike:
    // the rules' expression stays, as it always did.
    if (!rules_verdict.all() && kinds_fit) {
        // Order: skeleton; when it fails only on the records, the records' shared text
        // kept literally; when it fails on the sample itself, or the records' candidate
        // fails too, the sample literally. The first that passes everything is the result;
        // failing that, of those that find the sample's own targets, the one that takes
        // the most records with the fewest strays (the earlier on a tie).
        std::optional<std::pair<Text, Verdict>> best;
        auto better = [&](const Verdict& v) {
            if (!v.own_sample()) {
                return false;
            }
            if (!best) {
                return true;
            }
            const Verdict& b = best->second;
            const auto score = [](const Verdict& x) {
                return static_cast<long long>(x.matched) - static_cast<long long>(x.stray);
            };
            return score(v) > score(b);
        };
        if (better(rules_verdict)) {
            best.emplace(rules, rules_verdict);
        }
        // Each candidate's failure names the next: one that misses the sample's own targets
        // is tried again with the "anything" targets as their own shape (then the sample
        // literally); the skeleton that misses the records keeps the records' shared text;
        // a later one that still takes look-alikes shapes its targets, and the records'
        // candidate that still fails gives way to the sample literally. Each candidate is
        // tried once.
        struct Candidate {
            Level level;
            bool shaped;
        };
        std::vector<Candidate> order = {{Level::structure, false}};
        auto queue = [&](Level level, bool shaped) {
            for (const Candidate& c : order) {
                if (c.level == level && c.shaped == shaped) {
                    return;
                }
            }
            order.push_back({level, shaped});
        };
        bool done = false;
        for (std::size_t i = 0; i < order.size() && !done && !budget_.cancel_requested(); ++i) {
            const Candidate step = order[i];
            shaped_ = step.shaped;
            const Text candidate = render(step.level);
            shaped_ = false;
            const std::string name =
                std::string(level_name(step.level)) + (step.shaped ? " with shaped targets" : "");
            if (candidate.size() > kLongestCandidate) {
                result.steps.push_back(name + ": not run, the expression is too long to check");
                queue(Level::literal, step.shaped);
                continue;
            }
            const Verdict v = check(candidate);
            note(name.c_str(), v);
            if (v.all()) {
                finish(candidate, v, true);
                done = true;
                break;
            }
            if (better(v)) {
                best.emplace(candidate, v);
            }
            if (!v.own_sample()) {
                if (!step.shaped) {
                    queue(step.level, true);
                } else {
                    queue(Level::literal, true);
                }
            } else if (step.level == Level::structure) {
                queue(Level::records, step.shaped);
            } else if (!step.shaped && v.stray > 0) {
                queue(step.level, true);  // a target's "anything" took a look-alike
            } else if (step.level == Level::records) {
                queue(Level::literal, step.shaped);
            }
        }
        if (!done && best) {
            finish(best->first, best->second, best->first != rules);
        }
    }

    // A check cut short by the deadline proves nothing: the expression stands unverified,
    // and the status must not call that a success.
    result.checks_timed_out = !(result.records.ran && result.records.passed) &&
                              budget_.stop_reason() == regex::RunError::timeout;
    if (problem) {
        result.status = *problem;
    } else if (result.checks_timed_out) {
        result.status = codepage::utf8_to_gbk("已生成，但检查超时：表达式未在源文本上验证完");
    } else if (result.records.ran && result.records.passed) {
        result.status = codepage::utf8_to_gbk("生成成功：源文本中找到 ") +
                        std::to_string(result.records_found) +
                        codepage::utf8_to_gbk(" 条同类记录，全部取到");
    } else if (result.records.ran) {
        // No candidate took every record and nothing else: say how far the result goes.
        result.status = codepage::utf8_to_gbk(result.tightened ? "生成成功（已按样本与源文本收紧）"
                                                               : "生成成功") +
                        codepage::utf8_to_gbk("：源文本中找到 ") +
                        std::to_string(result.records_found) +
                        codepage::utf8_to_gbk(" 条同类记录，取到 ") +
                        std::to_string(result.records_matched) + codepage::utf8_to_gbk(" 条");
        if (result.records_stray > 0) {
            result.status += codepage::utf8_to_gbk("，另有 ") +
                             std::to_string(result.records_stray) +
                             codepage::utf8_to_gbk(" 处匹配不是同类记录");
        }
    } else if (result.tightened) {
        result.status = codepage::utf8_to_gbk("生成成功（已按样本与源文本收紧）");
    } else {
        result.status = codepage::utf8_to_gbk("生成成功");
    }
    return result;
}

}  // namespace

CheckedGeneration generate_checked(std::string_view sample, const std::vector<TargetEntry>& rows,
                                   bool submatch_mode, std::string_view source,
                                   const CheckOptions& options) {
    const regex::RunBudget budget = regex::RunBudget::seconds(options.time_limit_seconds);
    return generate_checked(sample, rows, submatch_mode, source, options, budget);
}

CheckedGeneration generate_checked(std::string_view sample, const std::vector<TargetEntry>& rows,
                                   bool submatch_mode, std::string_view source,
                                   const CheckOptions& options, const regex::RunBudget& budget) {
    return Generation(sample, rows, submatch_mode, source, options, budget).run();
}

}  // namespace xlt
