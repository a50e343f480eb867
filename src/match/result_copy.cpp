#include "match/result_copy.h"

namespace xlt::match {

Text rows_as_text(const std::vector<std::vector<Text>>& rows, bool omit_number,
                  bool only_sub_matches) {
    const std::size_t first = only_sub_matches ? 2 : omit_number ? 1 : 0;
    Text out;
    for (const std::vector<Text>& row : rows) {
        for (std::size_t c = first; c < row.size(); ++c) {
            if (c != first) {
                out += '\t';
            }
            out += row[c];
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace xlt::match
