// Writes the case table of case_table.h as C++ source, from ICU's simple upper-case
// mapping as the build machine has it. Runs at build time: the programs themselves fold
// case without ICU, so that no platform ships it.
// usage: make_case_table OUTPUT.cpp
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_case_table OUTPUT.cpp\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << "// Made by make_case_table from ICU " U_ICU_VERSION
           "'s u_toupper: do not edit.\n"
           "#include \"regex/syntax/case_table.h\"\n\nnamespace xlt::regex::syntax::case_table {\n\n"
           "const Mapping kUpper[] = {\n";
    std::size_t count = 0;
    for (UChar32 c = 0; c < 0x10000; ++c) {
        const UChar32 upper = u_toupper(c);
        if (upper != c) {
            out << "    {" << c << ", " << upper << "},\n";
            ++count;
        }
    }
    out << "};\nconst std::size_t kUpperCount = " << count << ";\n"
        << "\n}  // namespace xlt::regex::syntax::case_table\n";
    out.close();
    return out ? 0 : 1;
}
