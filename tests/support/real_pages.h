// Real pages written by others (tests/fixtures/real_pages: Debian packages' HTML
// documentation, the Chinese translations' messages), with every record set labelled
// from the pages' structure by scripts/label_real_pages.py, never by the generator. Each set
// becomes a case: one record as the sample, its chosen fields as the targets, the page as the
// source; the checked generation's expression is run over the page and its groups compared with the
// truth. Shared by the generator's tests and bench/bench_records.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "generator/target_list.h"
#include "text/text.h"

namespace xlt::real_pages {

enum class Kind {
    OneLine,      // English pages, the sample on one line
    MultiLine,    // English pages, the sample spread over lines
    Minified,     // every HTML set again, the page without line breaks between tags
    Gbk,          // the Chinese pages as GBK copies (their charset said to be gbk)
    ChineseText,  // the translations' messages: .po entries and string-table lines
};
inline constexpr std::size_t kKinds = 5;
const char* kind_name(Kind kind);

struct RecordSet {
    std::string page;  // its path in the fixture folder
    std::string what;  // where the records stand, as scripts/label_real_pages.py names them
    Kind kind = Kind::OneLine;
    std::size_t source = 0;                    // index into Corpus::sources
    Text sample;                               // one record of the page (GBK)
    std::vector<generator::TargetEntry> rows;  // the sample's chosen fields (GBK)
    std::vector<std::vector<Text>> records;    // every record's chosen fields (GBK)
    // The same for elements of the record's structure under parents of another kind:
    // wrong to take, but the record alone does not tell them apart.
    std::vector<std::vector<Text>> alike;
};

struct Corpus {
    std::vector<Text> sources;  // the pages as the source box holds them (GBK)
    std::vector<RecordSet> sets;
    std::vector<std::string> skipped;  // sets left out, and why (GBK lost a target, say)
    std::string error;                 // the fixture could not be read
};

// Reads labels.tsv and the pages under `folder`.
Corpus load(const std::string& folder);

struct Extraction {
    std::size_t correct = 0;       // matches whose groups are a record's fields (each once)
    std::size_t extracted = 0;     // matches
    std::size_t truth = 0;         // records
    std::size_t alike = 0;         // matches whose groups are an alike element's fields
    bool exact = false;            // the matches' fields are the records', nothing else
    bool exact_but_alike = false;  // as exact, with matches of alike elements forgiven
};

// Runs `expression` over the set's page as the match page runs it by default (global),
// under a budget of `seconds`.
Extraction extract(const Text& expression, const RecordSet& set, const Corpus& corpus,
                   double seconds = 5.0);

struct Figures {
    std::size_t sets = 0;
    std::size_t exact = 0;
    double recall = 0;     // sums over the sets; divide by `sets`
    double precision = 0;  // a set with no match counts 0
    std::size_t exact_but_alike = 0;
    double precision_but_alike = 0;  // matches of alike elements counted right
    void add(const Extraction& e);
    double exact_share() const { return sets ? static_cast<double>(exact) / sets : 0; }
    double mean_recall() const { return sets ? recall / sets : 0; }
    double mean_precision() const { return sets ? precision / sets : 0; }
};

struct SetOutcome {
    std::size_t set = 0;  // index into Corpus::sets
    Text expression;
    Extraction extraction;
    double seconds = 0;      // the generation and the extraction
    bool timed_out = false;  // the generation's checks ran out of time
};

struct Measurement {
    std::array<Figures, kKinds> kinds;
    Figures all;
    std::vector<SetOutcome> outcomes;
};

// The checked generation for every set (of one kind, or all), with the window's options
// but a time limit of `seconds`, its expression extracted over the page under the same.
Measurement measure(const Corpus& corpus, double seconds = 5.0,
                    std::optional<Kind> only = std::nullopt);

}  // namespace xlt::real_pages
