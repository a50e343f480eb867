#include "generator/checked_generate.h"

#include <algorithm>
#include <map>
#include <optional>

#include "generator/checked_candidates.h"
#include "generator/checked_checks.h"
#include "generator/generate.h"
#include "generator/record_skeleton.h"
#include "match/expression_check.h"
#include "regex/regex_budget.h"
#include "text/codepage.h"

namespace xlt::generator {
namespace {

// Token comparisons the record search may make before it gives up (about a second's work).
constexpr std::size_t kRecordSearchSteps = 40'000'000;

// A tightened expression longer than this is not run: the engine would spend its time
// compiling what no one can use (the sample then is a whole page, not a record).
constexpr std::size_t kLongestCandidate = 64 * 1024;

// The targets the user meant: each row's text in turn, at its first occurrence that no
// earlier row has taken. One group a row: a text that stands twice in the sample (a
// link's title and its text, a number inside an address) is still one target, so that
// group k stays row k.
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
        for (std::size_t at = text::find_aligned(sample, needle); at != Text::npos;) {
            const std::size_t end = at + needle.size();
            auto next = taken.lower_bound(at);
            const bool free = (next == taken.end() || next->first >= end) &&
                              (next == taken.begin() || std::prev(next)->second <= at);
            if (free) {
                taken.emplace(at, end);
                targets.push_back({at, end, r});
                found[r] = true;
                break;
            } else {
                at = text::find_aligned(sample, needle, at + text::char_length(sample, at));
            }
        }
    }
    std::sort(targets.begin(), targets.end(),
              [](const Target& a, const Target& b) { return a.start < b.start; });
    return targets;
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
    std::string_view sample_;
    const std::vector<TargetEntry>& rows_;
    bool submatch_;
    std::string_view source_;
    CheckOptions options_;
    const regex::RunBudget& budget_;  // of every check of this generation together
};

CheckedGeneration Generation::run() {
    CheckedGeneration result;
    const Text rules = generate_expression(sample_, rows_, submatch_);
    result.expression = rules;

    std::vector<bool> found;
    const std::vector<Target> targets = mark_targets(sample_, rows_, found);
    std::optional<Text> problem;
    for (std::size_t r = 0; r < rows_.size() && !problem; ++r) {
        if (!found[r]) {
            problem =
                text::utf8_to_gbk("待取文本「") + rows_[r].text + text::utf8_to_gbk("」不在样本中");
        }
    }
    bool kinds_fit = true;
    for (std::size_t r = 0; r < rows_.size() && !problem; ++r) {
        if (!kind_fits(rows_[r])) {
            problem = text::utf8_to_gbk("待取文本「") + rows_[r].text +
                      text::utf8_to_gbk("」的文本属性与样本不符");
            kinds_fit = false;
        }
    }
    if (sample_.empty()) {
        result.failed = problem.has_value();
        result.status = problem ? *problem : text::utf8_to_gbk("生成成功");
        return result;
    }

    std::vector<Span> spans;
    for (const Target& t : targets) {
        spans.push_back({t.start, t.end});
    }
    const SampleSkeleton skeleton = sample_skeleton(sample_, spans);
    std::vector<std::size_t> occurrences;  // of the sample in the source
    for (std::size_t at = source_.empty() ? Text::npos : text::find_aligned(source_, sample_);
         at != Text::npos; at = text::find_aligned(source_, sample_, at + sample_.size())) {
        occurrences.push_back(at);
    }
    RecordSearch search = find_records(source_, skeleton, sample_, kRecordSearchSteps,
                                       options_.case_sensitive, &budget_);
    result.records_skipped = !search.complete;
    std::size_t other_records = 0;  // records that are not an occurrence of the sample
    for (const Record& record : search.records) {
        const bool is_sample =
            std::binary_search(occurrences.begin(), occurrences.end(), record.core_start) ||
            std::find_if(occurrences.begin(), occurrences.end(), [&](std::size_t at) {
                return at <= record.core_start && record.core_end <= at + sample_.size();
            }) != occurrences.end();
        if (!is_sample) {
            ++other_records;
        }
    }
    result.records_near = count_near_records(source_, search, skeleton, sample_);
    if (other_records == 0) {
        search.records.clear();
    }
    result.records_found = search.records.size();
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
                        std::to_string(search.records.size()) + " matched, " +
                        std::to_string(v.stray) + " stray)";
            }
        }
        result.steps.push_back(step);
    };
    regex::RunError sample_error = regex::RunError::none;  // of the result's sample check
    auto finish = [&](const Text& expression, const Verdict& v, bool tightened) {
        sample_error = v.sample_error;
        result.expression = expression;
        result.tightened = tightened;
        result.sample = v.a;
        result.source_place = v.b;
        result.records = v.c;
        result.records_matched = v.matched;
        result.records_stray = v.stray;
    };

    const CandidateWriter writer(sample_, rows_, submatch_, source_, targets, skeleton, search);
    const CandidateChecker checker(sample_, targets, submatch_, source_, occurrences,
                                   search.records, other_records, options_, budget_);
    const Verdict rules_verdict = checker.check(rules);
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
            const Text candidate = writer.render(step);
            const std::string name = candidate_name(step);
            if (candidate.size() > kLongestCandidate) {
                result.steps.push_back(name + ": not run, the expression is too long to check");
                queue(Level::literal, step.shaped);
                continue;
            }
            const Verdict v = checker.check(candidate);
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
    // The engine's reason, when the expression did not even compile for its sample check.
    std::optional<match::SyntaxError> broken;
    if (!result.sample.passed && sample_error == regex::RunError::syntax) {
        broken = match::syntax_error(result.expression, options_.case_sensitive, options_.multiline,
                                     false);
    }
    result.failed = problem || broken || !result.sample.passed;
    if (problem) {
        result.status = *problem;
    } else if (broken) {
        result.status = text::utf8_to_gbk("生成失败：表达式无法使用（") + broken->message +
                        text::utf8_to_gbk("）");
    } else if (!result.sample.passed) {
        if (sample_error == regex::RunError::timeout ||
            budget_.stop_reason() == regex::RunError::timeout) {
            result.status = text::utf8_to_gbk("生成失败：检查超时，表达式未能在样本上验证");
        } else if (sample_error == regex::RunError::limit) {
            result.status = text::utf8_to_gbk("生成失败：表达式在样本上运行失败（") +
                            text::utf8_to_gbk(regex::run_error_message(sample_error)) +
                            text::utf8_to_gbk("）");
        } else {
            result.status = text::utf8_to_gbk("生成失败：表达式在样本上取不到待取文本");
        }
    } else if (result.checks_timed_out) {
        result.status = text::utf8_to_gbk("已生成，但检查超时：表达式未在源文本上验证完");
    } else if (result.records.ran && result.records.passed && result.records_near == 0) {
        result.status = text::utf8_to_gbk("生成成功：源文本中找到 ") +
                        std::to_string(result.records_found) +
                        text::utf8_to_gbk(" 条同类记录，全部取到");
    } else if (result.records.ran) {
        // No candidate took every record and nothing else: say how far the result goes.
        result.status =
            text::utf8_to_gbk(result.tightened ? "生成成功（已按样本与源文本收紧）" : "生成成功") +
            text::utf8_to_gbk("：源文本中找到 ") + std::to_string(result.records_found) +
            text::utf8_to_gbk(" 条同类记录，取到 ") + std::to_string(result.records_matched) +
            text::utf8_to_gbk(" 条");
        if (result.records_stray > 0) {
            result.status += text::utf8_to_gbk("，另有 ") + std::to_string(result.records_stray) +
                             text::utf8_to_gbk(" 处匹配不是同类记录");
        }
    } else if (result.tightened) {
        result.status = text::utf8_to_gbk("生成成功（已按样本与源文本收紧）");
    } else {
        result.status = text::utf8_to_gbk("生成成功");
    }
    if (result.records_near > 0 && !result.failed && !result.checks_timed_out) {
        result.status += text::utf8_to_gbk("；另有 ") + std::to_string(result.records_near) +
                         text::utf8_to_gbk(" 处标签相同、属性不同的内容未取到");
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

}  // namespace xlt::generator
