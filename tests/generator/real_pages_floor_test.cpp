// Extraction from real pages written by others (tests/fixtures/real_pages), one record of
// a set as the sample and every record wanted: floors a little under what the checked
// generation reached when they were set. They are to be raised as the generation gets
// better; a change that takes a figure below its floor made real pages worse.
// bench/bench_records prints the same figures with every set that fails.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/real_pages.h"

namespace xlt::real_pages {
namespace {

// The generation's checks and the extraction each get this long per set, which keeps the
// measurement short. The figures leave out the sets whose generation ran out of it, so
// that a slower machine (or a sanitizer build) drops sets rather than lowers figures.
constexpr double kSeconds = 2.0;

struct Floor {
    Kind kind;
    std::size_t sets;  // another number: the labels changed, measure the floors again
    double exact, recall, precision;
    double exact_but_alike;  // with matches of the same element elsewhere forgiven
};

const Corpus& corpus() {
    static const Corpus c = load(XLT_FIXTURES "/real_pages");
    return c;
}

void PrintTo(const Floor& floor, std::ostream* out) {
    *out << kind_name(floor.kind);
}

std::string floor_name(const testing::TestParamInfo<Floor>& info) {
    static const char* const names[] = {"OneLine", "MultiLine", "Minified", "Gbk", "ChineseText"};
    return names[static_cast<std::size_t>(info.param.kind)];
}

class RealPagesFloor : public testing::TestWithParam<Floor> {};

TEST_P(RealPagesFloor, ExtractionStaysAtOrAboveItsFloorToBeRaised) {
    const Floor& floor = GetParam();
    ASSERT_TRUE(corpus().error.empty()) << corpus().error;
    const Measurement m = measure(corpus(), kSeconds, floor.kind);
    Figures got;
    std::size_t timed_out = 0, listed = 0;
    std::string failing;
    for (const SetOutcome& o : m.outcomes) {
        if (o.timed_out) {
            ++timed_out;
            continue;
        }
        got.add(o.extraction);
        if (!o.extraction.exact && ++listed <= 30) {
            const RecordSet& set = corpus().sets[o.set];
            failing += "  " + set.page + " | " + set.what + ": " +
                       std::to_string(o.extraction.correct) + " of " +
                       std::to_string(o.extraction.truth) + ", " +
                       std::to_string(o.extraction.extracted) + " taken\n";
        }
    }
    const std::string figures = std::string(kind_name(floor.kind)) + ": exact " +
                                std::to_string(got.exact_share()) + ", recall " +
                                std::to_string(got.mean_recall()) + ", precision " +
                                std::to_string(got.mean_precision()) + ", exact but alike " +
                                std::to_string(static_cast<double>(got.exact_but_alike) /
                                               static_cast<double>(got.sets ? got.sets : 1)) +
                                "\nnot exact (at most 30):\n" + failing;
    EXPECT_EQ(m.outcomes.size(), floor.sets) << figures;
    // A few sets always run out of time; the rest are measured.
    EXPECT_GE(got.sets, floor.sets * 9 / 10) << timed_out << " ran out of time\n" << figures;
    EXPECT_GE(got.exact_share(), floor.exact) << figures;
    EXPECT_GE(got.mean_recall(), floor.recall) << figures;
    EXPECT_GE(got.mean_precision(), floor.precision) << figures;
    EXPECT_GE(
        static_cast<double>(got.exact_but_alike) / static_cast<double>(got.sets ? got.sets : 1),
        floor.exact_but_alike)
        << figures;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RealPagesFloor,
                         // Measured (exact, recall, precision, exact but alike): one-line 0.428,
                         // 0.935, 0.736, 0.696; multi-line 0.500, 0.852, 0.855, 0.510; minified
                         // 0.382, 0.869, 0.771, 0.568; GBK 0.377, 0.862, 0.785, 0.507; Chinese
                         // text 0.167, 0.465, 0.839, 0.167. (Records of markup running to the
                         // sample's end took precision and exactness up and recall down a little:
                         // records whose tail differs from the sample's are no longer taken.)
                         testing::Values(Floor{Kind::OneLine, 257, 0.40, 0.91, 0.71, 0.67},
                                         Floor{Kind::MultiLine, 98, 0.47, 0.83, 0.83, 0.48},
                                         Floor{Kind::Minified, 419, 0.36, 0.85, 0.75, 0.54},
                                         Floor{Kind::Gbk, 69, 0.35, 0.84, 0.76, 0.48},
                                         Floor{Kind::ChineseText, 54, 0.14, 0.44, 0.80, 0.14}),
                         floor_name);

}  // namespace
}  // namespace xlt::real_pages
