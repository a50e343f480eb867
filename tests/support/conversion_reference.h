// The conversions as ICU makes them, the reference that the table-driven converter
// (text/gbk_convert.h) is checked against: UTF-8 with U+FFFD for malformed input, and
// ICU's converter for code page 936 as the system has it (GBK with the euro sign at 0x80)
// writing "?" for every character the code page lacks. And the first difference between
// the two on any bytes.
#pragma once

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "support/printing.h"
#include "text/gbk_convert.h"

namespace xlt::icu_reference {

namespace detail {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// ICU's own substitution skips the default-ignorable characters; the system's converter
// writes "?" for them like for any other missing character.
inline void substitute_every_character(const void*, UConverterFromUnicodeArgs* args, const UChar*,
                                       int32_t, UChar32, UConverterCallbackReason reason,
                                       UErrorCode* status) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) {
        return;
    }
    *status = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

inline UConverter* gbk_converter() {
    thread_local std::unique_ptr<UConverter, ConverterCloser> converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, ConverterCloser> c(ucnv_open("windows-936-2000", &status));
        ucnv_setSubstChars(c.get(), "?", 1, &status);
        ucnv_setFromUCallBack(c.get(), substitute_every_character, nullptr, nullptr, nullptr,
                              &status);
        return c;
    }();
    ucnv_reset(converter.get());
    return converter.get();
}

}  // namespace detail

inline std::u16string utf8_to_utf16(std::string_view bytes) {
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? length : 0);
    return out;
}

inline std::string utf16_to_utf8(std::u16string_view units) {
    std::string out(units.size() * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, units.data(),
                       static_cast<int32_t>(units.size()), '?', nullptr, &status);
    out.resize(U_SUCCESS(status) ? length : 0);
    return out;
}

inline std::u16string gbk_to_utf16(std::string_view bytes) {
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(detail::gbk_converter(), out.data(), static_cast<int32_t>(out.size()),
                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    out.resize(U_SUCCESS(status) ? length : 0);
    return out;
}

inline std::string utf16_to_gbk(std::u16string_view units) {
    std::string out(units.size() * 2 + 2, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(detail::gbk_converter(), out.data(), static_cast<int32_t>(out.size()),
                        units.data(), static_cast<int32_t>(units.size()), &status);
    out.resize(U_SUCCESS(status) ? length : 0);
    return out;
}

inline std::string utf8_to_gbk(std::string_view bytes) {
    return utf16_to_gbk(utf8_to_utf16(bytes));
}
inline std::string gbk_to_utf8(std::string_view bytes) {
    return utf16_to_utf8(gbk_to_utf16(bytes));
}

inline bool is_well_formed_utf8(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_CHAR_FOUND;
}

// Fails on a malformed sequence and on an unassigned one.
inline bool is_well_formed_gbk(std::string_view bytes) {
    UConverter* converter = detail::gbk_converter();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::u16string scratch(bytes.size() + 1, u'\0');
    ucnv_toUChars(converter, scratch.data(), static_cast<int32_t>(scratch.size()), bytes.data(),
                  static_cast<int32_t>(bytes.size()), &status);
    const bool ok = U_SUCCESS(status);
    UErrorCode reset = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                        &reset);
    return ok;
}

using test::hex;

// Every unit as four hex digits, e.g. "0061 4e2d".
inline std::string hex(std::u16string_view units) {
    std::string out;
    char buffer[8];
    for (const char16_t u : units) {
        std::snprintf(buffer, sizeof buffer, out.empty() ? "%04x" : " %04x",
                      static_cast<unsigned>(u));
        out += buffer;
    }
    return out;
}

// Every conversion of `bytes` read as UTF-8, as GBK and, two bytes a unit (big-endian), as
// UTF-16: ours against ICU's. The first difference, or "".
inline std::string first_difference(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                       static_cast<unsigned char>(bytes[i + 1]));
    }
    auto yes_no = [](bool b) { return std::string(b ? "well formed" : "malformed"); };
    const struct {
        const char* name;
        std::string ours;
        std::string icu;
    } rows[] = {
        {"utf8_to_gbk", hex(text::utf8_to_gbk(bytes)), hex(utf8_to_gbk(bytes))},
        {"utf8_to_utf16", hex(text::utf8_to_utf16(bytes)), hex(utf8_to_utf16(bytes))},
        {"is_well_formed_utf8", yes_no(text::is_well_formed_utf8(bytes)),
         yes_no(is_well_formed_utf8(bytes))},
        {"gbk_to_utf16", hex(text::gbk_to_utf16(bytes)), hex(gbk_to_utf16(bytes))},
        {"gbk_to_utf8", hex(text::gbk_to_utf8(bytes)), hex(gbk_to_utf8(bytes))},
        {"is_well_formed_gbk", yes_no(text::is_well_formed_gbk(bytes)),
         yes_no(is_well_formed_gbk(bytes))},
        {"utf16_to_gbk", hex(text::utf16_to_gbk(units)), hex(utf16_to_gbk(units))},
        {"utf16_to_utf8", hex(text::utf16_to_utf8(units)), hex(utf16_to_utf8(units))},
    };
    for (const auto& row : rows) {
        if (row.ours != row.icu) {
            return std::string(row.name) + " gives " + row.ours + "; ICU " + row.icu;
        }
    }
    return "";
}

}  // namespace xlt::icu_reference
