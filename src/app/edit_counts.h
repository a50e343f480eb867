// How often the two boxes a run reads have been edited: a run or a load that started before
// an edit no longer stands for what the box holds.
#pragma once

#include <cstdint>

namespace xlt::app {

struct EditCounts {
    std::uint64_t source = 0;      // 编辑框_源文本
    std::uint64_t expression = 0;  // 编辑框_表达式
};

}  // namespace xlt::app
