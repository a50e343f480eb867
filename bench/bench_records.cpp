// One record of a real page as the sample, every record of the page wanted: the checked
// generation on the record sets of tests/fixtures/real_pages (Debian packages' HTML
// documentation in English and Chinese, minified copies, GBK copies, the Chinese
// translations' messages), labelled from the pages' structure. Per kind of record: how
// many sets it extracts exactly, its mean recall and precision; beside it the rules' own
// expression on the same sets, and both on the corpus of record pages the project wrote
// itself (tests/support/generate_corpus.h).
//
//   build/bench/bench_records            figures
//   build/bench/bench_records -v         and every set that is not exact, with its sample
//                                        and expression
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generator/checked_generate.h"
#include "generator/generate.h"
#include "support/generate_corpus.h"
#include "support/real_pages.h"
#include "text/gbk_convert.h"

namespace {

namespace rp = xlt::real_pages;

std::string shown(const xlt::Text& gbk, std::size_t most) {
    std::string utf8 = xlt::text::gbk_to_utf8(gbk);
    for (char& c : utf8) {
        c = c == '\n' ? ' ' : c;
    }
    return utf8.size() > most ? utf8.substr(0, most) + "..." : utf8;
}

void print_row(const char* what, const char* generation, const rp::Figures& f) {
    const double n = f.sets ? static_cast<double>(f.sets) : 1.0;
    std::printf("%-22s %-8s %5zu %9.1f%% %9.1f%% %11.1f%% %9.1f%% %11.1f%%\n", what, generation,
                f.sets, 100.0 * f.exact_share(), 100.0 * f.mean_recall(),
                100.0 * f.mean_precision(), 100.0 * f.exact_but_alike / n,
                100.0 * f.precision_but_alike / n);
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
    const rp::Corpus corpus = rp::load(XLT_REAL_PAGES);
    if (!corpus.error.empty()) {
        std::fprintf(stderr, "%s\n", corpus.error.c_str());
        return 1;
    }
    std::printf("%zu record sets from %s (%zu left out)\n", corpus.sets.size(), XLT_REAL_PAGES,
                corpus.skipped.size());

    const auto start = std::chrono::steady_clock::now();
    const rp::Measurement checked = rp::measure(corpus);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    rp::Measurement rules;
    for (const rp::RecordSet& set : corpus.sets) {
        const rp::Extraction e = rp::extract(
            xlt::generator::generate_expression(set.sample, set.rows, true), set, corpus);
        rules.kinds[static_cast<std::size_t>(set.kind)].add(e);
        rules.all.add(e);
    }

    if (verbose) {
        std::printf("\nleft out:\n");
        for (const std::string& why : corpus.skipped) {
            std::printf("  %s\n", why.c_str());
        }
        std::printf("\nsets the checked expression does not extract exactly:\n");
        for (const rp::SetOutcome& o : checked.outcomes) {
            const rp::RecordSet& set = corpus.sets[o.set];
            if (o.extraction.exact) {
                continue;
            }
            std::printf("- %s | %s | %s: %zu of %zu right, %zu taken (%zu alike)\n  targets:",
                        set.page.c_str(), set.what.c_str(), rp::kind_name(set.kind),
                        o.extraction.correct, o.extraction.truth, o.extraction.extracted,
                        o.extraction.alike);
            for (const auto& row : set.rows) {
                std::printf(" [%s]", shown(row.text, 60).c_str());
            }
            std::printf("\n  sample: %s\n  expression: %s\n", shown(set.sample, 300).c_str(),
                        shown(o.expression, 300).c_str());
        }
    }

    std::vector<std::size_t> slowest(checked.outcomes.size());
    std::size_t timed_out = 0;
    for (std::size_t i = 0; i < slowest.size(); ++i) {
        slowest[i] = i;
        timed_out += checked.outcomes[i].timed_out ? 1 : 0;
    }
    std::sort(slowest.begin(), slowest.end(), [&](std::size_t a, std::size_t b) {
        return checked.outcomes[a].seconds > checked.outcomes[b].seconds;
    });
    std::printf("\n%zu generations ran out of time; the slowest:\n", timed_out);
    for (std::size_t i = 0; i < slowest.size() && i < 8; ++i) {
        const rp::RecordSet& set = corpus.sets[checked.outcomes[slowest[i]].set];
        std::printf("  %6.2f s  %s | %s | %s (%zu records, page %zu KB)\n",
                    checked.outcomes[slowest[i]].seconds, set.page.c_str(), set.what.c_str(),
                    rp::kind_name(set.kind), set.records.size(),
                    corpus.sources[set.source].size() >> 10);
    }

    // The project's own corpus, as bench_generate measures it.
    rp::Figures own_rules, own_checked;
    for (const xlt::corpus::Case& c : xlt::corpus::build_corpus()) {
        auto figures = [&](const xlt::Text& expression) {
            const xlt::corpus::Extraction e = xlt::corpus::extract(expression, c);
            return rp::Extraction{e.correct, e.extracted, e.truth, 0, e.exact, e.exact};
        };
        own_rules.add(figures(xlt::generator::generate_expression(c.sample, c.rows, true)));
        const xlt::Text expression =
            xlt::generator::generate_checked(c.sample, c.rows, true, c.page, {}).expression;
        const rp::Extraction e = figures(expression);
        own_checked.add(e);
        if (verbose && !e.exact) {
            std::printf("- own corpus | %s: %zu of %zu right, %zu taken\n  sample: %s\n"
                        "  expression: %s\n",
                        c.name.c_str(), e.correct, e.truth, e.extracted,
                        shown(c.sample, 300).c_str(), shown(expression, 300).c_str());
        }
    }

    std::printf("\n%-22s %-8s %5s %10s %10s %12s %10s %12s\n", "", "", "", "", "", "", "with alike",
                "elements");
    std::printf("%-22s %-8s %5s %10s %10s %12s %10s %12s\n", "kind", "", "sets", "exact", "recall",
                "precision", "exact", "precision");
    for (std::size_t k = 0; k < rp::kKinds; ++k) {
        const char* name = rp::kind_name(static_cast<rp::Kind>(k));
        print_row(name, "checked", checked.kinds[k]);
        print_row("", "rules", rules.kinds[k]);
    }
    print_row("all real pages", "checked", checked.all);
    print_row("", "rules", rules.all);
    print_row("own corpus", "checked", own_checked);
    print_row("", "rules", own_rules);
    std::printf("\nchecked generation and extraction of the real pages: %.1f s\n", took.count());
    return 0;
}
