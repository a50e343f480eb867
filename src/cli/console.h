// What the command line and the console need on each system, so that a script gets the
// same bytes everywhere.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace xlt::cli {

// The program's arguments, the program's name first, as UTF-8. On Windows they are read
// from the wide command line: argv holds them in the ANSI code page, which cannot hold
// every Chinese character. Elsewhere argv as it is.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// For the run of the program: on Windows standard input, output and error in binary mode
// (no CR added before each LF, no Ctrl-Z taken as the end), so that redirected output is
// byte for byte what it is on Linux; and a console the output goes to shows UTF-8 (its
// output code page set to 65001, the old one restored at the end), so that Chinese in
// the JSON and the messages reads right in cmd.exe. Elsewhere: standard input or output
// closed when the program starts is opened on the null device the wrong way round (input
// for writing, output for reading), so that no file the program opens takes its number
// and every read or write of it fails. Everywhere, input_closed() and output_closed() say
// which was closed.
class ConsoleSetup {
public:
    ConsoleSetup();
    ~ConsoleSetup();
    ConsoleSetup(const ConsoleSetup&) = delete;
    ConsoleSetup& operator=(const ConsoleSetup&) = delete;

    bool input_closed() const { return input_closed_; }
    bool output_closed() const { return output_closed_; }

private:
    unsigned old_code_page_ = 0;  // 0 when unchanged
    bool input_closed_ = false;
    bool output_closed_ = false;
};

// Flushes `out`, standard output, and closes it (where the system reports a late write
// error only on closing); an empty string when all of it was written, else why not.
std::string finish_standard_output(std::ostream& out);

// A file's name from UTF-8 as the system opens it (UTF-16 on Windows).
#ifdef _WIN32
std::wstring native_file_name(const std::string& utf8);
#else
std::string native_file_name(const std::string& utf8);
#endif

}  // namespace xlt::cli
