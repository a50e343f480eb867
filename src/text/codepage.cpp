#include "text/codepage.h"

namespace xlt::text {

// Code pages other than UTF-8 are GBK here (the ANSI code page is 936).

std::u16string to_utf16(std::string_view bytes, int codepage) {
    return codepage == kUtf8 ? text::utf8_to_utf16(bytes) : text::gbk_to_utf16(bytes);
}

std::string from_utf16(std::u16string_view units, int codepage) {
    return codepage == kUtf8 ? text::utf16_to_utf8(units) : text::utf16_to_gbk(units);
}

bool is_well_formed(std::string_view bytes, int codepage) {
    return codepage == kUtf8 ? text::is_well_formed_utf8(bytes) : text::is_well_formed_gbk(bytes);
}

}  // namespace xlt::text
