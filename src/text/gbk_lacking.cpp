#include "text/gbk_lacking.h"

#include <bitset>
#include <memory>
#include <string>

#include "text/gbk_convert.h"

namespace xlt::text {
namespace {

// Which BMP code points the encoder writes as a character of their own, found by asking
// the encoder itself once, so that the two never disagree.
const std::bitset<0x10000>& bmp_in_gbk() {
    static const std::unique_ptr<std::bitset<0x10000>> table = [] {
        auto bits = std::make_unique<std::bitset<0x10000>>();
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue;
            }
            const char16_t unit = static_cast<char16_t>(c);
            (*bits)[c] = c == u'?' || utf16_to_gbk(std::u16string_view(&unit, 1)) != "?";
        }
        return bits;
    }();
    return *table;
}

bool is_high(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

bool in_gbk(char32_t code_point) {
    return code_point < 0x10000 && bmp_in_gbk()[code_point];
}

std::vector<LackingChar> lacking_in_gbk(std::u16string_view units) {
    const std::bitset<0x10000>& table = bmp_in_gbk();
    std::vector<LackingChar> out;
    std::size_t index = 0;
    for (std::size_t i = 0; i < units.size(); ++i, ++index) {
        const char16_t u = units[i];
        if (u < 0x80) {
            continue;
        }
        if (is_high(u) && i + 1 < units.size() && is_low(units[i + 1])) {
            const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                               (static_cast<char32_t>(units[i + 1]) - 0xDC00);
            out.push_back({index, c});
            ++i;
        } else if (is_high(u) || is_low(u)) {
            out.push_back({index, 0xFFFD});
        } else if (!table[u]) {
            out.push_back({index, u});
        }
    }
    return out;
}

std::vector<LackingChar> lacking_in_gbk_utf8(std::string_view utf8) {
    bool ascii = true;
    for (const char c : utf8) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        return {};
    }
    return lacking_in_gbk(utf8_to_utf16(utf8));
}

}  // namespace xlt::text
