// Expression generation from a sample and its target rows: it doesn't crash, the
// expression equals the one the plain rescanning generation writes, and it compiles.
//
// Input: one byte of flags (bit 0 sub-match mode), the sample, then up to four rows,
// each after a NUL: a byte that picks the row's attribute kind (modulo 7: the six kinds
// and one name that is none of them) and the row's text.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "generator/generate.h"
#include "generator/target_list.h"
#include "regex/regexp.h"
#include "support/plain_generate.h"
#include "text/gbk_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace xlt;
    using namespace xlt::generator;
    using fuzz::shown;
    const auto input = fuzz::flagged(data, size, 5);
    if (!input) {
        return 0;
    }
    const bool submatch = (input->flags & 1) != 0;
    const std::vector<std::string_view>& parts = input->fields;
    const std::string_view sample = parts[0];
    std::vector<TargetEntry> rows;
    std::string where = "sample '" + shown(sample) + "' sub-match " + std::to_string(submatch);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty()) {
            continue;
        }
        const auto pick = static_cast<unsigned char>(parts[i][0]) % (kAttributeKinds.size() + 1);
        TargetEntry row;
        row.text = Text(parts[i].substr(1));
        row.attribute = pick < kAttributeKinds.size() ? Text(kAttributeKinds[pick].name) : "?";
        where += " row '" + shown(row.text) + "' kind " + std::to_string(pick);
        rows.push_back(std::move(row));
    }
    const Text expression = generate_expression(sample, rows, submatch);
    const Text plain = generate_expression_plain(sample, rows, submatch);
    FUZZ_CHECK(expression == plain,
               where + "\n  indexed: " + shown(expression) + "\n  plain:   " + shown(plain));
    regex::RegExp re;
    re.set_pattern(text::gbk_to_utf16(expression));
    FUZZ_CHECK(re.is_valid(),
               where + "\n  expression " + shown(expression) + " does not compile: " + re.error());
    return 0;
}
