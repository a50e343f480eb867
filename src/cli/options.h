// What every command of xilitong-cli parses the same way, through one option parser
// (CLI11): "--opt value" and "--opt=value", flags that take no value, "-" for standard
// input wherever a file is read, one set of encoding names, a --help made from the
// options, and usage errors as one line and exit status 2.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "text/codepage.h"
#include "text/text.h"

namespace xlt::cli {

// A usage, file or input error found after parsing: the command prints
// "xilitong-cli COMMAND: message" on its own line and exits with 2.
struct UsageError {
    std::string message;
};

// The code page an encoding name stands for, in any case: utf-8, utf8; gbk, cp936, 936.
std::optional<int> encoding_named(std::string_view name);

// A text given inline (--pattern TEXT) or read from a file (--pattern-file FILE).
struct TextOrFile {
    std::optional<std::string> text;
    std::optional<std::string> file;
    std::string option;  // "--pattern": what an error about the inline text names
};

class Command {
public:
    // `name` as in "xilitong-cli NAME"; `description` heads the help, `footer` ends it.
    Command(std::string_view name, std::string description, std::string footer);

    CLI::App& app() { return app_; }

    CLI::Option* flag(const std::string& name, bool& value, const std::string& description);
    // An option holding a file name: "-" is standard input, an empty name is refused.
    CLI::Option* file(const std::string& name, std::optional<std::string>& path,
                      const std::string& description);
    // --NAME TEXT and --NAME-file FILE, exactly one of the two to be given.
    void text_or_file(const std::string& name, TextOrFile& into, const std::string& description);
    // --encoding: files and output in UTF-8 (the default) or GBK.
    void encoding(int& codepage, const std::string& description);
    // --timeout SECONDS: from 0 (no limit) up.
    void timeout(double& seconds);

    // Parses `args` and runs `body`. Returns what `body` returns; 0 after printing the
    // help; 2 after a usage error, from the parser or a UsageError thrown by `body`.
    int run(const Args& args, Streams& io, const std::function<int()>& body);

private:
    std::optional<std::string> misplaced_value(const Args& args) const;

    std::string name_;
    CLI::App app_;
    std::vector<std::pair<std::string, TextOrFile*>> text_or_files_;
};

// What match and replace both take: the component's options, the encoding of files and
// output, and the run's time limit.
struct RunOptions {
    bool case_sensitive = false;
    bool multiline = false;
    bool no_global = false;
    bool quotes = false;
    int codepage = text::kUtf8;
    double timeout_seconds = 5;
};

// --case-sensitive, --multiline, --no-global, --quotes, --encoding and --timeout.
void declare_run_options(Command& command, RunOptions& options,
                         const std::string& encoding_description);

// Where the texts of a command come from and where it says what became of them.
struct Inputs {
    std::string_view command;  // as in "xilitong-cli COMMAND"
    int codepage;              // of the files; arguments are UTF-8
    Streams& io;
};

// A character of a UTF-8 input that GBK lacks: its place in the text, and itself.
struct NotInGbkChar {
    std::size_t character;
    std::string utf8;
    char32_t code_point;
};

// `bytes` (of a file when `is_file`, else an argument) as a Text. Refused (UsageError
// naming `what`) when they are not well formed in `codepage` or hold a NUL byte, which a
// Text cannot hold: nothing is dropped unsaid. A UTF-8 byte-order mark is dropped, and in
// GBK an end-of-file mark (0x1A) with nothing but more of them after it, as the window
// reads a file. The characters that GBK lacks become "?", named on standard error
// ("xilitong-cli COMMAND: WHAT: '¥' (U+00A5, character 0) is not in GBK and becomes ?")
// and added to `not_in_gbk` when it is given.
Text decode_text(std::string bytes, int codepage, const std::string& what, const Inputs& in,
                 bool is_file, std::vector<NotInGbkChar>* not_in_gbk = nullptr);

// A text given inline (UTF-8) or read from a file in the inputs' code page, decoded as
// decode_text does.
Text input_text(const TextOrFile& given, const Inputs& in);

// An expression given as a file ends at the file's last line break, which is not part of
// it: `generate` prints one after the expression, and an editor adds one on saving.
std::string without_last_line_break(std::string bytes);

// The expression as input_text reads a text, less a file's last line break.
Text expression_input(const TextOrFile& given, const Inputs& in,
                      std::vector<NotInGbkChar>* not_in_gbk = nullptr);

// All bytes of `path`, or of standard input for "-". Throws UsageError when it cannot be
// read (a folder, or standard input closed, included).
std::string read_input(const std::string& path, std::istream& standard_input);

// Throws UsageError when more than one of the files is "-": standard input is read once.
void check_one_standard_input(
    std::initializer_list<std::pair<const char*, const std::optional<std::string>*>> files);

}  // namespace xlt::cli
