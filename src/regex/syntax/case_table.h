// ICU's simple upper-case mapping of every UTF-16 unit that has one, written at build
// time by make_case_table (generated/case_table.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace xlt::regex::syntax::case_table {

struct Mapping {
    std::uint32_t unit;
    std::uint32_t upper;  // may lie beyond the BMP
};

// Sorted by unit; units that map onto themselves are left out.
extern const Mapping kUpper[];
extern const std::size_t kUpperCount;

}  // namespace xlt::regex::syntax::case_table
