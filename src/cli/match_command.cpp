// xilitong-cli match: runs an expression over a source file through RegexObject with
// the options of the window's match run and prints every match as JSON (UTF-8).
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/options.h"
#include "match/expression_check.h"
#include "match/regex_object.h"
#include "text/codepage.h"
#include "text/gbk_convert.h"
#include "text/text.h"

namespace xlt::cli {
namespace {

constexpr const char* kDescription =
    "Runs the expression over the source text, ignoring case unless --case-sensitive,\n"
    "globally unless --no-global, and prints every match and its groups as JSON.\n";

constexpr const char* kFooter =
    "Files are UTF-8 unless --encoding gbk; TEXT is UTF-8. Prints one JSON object:\n"
    "{\"ok\": true, \"count\": N, \"groups\": M, \"matches\": [{\"text\": ..., \"groups\": "
    "[...]}, ...]}\n"
    "or, when the run failed, {\"ok\": false, \"error\": {\"kind\": K, \"message\": ...}, ...}\n"
    "with K one of \"syntax\", \"timeout\", \"cancelled\", \"limit\"; a syntax error also\n"
    "gives \"offset\": N, counting characters of the expression from 0. Inside, all text is\n"
    "GBK: characters of the expression that GBK lacks become \"?\"; they are listed as\n"
    "\"not_in_gbk\": [{\"character\": N, \"text\": ..., \"code_point\": \"U+...\"}] after \"ok\"\n"
    "(or \"error\") and named on standard error, as those of the source are.\n"
    "A text that is not valid in its encoding or holds a NUL byte is refused.\n"
    "Exit status: 0 the run succeeded, 1 it failed or the output could not be written, 2 a\n"
    "usage, file or input error.\n";

struct MatchRequest : RunOptions {
    TextOrFile pattern;
    std::optional<std::string> source_file;
};

void declare_options(Command& command, MatchRequest& request) {
    command.text_or_file("--pattern", request.pattern, "the expression");
    command
        .file("--source-file", request.source_file, "the text to search (\"-\": standard input)")
        ->required();
    declare_run_options(command, request, "encoding of the files");
}

void write_error(JsonWriter& json, const match::RegexObject& re, const Text& pattern,
                 const MatchRequest& request) {
    // A failed run without a reason of its own is still a failure, never "no match".
    const regex::RunError why =
        re.error() != regex::RunError::none ? re.error() : regex::RunError::limit;
    const auto syntax = why == regex::RunError::syntax
                            ? match::syntax_error(pattern, request.case_sensitive,
                                                  request.multiline, request.quotes)
                            : std::nullopt;
    json.raw(", \"error\": {\"kind\": ");
    json.string(regex::run_error_kind(why));
    if (syntax) {
        json.raw(", \"offset\": ");
        json.number(static_cast<long long>(syntax->offset));
        json.raw(", \"message\": ");
        json.string(text::gbk_to_utf8(syntax->message));
    } else {
        json.raw(", \"message\": ");
        json.string(regex::run_error_message(why));
    }
    json.raw("}");
}

// The text of a match and of its groups, in the order they are printed, appended to
// `gbk`, each followed by a NUL, which no Text holds and which both code pages write as
// itself: a batch of them converts to UTF-8 in one call.
void append_texts(Text& gbk, const match::RegexObject& re, int match_index) {
    for (int k = 0; k <= re.sub_match_count(); ++k) {
        re.append_text(gbk, match_index, k);
        gbk += '\0';
    }
}

// Writes matches [first, end), whose texts `utf8` holds as append_texts put them.
void write_batch(JsonWriter& json, const match::RegexObject& re, int first, int end,
                 std::string_view utf8) {
    std::size_t at = 0;
    const auto next_text = [&] {
        const std::size_t nul = utf8.find('\0', at);
        const std::string_view piece = utf8.substr(at, nul - at);
        at = nul + 1;
        return piece;
    };
    for (int i = first; i < end; ++i) {
        json.raw(i == 1 ? "{\"text\": " : ", {\"text\": ");
        json.string(next_text());
        json.raw(", \"groups\": [");
        for (int k = 1; k <= re.sub_match_count(); ++k) {
            if (k > 1) {
                json.raw(", ");
            }
            json.string(next_text());
        }
        json.raw("]}");
    }
}

// The matches, converted in batches of about kBatchBytes of GBK: one conversion call per
// batch instead of one per text, into two buffers that are used again and again and
// stay in the cache.
void write_matches(JsonWriter& json, const match::RegexObject& re) {
    constexpr std::size_t kBatchBytes = 64 * 1024;
    Text batch;
    batch.reserve(2 * kBatchBytes);
    std::string utf8;
    utf8.reserve(3 * kBatchBytes);
    int first = 1;
    const auto flush = [&](int end) {
        utf8.clear();
        text::append_gbk_as_utf8(utf8, batch);
        write_batch(json, re, first, end, utf8);
        batch.clear();
        first = end;
    };
    json.raw("\"matches\": [");
    for (int i = 1; i <= re.match_count(); ++i) {
        append_texts(batch, re, i);
        if (batch.size() >= kBatchBytes) {
            flush(i + 1);
        }
    }
    flush(re.match_count() + 1);
    json.raw("]");
}

// The characters of the expression that GBK lacks and that the run read as "?".
void write_not_in_gbk(JsonWriter& json, const std::vector<NotInGbkChar>& missing) {
    json.raw(", \"not_in_gbk\": [");
    for (std::size_t i = 0; i < missing.size(); ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing[i].code_point));
        json.raw(i ? ", {\"character\": " : "{\"character\": ");
        json.number(static_cast<long long>(missing[i].character));
        json.raw(", \"text\": ");
        json.string(missing[i].utf8);
        json.raw(", \"code_point\": ");
        json.string(code);
        json.raw("}");
    }
    json.raw("]");
}

// The report, written to `out` in chunks as it is made.
void report(std::ostream& out, bool ok, const match::RegexObject& re, const Text& pattern,
            const MatchRequest& request, const std::vector<NotInGbkChar>& not_in_gbk) {
    std::string chunk;
    JsonWriter json(chunk, &out);
    json.raw("{\"ok\": ");
    json.boolean(ok);
    if (!ok) {
        write_error(json, re, pattern, request);
    }
    if (!not_in_gbk.empty()) {
        write_not_in_gbk(json, not_in_gbk);
    }
    json.raw(", \"count\": ");
    json.number(re.match_count());
    // The expression's groups, from its compile: a run without a match has them too
    // (none when it does not compile).
    json.raw(", \"groups\": ");
    long long groups = re.sub_match_count();
    if (re.match_count() == 0 && re.error() != regex::RunError::syntax) {
        groups = static_cast<long long>(
            match::group_count(pattern, request.case_sensitive, request.multiline, request.quotes)
                .value_or(0));
    }
    json.number(groups);
    json.raw(", ");
    write_matches(json, re);
    json.raw("}\n");
}

}  // namespace

int run_match(const Args& args, Streams& io) {
    MatchRequest request;
    Command command("match", kDescription, kFooter);
    declare_options(command, request);
    return command.run(args, io, [&] {
        check_one_standard_input(
            {{"--pattern-file", &request.pattern.file}, {"--source-file", &request.source_file}});
        const Inputs in{"match", request.codepage, io};
        std::vector<NotInGbkChar> not_in_gbk;
        const Text pattern = expression_input(request.pattern, in, &not_in_gbk);
        Text source = input_text({std::nullopt, request.source_file, "--source-file"}, in);
        match::RegexObject re;
        // A second thread doesn't pay for the whole job on a busy two-core machine (see
        // bench_cli_match), and the matches would be held twice while joined.
        re.set_second_thread(false);
        // The object keeps the page itself: it is held once, from the file to the output.
        const bool ok = re.create(pattern, std::move(source), request.case_sensitive,
                                  request.multiline, !request.no_global, request.quotes,
                                  regex::RunBudget::seconds(request.timeout_seconds));
        report(io.out, ok, re, pattern, request, not_in_gbk);
        return ok ? 0 : 1;
    });
}

}  // namespace xlt::cli
