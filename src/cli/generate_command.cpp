// xilitong-cli generate: the expression generator of the window, from a sample file and
// targets given on the command line.
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/options.h"
#include "generator/checked_generate.h"
#include "generator/target_list.h"
#include "text/codepage.h"

namespace xlt::cli {

using generator::CheckedGeneration;
using generator::CheckOptions;
using generator::CheckOutcome;
using generator::kAttributeKinds;
using generator::TargetEntry;

namespace {

constexpr const char* kDescription =
    "Generates an expression from a sample text and the targets in it, as the window's\n"
    "\"生成\" button does, and prints it followed by a newline. The expression is run on the\n"
    "sample (and on the source page, when given) and tightened until it captures the targets\n"
    "there; the rules' own expression stays when it passes.\n";

constexpr const char* kFooter =
    "KIND is one of\n"
    "  通常方式 (any)      any text\n"
    "  整数型 (int)        a run of digits\n"
    "  日期型 (date)       a date such as 2016-11-09\n"
    "  手机号 (mobile)     eleven or more digits\n"
    "  IP段 (ip)           an address such as 10.0.0.1\n"
    "  IP段+端口 (ip-port) an address and port, 10.0.0.1:80\n"
    "\n"
    "Inside, all text is GBK: a character that GBK lacks becomes \"?\" (named on standard\n"
    "error).\n"
    "Exit status: 0 success; 1 the generation failed: a target is not in the sample or does\n"
    "not fit its kind, or the expression does not compile or does not capture the sample's\n"
    "targets (the reason on standard error; nothing on standard output but --json's report,\n"
    "whose \"ok\" is false); 2 a usage error, an unknown kind, an unreadable file, or input\n"
    "that is not valid in its encoding (one line on standard error).\n";

constexpr std::array<std::string_view, 6> kKindAliases = {"any",    "int", "date",
                                                          "mobile", "ip",  "ip-port"};

// Lone CR and lone LF become CR LF; CR LF stays. Neither byte can be the second byte of a
// GBK character, so the bytes can be scanned one by one.
Text with_crlf_line_breaks(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The sample in GBK: checked in its encoding, a UTF-8 byte-order mark dropped.
Text decode_sample(std::string bytes, const std::string& path, const Inputs& in) {
    return with_crlf_line_breaks(decode_text(std::move(bytes), in.codepage,
                                             path == "-" ? "standard input" : path, in, true));
}

// KIND:TEXT with KIND a name (UTF-8) or an alias.
TargetEntry parse_target(const std::string& argument, const Inputs& in) {
    const std::size_t colon = argument.find(':');
    if (colon == std::string::npos) {
        throw UsageError{"--target needs KIND:TEXT, got '" + argument + "'"};
    }
    const std::string kind = argument.substr(0, colon);
    const std::string text = argument.substr(colon + 1);
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < kAttributeKinds.size(); ++i) {
        if (kind == kKindAliases[i] || kind == text::gbk_to_utf8(kAttributeKinds[i].name)) {
            found = i;
        }
    }
    if (!found) {
        throw UsageError{"unknown target kind '" + kind +
                         "' (one of 通常方式 整数型 日期型 手机号 IP段 IP段+端口, or any int "
                         "date mobile ip ip-port)"};
    }
    if (!text::is_well_formed(text, text::kUtf8)) {
        throw UsageError{"the target '" + argument + "' is not valid UTF-8"};
    }
    if (text.empty()) {
        throw UsageError{"the target '" + argument + "' has no text after the colon"};
    }
    return {with_crlf_line_breaks(decode_text(text, text::kUtf8, "--target", in, false)),
            Text(kAttributeKinds[*found].name)};
}

// The report as JSON, written in UTF-8; with --encoding gbk the whole of it is then
// converted, so that a GBK character whose second byte is a backslash stays whole.
void print_json(std::ostream& out, const CheckedGeneration& result, int codepage) {
    std::string text;
    JsonWriter json(text);
    const auto check = [&](const CheckOutcome& c) {
        json.raw("{\"ran\": ");
        json.boolean(c.ran);
        json.raw(", \"passed\": ");
        json.boolean(c.passed);
        json.raw("}");
    };
    json.raw("{\n  \"ok\": ");
    json.boolean(!result.failed);
    json.raw(",\n  \"expression\": ");
    json.string(text::gbk_to_utf8(result.expression));
    json.raw(",\n  \"checks\": {\"sample\": ");
    check(result.sample);
    json.raw(", \"source_place\": ");
    check(result.source_place);
    json.raw(", \"records\": ");
    check(result.records);
    json.raw("},\n  \"records_search_skipped\": ");
    json.boolean(result.records_skipped);
    json.raw(",\n  \"records_found\": ");
    json.number(result.records_found);
    json.raw(",\n  \"records_matched\": ");
    json.number(result.records_matched);
    json.raw(",\n  \"records_stray\": ");
    json.number(result.records_stray);
    json.raw(",\n  \"records_near\": ");
    json.number(result.records_near);
    json.raw(",\n  \"tightened\": ");
    json.boolean(result.tightened);
    json.raw(",\n  \"checks_timed_out\": ");
    json.boolean(result.checks_timed_out);
    json.raw(",\n  \"steps\": [");
    for (std::size_t i = 0; i < result.steps.size(); ++i) {
        json.raw(i ? ", " : "");
        json.string(result.steps[i]);
    }
    json.raw("],\n  \"outcome\": ");
    json.string(text::gbk_to_utf8(result.status));
    json.raw("\n}\n");
    out << (codepage == text::kUtf8 ? text : text::utf8_to_gbk(text));
}

struct GenerateRequest {
    std::optional<std::string> sample_file;
    std::optional<std::string> source_file;
    std::vector<std::string> targets;
    bool no_groups = false;
    bool json = false;
    CheckOptions checks;
    bool no_global = false;
    int codepage = text::kUtf8;
};

void declare_options(Command& command, GenerateRequest& request) {
    command
        .file("--sample-file", request.sample_file,
              "the sample text (\"-\": standard input); its line breaks become CR LF first, as "
              "the window's edit box holds them")
        ->required();
    command.app()
        .add_option("--target", request.targets,
                    "a target, repeatable; targets keep their order. TEXT is everything after "
                    "the first colon; KIND is listed below")
        ->type_name("KIND:TEXT")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.flag("--no-groups", request.no_groups,
                 "the targets' fragments without parentheses (sub-match mode off)");
    command.file("--source-file", request.source_file,
                 "the page the expression is for, as the window's source box: the expression "
                 "must capture the sample where the page holds it, and every record of the page "
                 "with the sample's skeleton, nothing else");
    command.flag("--case-sensitive", request.checks.case_sensitive,
                 "the match page's option for the checks (default: ignore case)");
    command.flag("--multiline", request.checks.multiline,
                 "the match page's option for the checks (default: not multi-line)");
    command.flag("--no-global", request.no_global,
                 "the match page's option for the checks (default: global)");
    command.flag("--json", request.json,
                 "print a JSON object instead: the expression, the checks that ran and passed, "
                 "the records found, matched and stray (matches that are no record), the steps "
                 "taken and the status bar's message");
    command.encoding(request.codepage,
                     "the encoding of the sample and source files and of the printed output; "
                     "arguments are read as UTF-8");
}

Text input_text(const std::optional<std::string>& path, const Inputs& in) {
    return path ? decode_sample(read_input(*path, in.io.in), *path, in) : Text();
}

}  // namespace

int run_generate(const Args& args, Streams& io) {
    GenerateRequest request;
    Command command("generate", kDescription, kFooter);
    declare_options(command, request);
    return command.run(args, io, [&] {
        const Inputs in{"generate", request.codepage, io};
        std::vector<TargetEntry> rows;
        for (const std::string& target : request.targets) {
            rows.push_back(parse_target(target, in));
        }
        check_one_standard_input(
            {{"--sample-file", &request.sample_file}, {"--source-file", &request.source_file}});
        const Text sample = input_text(request.sample_file, in);
        const Text source = input_text(request.source_file, in);
        request.checks.global_search = !request.no_global;
        const CheckedGeneration result =
            generator::generate_checked(sample, rows, !request.no_groups, source, request.checks);
        // An expression that does not compile or misses the sample's own targets is no
        // result: the reason goes to standard error, and only --json shows the expression.
        if (result.failed) {
            io.err << "xilitong-cli generate: " << text::gbk_to_utf8(result.status) << '\n';
        }
        if (request.json) {
            print_json(io.out, result, request.codepage);
        } else if (!result.failed) {
            io.out << (request.codepage == text::kUtf8 ? text::gbk_to_utf8(result.expression)
                                                       : result.expression)
                   << '\n';
        }
        return result.failed ? 1 : 0;
    });
}

}  // namespace xlt::cli
