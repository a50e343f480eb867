// The converters against each other and against ICU: the table-driven conversions give
// ICU's results on the input read as UTF-8, as GBK and as UTF-16 (big-endian pairs of
// bytes); the fast GBK decoder and encoder give what the converter gives; the UTF-8 to
// GBK conversion of pages gives, for every character of the text, its GBK bytes or "?"
// where the code page lacks it (ICU, one character at a time, is the reference); the
// general conversions agree with the shortcut; a text is well-formed GBK exactly when
// every lead byte starts a character as text.h cuts them (0x80 and 0xFF are characters
// of their own); the characters found missing from GBK are the "?" that encoding writes.
//
// Input: any bytes, read as GBK, as UTF-8 and as UTF-16 little-endian units.
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "support/conversion_reference.h"
#include "text/codepage.h"
#include "text/encoding.h"
#include "text/gbk_convert.h"
#include "text/text.h"

namespace {

using namespace xlt;
using fuzz::shown;

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// The GBK bytes of one code point, or "?" when the code page lacks it: ICU with the
// stop callback, which fails on a missing character, or writes nothing for a
// default-ignorable one.
std::string reference_gbk(std::u16string_view character) {
    static const std::unique_ptr<UConverter, ConverterCloser> converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open("windows-936-2000", &status);
        ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        return std::unique_ptr<UConverter, ConverterCloser>(c);
    }();
    ucnv_reset(converter.get());
    char out[16];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(converter.get(), out, sizeof out, character.data(),
                                           static_cast<int32_t>(character.size()), &status);
    return U_SUCCESS(status) && length > 0 ? std::string(out, length) : "?";
}

bool well_formed_by_characters(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = text::char_length(bytes, i);
        if (text::is_lead_byte(b) && length != 2) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Every table-driven conversion against ICU's.
    const std::string difference = icu_reference::first_difference(bytes);
    FUZZ_CHECK(difference.empty(), "'" + shown(bytes) + "': " + difference);

    // GBK decoding: the fast decoder and the converter.
    const std::u16string decoded = text::to_utf16(bytes, text::kGbk);
    FUZZ_CHECK(text::gbk_to_utf16(bytes) == decoded,
               "text::gbk_to_utf16 differs on '" + shown(bytes) + "'");
    FUZZ_CHECK(text::is_well_formed(bytes, text::kGbk) == well_formed_by_characters(bytes),
               "well-formedness of '" + shown(bytes) + "' differs from the character cut");

    // UTF-16 encoding: the fast encoder and the converter.
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    }
    const std::string encoded = text::from_utf16(units, text::kGbk);
    FUZZ_CHECK(text::utf16_to_gbk(units) == encoded,
               "text::utf16_to_gbk differs on '" + shown(bytes) + "'");

    // UTF-8 pages to GBK, character by character against ICU.
    const std::string_view text(bytes.data(), std::min(bytes.size(), bytes.find('\0')));
    const Text page = text::utf8_to_gbk(text);
    FUZZ_CHECK(text::wide_to_multibyte(text::multibyte_to_wide(bytes, 0, false), 936, true) == page,
               "the general conversions differ from the shortcut on '" + shown(bytes) + "'");
    const std::u16string wide = text::to_utf16(text, text::kUtf8);
    std::string expected;
    for (std::size_t i = 0; i < wide.size();) {
        std::size_t length = 1;
        if (U16_IS_LEAD(wide[i]) && i + 1 < wide.size() && U16_IS_TRAIL(wide[i + 1])) {
            length = 2;
        }
        expected += reference_gbk(std::u16string_view(wide).substr(i, length));
        i += length;
    }
    FUZZ_CHECK(page == expected, "UTF-8 '" + shown(text) + "' gives '" + shown(page) +
                                     "', expected '" + shown(expected) + "'");

    // The characters found missing from GBK are the "?" that encoding writes: one at each
    // place found, and every "?" that was not one already.
    const auto check_missing = [&](const std::vector<text::NotInGbk>& missing,
                                   const std::string& gbk, std::size_t marks_given,
                                   const char* what) {
        const std::u16string back = text::gbk_to_utf16(gbk);
        const auto marks = static_cast<std::size_t>(std::count(back.begin(), back.end(), u'?'));
        FUZZ_CHECK(marks == missing.size() + marks_given,
                   std::string(what) + " '" + shown(bytes) + "': " + std::to_string(marks) +
                       " \"?\", " + std::to_string(missing.size()) + " found missing");
        for (const text::NotInGbk& c : missing) {
            FUZZ_CHECK(c.character < back.size() && back[c.character] == u'?',
                       std::string(what) + " '" + shown(bytes) + "': no \"?\" at character " +
                           std::to_string(c.character));
        }
    };
    check_missing(text::chars_not_in_gbk(text), page,
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), '?')), "UTF-8");
    check_missing(text::chars_not_in_gbk(std::u16string_view(units)), encoded,
                  static_cast<std::size_t>(std::count(units.begin(), units.end(), u'?')), "UTF-16");
    return 0;
}
