#include "match/result_copy.h"

#include <string_view>

namespace xlt::match {
namespace {

// GBK trail bytes start at 0x40: a tab, a line break or a quote byte is always one.
void append_cell(Text& out, std::string_view cell) {
    if (cell.find_first_of("\t\r\n") == std::string_view::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

}  // namespace

Text rows_as_text(const std::vector<std::vector<Text>>& rows, bool omit_number,
                  bool only_sub_matches) {
    const std::size_t first = only_sub_matches ? 2 : omit_number ? 1 : 0;
    Text out;
    for (const std::vector<Text>& row : rows) {
        for (std::size_t c = first; c < row.size(); ++c) {
            if (c != first) {
                out += '\t';
            }
            append_cell(out, row[c]);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace xlt::match
