// Writes the tables of gbk_tables.h as C++ source, from ICU's converter for code page 936
// as the system has it (GBK with the euro sign at 0x80), set up as the program's
// conversions used it before they went through tables: "?" for every character the code
// page lacks. Runs at build time: the programs themselves convert without ICU.
// usage: make_gbk_tables OUTPUT.cpp
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

void substitute_every_character(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                                UChar32, UConverterCallbackReason reason, UErrorCode* status) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) {
        return;
    }
    *status = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

std::u16string decode(UConverter* c, const std::string& bytes) {
    ucnv_reset(c);
    UErrorCode status = U_ZERO_ERROR;
    std::u16string out(bytes.size() + 1, u'\0');
    const int32_t length = ucnv_toUChars(c, out.data(), static_cast<int32_t>(out.size()),
                                         bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    out.resize(U_SUCCESS(status) ? length : 0);
    return out;
}

std::string encode(UConverter* c, char16_t unit) {
    ucnv_reset(c);
    UErrorCode status = U_ZERO_ERROR;
    char out[8];
    const int32_t length = ucnv_fromUChars(c, out, sizeof out, &unit, 1, &status);
    return U_SUCCESS(status) ? std::string(out, length) : std::string();
}

bool is_trail(unsigned b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

void write_array(std::ofstream& out, const char* declaration, const std::vector<unsigned>& values) {
    out << declaration << " = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << values[i] << ",";
    }
    out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_gbk_tables OUTPUT.cpp\n");
        return 2;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> converter(
        ucnv_open("windows-936-2000", &status));
    if (U_SUCCESS(status)) {
        ucnv_setSubstChars(converter.get(), "?", 1, &status);
        ucnv_setFromUCallBack(converter.get(), substitute_every_character, nullptr, nullptr,
                              nullptr, &status);
    }
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "make_gbk_tables: no converter for code page 936: %s\n",
                     u_errorName(status));
        return 1;
    }
    UConverter* c = converter.get();

    std::vector<unsigned> pairs(126 * 256, 0);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            if (!is_trail(trail)) {
                continue;
            }
            const std::u16string units =
                decode(c, {static_cast<char>(lead), static_cast<char>(trail)});
            // Every pair of the code page is one character in the BMP (the converter relies
            // on it: a lead byte that decodes to U+FFFD is one without its second byte).
            if (units.size() != 1 || units[0] < 0x80 || units[0] == 0xFFFD ||
                (units[0] >= 0xD800 && units[0] <= 0xDFFF)) {
                std::fprintf(stderr, "make_gbk_tables: %02X %02X is not one character\n", lead,
                             trail);
                return 1;
            }
            pairs[(lead - 0x81) * 256 + trail] = units[0];
        }
    }
    std::vector<unsigned> bytes(0x10000, 0);
    for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            continue;  // a surrogate is never a character of its own
        }
        const std::string b = encode(c, static_cast<char16_t>(unit));
        if (b.size() == 1 && (b[0] != '?' || unit == '?')) {
            bytes[unit] = static_cast<unsigned char>(b[0]);
        } else if (b.size() == 2) {
            bytes[unit] = static_cast<unsigned char>(b[0]) << 8 | static_cast<unsigned char>(b[1]);
        }
    }
    const std::u16string high = decode(c, "\x80\xFF");
    if (high.size() != 2) {
        std::fprintf(stderr, "make_gbk_tables: 0x80 and 0xFF are not one character each\n");
        return 1;
    }

    std::ofstream out(argv[1], std::ios::binary);
    out << "// Made by make_gbk_tables from ICU's windows-936-2000 converter: do not edit.\n"
           "#include \"text/gbk_tables.h\"\n\nnamespace xlt::text::gbk_tables {\n\n";
    write_array(out, "const char16_t kPairUnits[kPairCount]", pairs);
    write_array(out, "const std::uint16_t kUnitBytes[0x10000]", bytes);
    out << "const char16_t kByte80Unit = " << static_cast<unsigned>(high[0]) << ";\n"
        << "const char16_t kByteFFUnit = " << static_cast<unsigned>(high[1]) << ";\n"
        << "\n}  // namespace xlt::text::gbk_tables\n";
    out.close();
    return out ? 0 : 1;
}
