// The skeleton of a text: its markup and punctuation, with the varying text between them
// blanked. Generation uses it twice: to cut the sample into fixed tokens and varying slots
// (the tightened expressions keep the tokens and generalise the slots), and to find the
// records of a source page, the regions that have the sample's skeleton.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace xlt::regex {
class RunBudget;
}

namespace xlt::generator {

// Markup when the text holds a tag; otherwise plain text, whose skeleton is its
// punctuation and line structure.
enum class Mode { markup, text };

Mode mode_of(std::string_view sample);

// Offsets are 32 bits: a page of 100 MB has some twenty million tokens, and texts of 4 GB
// and more are not searched (find_records).
struct Token {
    Token() = default;
    Token(std::size_t start_at, std::size_t end_at, std::size_t key_at)
        : start(static_cast<std::uint32_t>(start_at)),
          end(static_cast<std::uint32_t>(end_at)),
          key_start(static_cast<std::uint32_t>(key_at)) {}
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t key_start = 0;  // the compared part starts here (leading blanks are not compared)
    std::string_view key(std::string_view text) const {
        return text.substr(key_start, end - key_start);
    }
};

// Tokens in order. Markup: "<name" or "</name", an attribute's name up to and including its
// opening quote (or "="), a closing quote, ">" and "/>", each with the blanks before it;
// "<!...>" whole. Text: every ASCII punctuation character outside double-quoted strings, the
// quotes, every double-byte character that is not an ideograph, and every line break.
std::vector<Token> tokenise(std::string_view text, Mode mode);
// The same, stopping once `budget` is spent (looked at every megabyte or so); false then,
// with the tokens so far in `out`.
bool tokenise(std::string_view text, Mode mode, std::vector<Token>& out,
              const regex::RunBudget* budget);

// Whether a token of plain text is a line break.
bool is_line_break(std::string_view key);

// The elements that stand inside a line of text, lower case.
inline constexpr std::array<std::string_view, 31> kInlineElements = {
    "a",      "abbr",   "b",   "bdi", "big",  "br",   "cite", "code", "del",  "dfn",   "em",
    "font",   "i",      "img", "ins", "kbd",  "mark", "q",    "s",    "samp", "small", "span",
    "strike", "strong", "sub", "sup", "time", "tt",   "u",    "var",  "wbr"};

// Whether a markup token may stand inside a line of text: a tag of an inline element
// ("<span", "</em", ...), or an attribute, quote or ">" of one.
bool is_inline_token(std::string_view key);

// A span of the sample that is a target.
struct Span {
    std::size_t start;
    std::size_t end;
};

// The sample's skeleton: its tokens outside the targets, in order; in plain text up to the
// token that closes the last target, in markup to the record's end (its closing tags
// tell the records from other elements that begin alike). `wild_before[i]` says a
// target stands before token i in the same line (plain text) or covers tokens (markup), so
// that the record's text there may hold any tokens; the entry at tokens.size() is for a
// target after the last token.
struct SampleSkeleton {
    Mode mode;
    std::vector<Token> tokens;
    std::vector<bool> wild_before;
    std::vector<bool> slot_has_target;  // the same indexes: the slot before token i holds a target
    // The same indexes: after the last target a record may hold inline elements the
    // sample lacks (a badge, a note) before token i.
    std::vector<bool> inline_before;
    bool starts_with_slot;  // text before the first token
    bool ends_with_slot;    // text after the last token
};

// `targets` in order, not overlapping.
SampleSkeleton sample_skeleton(std::string_view sample, const std::vector<Span>& targets);

// One region of the source with the sample's skeleton. Its core runs from its first token
// (or the start of its line) to its last token (or the end of its line); its extent adds the
// varying text on either side, up to the neighbouring tokens. `token_at[i]` is the source
// token that stands for sample token i.
struct Record {
    std::size_t core_start;
    std::size_t core_end;
    std::size_t extent_start;
    std::size_t extent_end;
    std::vector<std::size_t> token_at;  // indexes into the source's tokens
};

struct RecordSearch {
    std::vector<Token> source_tokens;
    std::vector<Record> records;
    bool complete = true;  // false when the search gave up (too much work); records then empty
};

// The regions of `source` with the skeleton, left to right, not overlapping; tokens compare
// with or without case as the match runs. Gives up after `step_limit` token comparisons, or
// soon after `budget` (when given) is spent (deadline or cancel), the source's tokenising
// included.
RecordSearch find_records(std::string_view source, const SampleSkeleton& skeleton,
                          std::string_view sample, std::size_t step_limit, bool case_sensitive,
                          const regex::RunBudget* budget = nullptr);

// Elements of markup that have the sample's tags in the sample's order but are none of
// `search`'s records: their attributes differ (another order, one more or one fewer).
// A count for the status, so that it never says every record was taken while such
// elements stand beside the records. 0 for plain text or an incomplete search.
std::size_t count_near_records(std::string_view source, const RecordSearch& search,
                               const SampleSkeleton& skeleton, std::string_view sample);

// The text of the slot before sample token i (i == tokens.size(): after the last token) in
// a record: between its neighbouring tokens, the extent at either end.
std::string_view record_slot(std::string_view source, const RecordSearch& search,
                             const Record& record, std::size_t i);

}  // namespace xlt::generator
