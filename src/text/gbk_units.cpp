#include "text/gbk_units.h"

#include <utility>

#include "text/gbk_convert.h"

namespace xlt::gbk {

std::u16string decode(std::string_view bytes, std::u16string buffer) {
    return convert::gbk_to_utf16(bytes, std::move(buffer));
}

std::string encode(std::u16string_view units) {
    return convert::utf16_to_gbk(units);
}

const char16_t* pair_units() {
    return convert::gbk_pair_units();
}

}  // namespace xlt::gbk
