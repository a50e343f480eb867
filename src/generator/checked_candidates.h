// The candidates of a checked generation: the expressions tried when the rules' own one
// fails its checks, each built from the sample's skeleton and, where it has some, from the
// source's records, from the loosest to the sample written literally.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/record_skeleton.h"
#include "generator/target_list.h"
#include "text/text.h"

namespace xlt::generator {

// A target of the sample: where the rules put a marker for row `row`.
struct Target {
    std::size_t start;
    std::size_t end;
    std::size_t row;
};

// The candidates, loosest first. After the rules' expression: the skeleton kept literally
// with every other slot as "anything but the next delimiter"; then the same with what all
// the source's records share kept literally (class and key names, fixed labels) and what
// varies generalised; last the sample literally with only the targets generalised.
enum class Level { structure, records, literal };

// One candidate: a level, with the "通常方式" targets as "anything" or as their own shape
// (runs of the classes their characters belong to).
struct Candidate {
    Level level;
    bool shaped;
};

// The fragment a checked generation gives a row: its kind's, but for a date the kind's
// own form ("2024-03-04") does not take: pages write dates as 2024-3-4, 2024/3/4,
// 2024年3月4日 or 2024.03.04, and such a row takes any of those.
Text checked_fragment(const TargetEntry& row);

// How the steps of a generation name the candidate (ASCII).
std::string candidate_name(const Candidate& candidate);

// Writes the candidates of one sample. Holds references to everything it is given.
class CandidateWriter {
public:
    CandidateWriter(std::string_view sample, const std::vector<TargetEntry>& rows,
                    bool submatch_mode, std::string_view source, const std::vector<Target>& targets,
                    const SampleSkeleton& skeleton, const RecordSearch& search)
        : sample_(sample),
          rows_(rows),
          submatch_(submatch_mode),
          source_(source),
          targets_(targets),
          skeleton_(skeleton),
          search_(search) {}

    Text render(const Candidate& candidate) const;

private:
    void render_slot(Text& out, std::size_t k, const Candidate& candidate) const;
    Text target_fragment(const Target& target, bool last_in_line, bool shaped) const;
    std::pair<std::size_t, std::size_t> shared_ends(std::size_t k, std::string_view slot) const;

    std::size_t slot_start(std::size_t k) const { return k == 0 ? 0 : skeleton_.tokens[k - 1].end; }
    std::size_t slot_end(std::size_t k) const {
        return k == skeleton_.tokens.size() ? sample_.size() : skeleton_.tokens[k].start;
    }

    std::string_view sample_;
    const std::vector<TargetEntry>& rows_;
    bool submatch_;
    std::string_view source_;
    const std::vector<Target>& targets_;
    const SampleSkeleton& skeleton_;
    const RecordSearch& search_;
};

}  // namespace xlt::generator
