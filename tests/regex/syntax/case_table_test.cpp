// The case table written at build time against ICU on the machine that runs the tests:
// ignore-case matching folds every UTF-16 unit as ICU's simple upper-case mapping does,
// except that a non-ASCII character never folds onto an ASCII one (K, the Kelvin sign)
// and a mapping beyond the BMP is not taken.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>

#include "regex/syntax/regexp_translate.h"

namespace xlt::regex::syntax {
namespace {

char16_t icu_canonical(std::uint32_t c) {
    const UChar32 upper = u_toupper(static_cast<UChar32>(c));
    if (upper > 0xFFFF || (c >= 0x80 && upper < 0x80)) {
        return static_cast<char16_t>(c);
    }
    return static_cast<char16_t>(upper);
}

TEST(CaseTableTest, EveryUnitFoldsAsIcuDoes) {
    int differences = 0;
    for (std::uint32_t c = 0; c < 0x10000 && differences < 10; ++c) {
        if (canonical_case(static_cast<char16_t>(c)) != icu_canonical(c)) {
            ADD_FAILURE() << "U+" << std::hex << c << ": table "
                          << static_cast<unsigned>(canonical_case(static_cast<char16_t>(c)))
                          << ", ICU " << static_cast<unsigned>(icu_canonical(c));
            ++differences;
        }
    }
}

TEST(CaseTableTest, Examples) {
    struct Case {
        char16_t unit, canonical;
    };
    const Case cases[] = {
        {u'a', u'A'},           {u'A', u'A'}, {u'\u00E9', u'\u00C9'},  // é
        {u'\u212A', u'\u212A'},                                        // Kelvin sign stays
        {u'\u017F', u'\u017F'},                                        // long s: not onto S
        {u'\u00DF', u'\u00DF'},                                        // ß: no simple upper
        {u'\u03C2', u'\u03A3'},                                        // final sigma
        {u'\u4E2D', u'\u4E2D'},                                        // 中
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonical_case(c.unit), c.canonical) << static_cast<unsigned>(c.unit);
    }
    EXPECT_EQ(case_representative(u'\u03C3'), case_representative(u'\u03C2'));  // σ ς Σ
}

}  // namespace
}  // namespace xlt::regex::syntax
