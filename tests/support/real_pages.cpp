#include "support/real_pages.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "generator/checked_generate.h"
#include "match/regex_object.h"
#include "regex/regex_budget.h"
#include "text/gbk_convert.h"
#include "text/text.h"

namespace xlt::real_pages {
namespace {

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> out(1);
    for (const char c : line) {
        if (c == '\t') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 1 < field.size()) {
            ++i;
            out += field[i] == 't' ? '\t' : field[i] == 'n' ? '\n' : field[i];
        } else {
            out += field[i];
        }
    }
    return out;
}

// The page with every run of blanks that holds a line break and stands between two tags
// taken out, as minifiers write pages.
std::string minify(const std::string& page) {
    std::string out;
    out.reserve(page.size());
    for (std::size_t i = 0; i < page.size();) {
        if (!out.empty() && out.back() == '>' &&
            std::isspace(static_cast<unsigned char>(page[i]))) {
            std::size_t end = i;
            bool line_break = false;
            while (end < page.size() && std::isspace(static_cast<unsigned char>(page[end]))) {
                line_break = line_break || page[end] == '\n';
                ++end;
            }
            if (line_break && end < page.size() && page[end] == '<') {
                i = end;
                continue;
            }
            out.append(page, i, end - i);
            i = end;
            continue;
        }
        out += page[i++];
    }
    return out;
}

// The page as a GBK copy: the same text, its declared charset gbk.
std::string as_gbk_copy(std::string page) {
    std::string lower = page;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::size_t at = lower.find("charset=utf-8"); at != std::string::npos;
         at = lower.find("charset=utf-8", at + 1)) {
        page.replace(at + 8, 5, "gbk");
        lower.replace(at + 8, 5, "gbk");
    }
    return text::utf8_to_gbk(page);
}

std::size_t occurrences(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text::find_aligned(text, needle); at != Text::npos;
         at = text::find_aligned(text, needle, at + needle.size())) {
        ++n;
    }
    return n;
}

struct PendingSet {
    std::string label_kind, what, kinds;
    std::size_t sample = 0;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::vector<std::string>> fields;  // UTF-8
    std::vector<std::vector<std::string>> alike;
};

struct PageState {
    std::string path, utf8;
    bool html = false, chinese = false;
    std::size_t plain = 0, minified = 0;  // their sources
};

void add_set(Corpus& corpus, const PageState& page, const PendingSet& p, Kind kind,
             std::size_t source, const std::string& sample_utf8) {
    RecordSet set;
    set.page = page.path;
    set.what = p.what;
    set.kind = kind;
    set.source = source;
    set.sample = text::utf8_to_gbk(sample_utf8);
    std::vector<std::string> kinds(1);
    for (const char c : p.kinds) {
        if (c == ',') {
            kinds.emplace_back();
        } else {
            kinds.back() += c;
        }
    }
    for (std::size_t k = 0; k < kinds.size() && k < p.fields[p.sample].size(); ++k) {
        set.rows.push_back({text::utf8_to_gbk(p.fields[p.sample][k]), text::utf8_to_gbk(kinds[k])});
    }
    for (const auto& record : p.fields) {
        std::vector<Text> converted;
        for (const std::string& field : record) {
            converted.push_back(text::utf8_to_gbk(field));
        }
        set.records.push_back(std::move(converted));
    }
    for (const auto& record : p.alike) {
        std::vector<Text> converted;
        for (const std::string& field : record) {
            converted.push_back(text::utf8_to_gbk(field));
        }
        set.alike.push_back(std::move(converted));
    }
    const std::string name = page.path + " " + p.what + " (" + kind_name(kind) + ")";
    if (set.rows.size() != kinds.size()) {
        corpus.skipped.push_back(name + ": fewer fields than kinds");
        return;
    }
    for (const auto& row : set.rows) {
        if (occurrences(set.sample, row.text) != 1) {
            corpus.skipped.push_back(name + ": a target not once in the sample");
            return;
        }
    }
    if (occurrences(corpus.sources[source], set.sample) != 1) {
        corpus.skipped.push_back(name + ": the sample not once in the page");
        return;
    }
    corpus.sets.push_back(std::move(set));
}

void finish_set(Corpus& corpus, const PageState& page, PendingSet& p) {
    if (p.spans.empty()) {
        return;
    }
    if (p.sample >= p.spans.size() || p.spans[p.sample].second > page.utf8.size()) {
        corpus.error = page.path + ": a record outside the page";
        return;
    }
    const auto [start, end] = p.spans[p.sample];
    const std::string sample = page.utf8.substr(start, end - start);
    Kind kind = p.label_kind == "multiline" ? Kind::MultiLine : Kind::OneLine;
    if (!page.html) {
        kind = Kind::ChineseText;
    } else if (page.chinese) {
        kind = Kind::Gbk;
    }
    add_set(corpus, page, p, kind, page.plain, sample);
    if (page.html) {
        add_set(corpus, page, p, Kind::Minified, page.minified, minify(sample));
    }
    p = PendingSet{};
}

}  // namespace

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::OneLine:
            return "one-line records";
        case Kind::MultiLine:
            return "multi-line elements";
        case Kind::Minified:
            return "minified pages";
        case Kind::Gbk:
            return "Chinese pages, GBK";
        case Kind::ChineseText:
            return "Chinese text records";
    }
    return "?";
}

Corpus load(const std::string& folder) {
    Corpus corpus;
    std::ifstream labels(folder + "/labels.tsv", std::ios::binary);
    if (!labels) {
        corpus.error = "cannot read " + folder + "/labels.tsv";
        return corpus;
    }
    PageState page;
    PendingSet pending;
    std::string line;
    while (std::getline(labels, line) && corpus.error.empty()) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> cells = split_tabs(line);
        if (cells[0] == "page" && cells.size() == 2) {
            finish_set(corpus, page, pending);
            page = PageState{};
            page.path = cells[1];
            std::ifstream in(folder + "/" + page.path, std::ios::binary);
            if (!in) {
                corpus.error = "cannot read " + folder + "/" + page.path;
                break;
            }
            std::ostringstream bytes;
            bytes << in.rdbuf();
            page.utf8 = bytes.str();
            page.html = page.path.ends_with(".html");
            page.chinese = page.path.find(".zh-cn.") != std::string::npos;
            page.plain = corpus.sources.size();
            corpus.sources.push_back(page.chinese ? as_gbk_copy(page.utf8)
                                                  : text::utf8_to_gbk(page.utf8));
            if (page.html) {
                page.minified = corpus.sources.size();
                corpus.sources.push_back(text::utf8_to_gbk(minify(page.utf8)));
            }
        } else if (cells[0] == "set" && cells.size() == 5) {
            finish_set(corpus, page, pending);
            pending.label_kind = cells[1];
            pending.sample = std::stoul(cells[2]);
            pending.kinds = cells[3];
            pending.what = cells[4];
        } else if ((cells[0] == "rec" || cells[0] == "alike") && cells.size() >= 4) {
            std::vector<std::string> fields;
            for (std::size_t i = 3; i < cells.size(); ++i) {
                fields.push_back(unescape(cells[i]));
            }
            if (cells[0] == "alike") {
                pending.alike.push_back(std::move(fields));
                continue;
            }
            pending.spans.emplace_back(std::stoul(cells[1]), std::stoul(cells[2]));
            pending.fields.push_back(std::move(fields));
        } else {
            corpus.error = "labels.tsv: a line of no known form: " + line.substr(0, 80);
        }
    }
    if (corpus.error.empty()) {
        finish_set(corpus, page, pending);
    }
    return corpus;
}

Extraction extract(const Text& expression, const RecordSet& set, const Corpus& corpus,
                   double seconds) {
    Extraction e;
    e.truth = set.records.size();
    match::RegexObject regex;
    const auto budget = regex::RunBudget::seconds(seconds);
    if (!regex.create(expression, corpus.sources[set.source], false, false, true, false, budget)) {
        return e;
    }
    std::map<std::vector<Text>, std::size_t> left, alike;
    for (const auto& record : set.records) {
        ++left[record];
    }
    for (const auto& record : set.alike) {
        ++alike[record];
    }
    const auto groups = static_cast<std::size_t>(regex.sub_match_count());
    for (std::int32_t i = 1; i <= regex.match_count(); ++i) {
        std::vector<Text> fields;
        for (std::size_t k = 1; k <= set.rows.size(); ++k) {
            fields.push_back(regex.sub_match_text(i, static_cast<std::int32_t>(k)));
        }
        if (auto it = left.find(fields); it != left.end() && it->second > 0) {
            --it->second;
            ++e.correct;
        } else if (auto other = alike.find(fields); other != alike.end() && other->second > 0) {
            --other->second;
            ++e.alike;
        }
    }
    e.extracted = static_cast<std::size_t>(regex.match_count());
    e.exact = groups == set.rows.size() && e.correct == e.truth && e.extracted == e.truth;
    e.exact_but_alike =
        groups == set.rows.size() && e.correct == e.truth && e.extracted == e.truth + e.alike;
    return e;
}

void Figures::add(const Extraction& e) {
    ++sets;
    exact += e.exact ? 1 : 0;
    recall += e.truth ? static_cast<double>(e.correct) / e.truth : 1.0;
    precision += e.extracted ? static_cast<double>(e.correct) / e.extracted : 0.0;
    exact_but_alike += e.exact_but_alike ? 1 : 0;
    precision_but_alike +=
        e.extracted ? static_cast<double>(e.correct + e.alike) / e.extracted : 0.0;
}

Measurement measure(const Corpus& corpus, double seconds, std::optional<Kind> only) {
    Measurement m;
    generator::CheckOptions options;
    options.time_limit_seconds = seconds;
    for (std::size_t i = 0; i < corpus.sets.size(); ++i) {
        const RecordSet& set = corpus.sets[i];
        if (only && set.kind != *only) {
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        const generator::CheckedGeneration checked = generator::generate_checked(
            set.sample, set.rows, true, corpus.sources[set.source], options);
        SetOutcome outcome{i, checked.expression,
                           extract(checked.expression, set, corpus, seconds)};
        outcome.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        outcome.timed_out = checked.checks_timed_out;
        m.kinds[static_cast<std::size_t>(set.kind)].add(outcome.extraction);
        m.all.add(outcome.extraction);
        m.outcomes.push_back(std::move(outcome));
    }
    return m;
}

}  // namespace xlt::real_pages
