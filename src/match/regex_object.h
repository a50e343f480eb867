// RegexObject: the program's own regular-expression class over the regex
// component. Its interface never fails loudly: indexes count from 1, and every failure
// (an invalid pattern, a run that went out of bounds, an index out of range) gives an
// empty text, 0, false or nullopt (replace, so that a failure differs from an empty
// result). Texts are GBK; matching runs over their UTF-16 form, so "." matches one
// Chinese character.
//
// The component chooses the engine (see regex/regexp.h). When it runs the pattern
// straight over the GBK source, the object keeps a copy of the source (or the source
// itself, when the caller gives it up) and the byte offsets of every match, and reading
// a match back is a copy of its bytes. Otherwise it
// keeps one UTF-16 copy of the source (inside the component's match collection) and
// the offsets of every match, and match_text and sub_match_text convert one match's
// text on each call. Either copy is also the source that replace works on: no second
// copy is kept (replace needs it only after a create that succeeded).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "regex/regexp.h"
#include "text/text.h"

namespace xlt::match {

class RegexObject {
public:
    RegexObject() = default;
    // A copy shares the matches (see below); moving copies too, so that an object
    // moved from still holds the matches its read-back pointers point into.
    RegexObject(const RegexObject&) = default;
    RegexObject& operator=(const RegexObject&) = default;

    // Runs `pattern_text` over `source` and keeps the matches. With `quote_substitution`
    // every "#引号" in the pattern stands for a double quote. The source is kept (for
    // replace) whether or not the pattern is valid. True when the run produced a match
    // collection, even an empty one. The run spends `budget`; when it is spent the run
    // fails (false) and error() says why.
    bool create(const Text& pattern_text, const Text& source, bool case_sensitive = false,
                bool multiline = true, bool global_search = true, bool quote_substitution = false,
                const regex::RunBudget& budget = regex::RunBudget());
    // The same with a source the caller gives up: the object keeps it instead of a copy
    // where it can (a page is then held once).
    bool create(const Text& pattern_text, Text&& source, bool case_sensitive = false,
                bool multiline = true, bool global_search = true, bool quote_substitution = false,
                const regex::RunBudget& budget = regex::RunBudget());

    // Whether the next creates may share a run over a large text with a second thread
    // (see regex::RegExp::set_second_thread); they may unless told otherwise.
    void set_second_thread(bool on) { second_thread_ = on; }

    // Why the last create returned false (none after a create that succeeded).
    regex::RunError error() const { return error_; }

    // The pattern after quote substitution; empty before the first create.
    Text current_pattern() const;

    // The kept source with the pattern's matches replaced ($1..$99, $&, $`, $', $$);
    // nullopt when the pattern is not valid or the run failed (spent `budget`, say),
    // and `why` (when given) then says which.
    std::optional<Text> replace(const Text& replacement,
                                const regex::RunBudget& budget = regex::RunBudget(),
                                regex::RunError* why = nullptr) const;

    std::int32_t match_count() const { return count_; }
    // Text of match `match_index` (from 1); empty when out of range.
    Text match_text(std::int32_t match_index) const {
        if (match_index < 1 || match_index > count_) {
            return {};
        }
        if (direct_) {
            return direct_slice(static_cast<std::size_t>(match_index - 1) * direct_stride_);
        }
        return general_match_text(match_index);
    }
    // Text of group `sub_index` (from 1) of match `match_index` (from 1); empty when
    // either is out of range or the group took no part in the match.
    Text sub_match_text(std::int32_t match_index, std::int32_t sub_index) const {
        if (match_index < 1 || match_index > count_ || sub_index < 1 || sub_index > groups_) {
            return {};
        }
        if (direct_) {
            return direct_slice(static_cast<std::size_t>(match_index - 1) * direct_stride_ +
                                2 * static_cast<std::size_t>(sub_index));
        }
        return general_sub_match_text(match_index, sub_index);
    }
    // match_text (`sub_index` 0) or sub_match_text appended to `out`, which keeps its
    // capacity: for read-backs of every match, without a string for each.
    void append_text(Text& out, std::int32_t match_index, std::int32_t sub_index = 0) const;
    // The number of capturing groups, read from the first match; 0 without a match.
    std::int32_t sub_match_count() const { return groups_; }

    // Where match `match_index` (from 1) lies in the source: its first character and
    // the one after it, counting characters (a Chinese character is one, so are CR and
    // LF). Nullopt when out of range.
    std::optional<std::pair<std::size_t, std::size_t>> match_place(std::int32_t match_index) const;

    // The places of every match and group at once, counted as match_place counts them:
    // match i (from 0) starts at [i * stride] and ends at [i * stride + 1], followed by
    // the start and end of each group (kNoPlace for a group that took no part), with
    // stride = 2 * (sub_match_count() + 1). One pass over the source, however many
    // matches there are.
    static constexpr std::uint32_t kNoPlace = 0xFFFFFFFF;
    std::vector<std::uint32_t> places() const;

    // Where match `match_index` (from 1), or its group `sub_index` (from 1; 0 for the
    // match itself), lies in the source, in bytes: for callers that check matches
    // against the text they ran over, without searching it again. Nullopt when out of
    // range or when the group took no part. When the general engine ran, the bytes are
    // counted from the start of the source on each call; byte_spans gives them all in
    // one pass.
    std::optional<regex::Span> byte_span(std::int32_t match_index,
                                         std::int32_t sub_index = 0) const;
    // Every match's and group's byte span, laid out as places() lays out places (a group
    // that took no part: offset kNoPlace, length 0).
    std::vector<regex::Span> byte_spans() const;

private:
    // Both create: `owned` is the source when the caller gives it up.
    bool create(const Text& pattern_text, std::string_view source, Text* owned, bool case_sensitive,
                bool multiline, bool global_search, bool quote_substitution,
                const regex::RunBudget& budget);

    // Copies share the component and the collection and own their source text.
    std::shared_ptr<regex::RegExp> component_;
    std::shared_ptr<const regex::RegExpMatches> matches_;
    std::shared_ptr<const regex::ByteMatches> direct_;  // instead of matches_
    // Read once after each create: every read-back checks its indexes against them.
    std::int32_t count_ = 0;
    regex::RunError error_ = regex::RunError::none;
    std::int32_t groups_ = 0;  // of the first match; 0 without a match
    bool second_thread_ = true;
    // Of direct_, when it is there: its copy of the source (null for an empty source)
    // and its offsets (each match's start and end, then each group's; kUnsetOffset for
    // a group that took no part), at hand so that reading a match back is a copy of its
    // bytes and nothing more. A page's read-back makes a call per match and group.
    static constexpr std::uint32_t kUnsetOffset = 0xFFFFFFFF;
    const char* direct_bytes_ = nullptr;
    const std::uint32_t* direct_offsets_ = nullptr;
    std::size_t direct_stride_ = 0;

    Text direct_slice(std::size_t at) const {
        const std::uint32_t start = direct_offsets_[at];
        if (start == kUnsetOffset) {
            return {};
        }
        return Text(direct_bytes_ + start, direct_offsets_[at + 1] - start);
    }
    // The same from the general engine's collection (indexes already checked).
    Text general_match_text(std::int32_t match_index) const;
    Text general_sub_match_text(std::int32_t match_index, std::int32_t sub_index) const;
};

// Every match of `pattern_text` in `source` replaced, in one run that keeps no matches:
// what a script that only replaces needs (create and then replace would run the pattern
// twice). The options, the result and `why` are as for create and replace.
std::optional<Text> replace_all(const Text& pattern_text, const Text& source,
                                const Text& replacement, bool case_sensitive, bool multiline,
                                bool global_search, bool quote_substitution,
                                const regex::RunBudget& budget, regex::RunError* why = nullptr);

// The same, with the result handed to `piece` in GBK, in order, in parts of some ten
// thousand bytes that end between characters, instead of built: for a caller that
// writes it out. The source is given up: it is freed once decoded. Nothing is handed
// over when the run fails (false, and `why` says why).
bool replace_all_pieces(const Text& pattern_text, Text&& source, const Text& replacement,
                        bool case_sensitive, bool multiline, bool global_search,
                        bool quote_substitution, const regex::RunBudget& budget,
                        const std::function<void(std::string_view)>& piece,
                        regex::RunError* why = nullptr);

}  // namespace xlt::match
