// The result list as text for the clipboard: one line per match, cells separated by
// tabs, every line ended by CR LF. A cell that holds a tab or a line break is quoted as
// spreadsheets read tab-separated text ("…", a quote inside doubled), so that a match of
// several lines stays one row; other cells are copied as they are.
#pragma once

#include <vector>

#include "text/text.h"

namespace xlt::match {

// `rows` hold the list's cells: 序号, 匹配文本, then the sub-matches. `omit_number`
// leaves out 序号; `only_sub_matches` keeps the sub-match cells alone.
Text rows_as_text(const std::vector<std::vector<Text>>& rows, bool omit_number,
                  bool only_sub_matches);

}  // namespace xlt::match
