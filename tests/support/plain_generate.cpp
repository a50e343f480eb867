/*
 * Builds an expression from a sample string by tracking it as a list of segments, each either
 * still as it stood in the sample or already replaced. Each target row's text is turned into its
 * marker fragment in row order, so an earlier row claims overlapping text first. The sample text
 * between markers is then grouped into pieces and each piece is swapped for its generalised
 * fragment. Whatever is still untouched is written as literals, and `finish_expression` gets the
 * joined result.
 */
#include "support/plain_generate.h"

#include "generator/generalise.h"
#include "generator/generate_steps.h"
#include "generator/literal.h"

namespace xlt {
namespace {

struct Segment {
    bool untouched;  // still as it stood in the sample
    Text text;       // the sample's bytes, or what replaced them
    bool marker;     // a target's replacement
};

// Every occurrence of `needle` inside the untouched segments, found with a character-
// aligned scan from each segment's start, becomes a segment holding `replacement`.
std::vector<Segment> replace_in_untouched(const std::vector<Segment>& segments,
                                          std::string_view needle, const Text& replacement,
                                          bool marker) {
    // An empty needle is skipped, leaving the segments as they are.
    if (needle.empty()) {
        return segments;
    }
    std::vector<Segment> out;
    for (const Segment& segment : segments) {
        if (!segment.untouched) {
            out.push_back(segment);
            continue;
        }
        std::size_t from = 0;
        for (std::size_t at; (at = text::find_aligned(segment.text, needle, from)) != Text::npos;) {
            if (at > from) {
                out.push_back({true, segment.text.substr(from, at - from), false});
            }
            out.push_back({false, replacement, marker});
            // The scan resumes after the match, so matches never overlap.
            from = at + needle.size();
        }
        if (from < segment.text.size()) {
            out.push_back({true, segment.text.substr(from), false});
        }
    }
    return out;
}

}  // namespace

Text generate_expression_plain(std::string_view sample,
                               const std::vector<generator::TargetEntry>& rows,
                               bool submatch_mode) {
    std::vector<Segment> segments;
    if (!sample.empty()) {
        segments.push_back({true, Text(sample), false});
    }
    for (const generator::TargetEntry& row : rows) {
        segments = replace_in_untouched(segments, row.text,
                                        generator::marker_fragment(row, submatch_mode), true);
    }

    // The sample text between consecutive markers is joined into pieces; a marker at the start, or
    // two adjacent ones, yields an empty piece, which the empty-needle case then skips.
    std::vector<Text> pieces;
    Text current;
    for (const Segment& segment : segments) {
        if (segment.marker) {
            pieces.push_back(current);
            current.clear();
        } else {
            current += segment.text;
        }
    }
    if (!current.empty()) {
        pieces.push_back(current);
    }

    // The same counter goes to every `generalise_piece` call, in piece order.
    int blank_count = 0;
    for (const Text& piece : pieces) {
        const Text fragment = generator::generalise_piece(piece, blank_count);
        // Each piece's text is replaced wherever it still appears untouched, not only at the place
        // it came from.
        segments = replace_in_untouched(segments, piece, fragment, false);
    }

    Text expression;
    // Replaced segments are copied as they are; only the untouched sample text goes through
    // literal escaping.
    for (const Segment& segment : segments) {
        if (!segment.untouched) {
            expression += segment.text;
            continue;
        }
        generator::append_literal(expression, segment.text, generator::LiteralStyle::rules);
    }
    return generator::finish_expression(std::move(expression));
}

}  // namespace xlt
