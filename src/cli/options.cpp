/*
 * Holds the command-line parsing and input reading that every command shares. A Command wraps one
 * CLI11 app whose option callbacks write straight into variables the caller owns, so those
 * variables must outlive run. run checks the raw arguments for misplaced values, parses, checks
 * that each text-or-file pair got exactly one source, and only then calls the body. Parser errors
 * and UsageError become one line on standard error and status 2. The free functions serve bodies:
 * read_input fetches raw bytes, decode_text validates them and turns UTF-8 into GBK in place, and
 * input_text and expression_input join the two.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "cli/console.h"
#include "text/codepage.h"
#include "text/gbk_convert.h"
#include "text/text.h"

namespace xlt::cli {

// Lowercases a copy byte by byte through unsigned char, so "UTF-8" and "Cp936" both match; any
// other name, an empty one included, gives nullopt.
std::optional<int> encoding_named(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "utf-8" || lower == "utf8") {
        return text::kUtf8;
    }
    if (lower == "gbk" || lower == "cp936" || lower == "936") {
        return text::kGbk;
    }
    return std::nullopt;
}

// The app is named "xilitong-cli NAME", the same prefix that run puts in front of every error
// line.
Command::Command(std::string_view name, std::string description, std::string footer)
    : name_(name), app_(std::move(description), "xilitong-cli " + std::string(name)) {
    app_.footer(std::move(footer));
    app_.set_help_flag("-h,--help", "this text");
    // A flag takes no value: "--json=yes" is an error, not a quiet yes.
    app_.option_defaults()->disable_flag_override();
    app_.get_formatter()->column_width(26);
}

// Binds `value` by reference, so the bool must outlive parsing.
CLI::Option* Command::flag(const std::string& name, bool& value, const std::string& description) {
    return app_.add_flag(name, value, description);
}

// `name` is captured by copy because the parameter reference would be gone by the time the parser
// runs the callback. An empty value such as "--source-file=" throws a ValidationError, which run
// reports with status 2; `path` is set only on success.
CLI::Option* Command::file(const std::string& name, std::optional<std::string>& path,
                           const std::string& description) {
    return app_
        .add_option_function<std::string>(
            name,
            [&path, name](const std::string& value) {
                if (value.empty()) {
                    throw CLI::ValidationError(name, "needs a file name");
                }
                path = value;
            },
            description)
        ->type_name("FILE");
}

// Registers --NAME (inline text) and --NAME-file (through file). It records the pair so run can
// check, after parsing, that exactly one was given. For "--pattern" this yields --pattern and
// --pattern-file. `into` is kept by pointer and must outlive run.
void Command::text_or_file(const std::string& name, TextOrFile& into,
                           const std::string& description) {
    into.option = name;
    app_.add_option_function<std::string>(
            name, [&into](const std::string& value) { into.text = value; }, description)
        ->type_name("TEXT");
    file(name + "-file", into.file, "read " + description + " from FILE (\"-\": standard input)");
    text_or_files_.emplace_back(name, &into);
}

// `codepage` is written only for a known name, so an omitted option keeps the caller's default; an
// unknown name is quoted back in the ValidationError.
void Command::encoding(int& codepage, const std::string& description) {
    app_.add_option_function<std::string>(
            "--encoding",
            [&codepage](const std::string& value) {
                const std::optional<int> found = encoding_named(value);
                if (!found) {
                    throw CLI::ValidationError("--encoding",
                                               "unknown encoding '" + value + "' (utf-8 or gbk)");
                }
                codepage = *found;
            },
            description + " (utf-8, the default, or gbk; also utf8, cp936, any case)")
        ->type_name("ENC");
}

// Whether a value is accepted is up to parse_timeout; on nullopt the value is quoted back in the
// error, and `seconds` keeps its default.
void Command::timeout(double& seconds) {
    app_.add_option_function<std::string>(
            "--timeout",
            [&seconds](const std::string& value) {
                const std::optional<double> parsed = parse_timeout(value);
                if (!parsed) {
                    throw CLI::ValidationError("--timeout",
                                               "needs a number of seconds from 0 (no limit) up, "
                                               "not '" +
                                                   value + "'");
                }
                seconds = *parsed;
            },
            "stop the run after SECONDS (default 5, 0 for no limit)")
        ->type_name("SECONDS");
}

// The parser's own words for a value given to a flag, or for a last option without its
// value, are unclear; these two say what is wrong.
std::optional<std::string> Command::misplaced_value(const Args& args) const {
    // Scans the raw arguments before parsing. Only "--" options known to the app are checked;
    // short options and unknown names are left to the parser. Example: for a flag --json,
    // "--json=yes" gives "--json takes no value, not '--json=yes'", and a trailing "--pattern"
    // gives "--pattern needs a value".
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--")) {
            continue;
        }
        const std::size_t equals = arg.find('=');
        // With no '=' the search gives npos, and substr(0, npos) is the whole argument.
        const CLI::Option* option = app_.get_option_no_throw(arg.substr(0, equals));
        if (option == nullptr) {
            continue;
        }
        // A flag expects at most zero items, so any positive maximum marks an option that takes a
        // value.
        const bool takes_value = option->get_items_expected_max() > 0;
        if (!takes_value && equals != std::string::npos) {
            return arg.substr(0, equals) + " takes no value, not '" + arg + "'";
        }
        if (takes_value && equals == std::string::npos) {
            if (i + 1 == args.size()) {
                return arg + " needs a value";
            }
            // Skipping the next argument keeps a value that begins with "--" from being checked as
            // an option, as in "--pattern --json".
            ++i;  // the value, whatever it looks like
        }
    }
    return std::nullopt;
}

// The order matters: the misplaced-value check, then parsing, which fills the bound variables
// through callbacks, then the pair check, which reads what those callbacks set. Any exception
// other than the four caught propagates to the caller.
int Command::run(const Args& args, Streams& io, const std::function<int()>& body) {
    const auto fail = [&](const std::string& message) {
        io.err << "xilitong-cli " << name_ << ": " << message << '\n';
        return 2;
    };
    try {
        if (const std::optional<std::string> message = misplaced_value(args)) {
            return fail(*message + " (see --help)");
        }
        // The parser takes its arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app_.parse(reversed);
        // Runs after parse because the text and file fields are set only by the callbacks.
        for (const auto& [name, given] : text_or_files_) {
            if (given->text && given->file) {
                return fail("give one of " + name + " and " + name + "-file");
            }
            if (!given->text && !given->file) {
                return fail("needs " + name + " or " + name + "-file (see --help)");
            }
        }
        return body();
    } catch (const CLI::CallForHelp&) {
        io.out << app_.help();
        return 0;
    } catch (const CLI::ExtrasError&) {
        // Names the first argument the parser left over, such as a stray positional word or an
        // unknown option.
        return fail("unknown argument '" + app_.remaining().front() + "' (see --help)");
    } catch (const CLI::ParseError& error) {
        // Covers the parser's other errors, including the ValidationErrors thrown by the callbacks
        // above.
        return fail(std::string(error.what()) + " (see --help)");
    } catch (const UsageError& error) {
        // UsageError comes from the body, e.g. from read_input, decode_text or
        // check_one_standard_input.
        return fail(error.message);
    }
}

namespace {

// Everything left in `in`: the `expected_size` bytes of a file straight into a string of
// that size, then (and from a pipe) in large blocks.
std::string read_all(std::istream& in, std::size_t expected_size) {
    // For standard input the caller passes 0, so this first read takes nothing and all bytes come
    // from the block loop.
    std::string bytes(expected_size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(expected_size));
    // gcount trims the string when the file held fewer bytes than its reported size.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (!in) {
        return bytes;  // at the end already, or a failed read that the caller sees
    }
    std::vector<char> block(std::size_t{1} << 16);
    // The last block is short, so read fails but gcount is still positive and those bytes are
    // kept; the next pass reads nothing and the loop ends. Blocks are 64 KiB.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

}  // namespace

std::string read_input(const std::string& path, std::istream& standard_input) {
    if (path == "-") {
        // Closed when the program started (see ConsoleSetup), or a read that failed: an
        // error, never an empty text.
        if (standard_input.bad()) {
            throw UsageError{"cannot read standard input: it is closed"};
        }
        // errno is cleared so that a value left over from an earlier call is not reported as this
        // read's cause.
        errno = 0;
        std::string bytes = read_all(standard_input, 0);
        if (standard_input.bad()) {
            throw UsageError{std::string("cannot read standard input: ") +
                             (errno != 0 ? std::strerror(errno) : "the read failed")};
        }
        return bytes;
    }
    const std::filesystem::path name(native_file_name(path));
    std::error_code error;
    // The error_code overload does not throw; a missing path is not a folder and falls through to
    // the open, which reports it.
    if (std::filesystem::is_directory(name, error)) {
        throw UsageError{"cannot read " + path + ": it is a folder"};
    }
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        throw UsageError{"cannot read " + path + ": " + std::strerror(errno)};
    }
    // When the size cannot be had, 0 is passed and the whole file comes through the block loop.
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    std::string bytes = read_all(file, error ? 0 : static_cast<std::size_t>(size));
    // Only badbit counts: reading up to the end leaves eof and fail set, which is normal here.
    if (file.bad()) {
        throw UsageError{"cannot read " + path + ": " + std::strerror(errno)};
    }
    return bytes;
}

// Each option writes into a field of `options`, whose defaults stand when the option is not given.
void declare_run_options(Command& command, RunOptions& options,
                         const std::string& encoding_description) {
    command.flag("--case-sensitive", options.case_sensitive, "match case");
    command.flag("--multiline", options.multiline, "^ and $ match at line breaks too");
    command.flag("--no-global", options.no_global, "only the first match");
    command.flag("--quotes", options.quotes,
                 "\"#引号\" in the expression stands for a double quote");
    command.encoding(options.codepage, encoding_description);
    command.timeout(options.timeout_seconds);
}

namespace {

// Splits the byte into its high and low nibble, e.g. 0xA5 becomes "0x" + 'A' + '5'.
std::string hex_byte(unsigned char b) {
    static const char* const kDigits = "0123456789ABCDEF";
    return std::string("0x") + kDigits[b >> 4] + kDigits[b & 0xF];
}

// Where the first byte lies that starts no character of GBK, or npos.
std::size_t first_malformed_gbk(std::string_view bytes) {
    // A byte from 0x81 to 0xFE must start a pair whose entry in the table is nonzero. A lead byte
    // at the very end (i + 1 == size) has no trail byte and is reported at its own index.
    const char16_t* pairs = text::gbk_pair_units();
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80 || b == 0x80 || b == 0xFF) {
            ++i;  // 0x80 and 0xFF are characters of their own
        } else if (i + 1 < bytes.size() &&
                   pairs[text::gbk_pair_index(b, static_cast<unsigned char>(bytes[i + 1]))] != 0) {
            i += 2;
        } else {
            return i;
        }
    }
    return std::string_view::npos;
}

// Where the first malformed stretch of `utf8` lies, given what GBK lacks in it (a
// malformed stretch is a U+FFFD there that the bytes do not spell), or npos.
std::size_t first_malformed_utf8(std::string_view utf8,
                                 const std::vector<text::NotInGbk>& missing) {
    // A U+FFFD whose bytes really are EF BF BD was typed as such and is not an error. Example: a
    // lone "\xC3" comes back as U+FFFD at offset 0, its bytes differ, so 0 is returned.
    for (const text::NotInGbk& c : missing) {
        if (c.code_point == 0xFFFD && utf8.substr(c.offset, 3) != "\xEF\xBF\xBD") {
            return c.offset;
        }
    }
    return std::string_view::npos;
}

// A character as it was given, and its code point: "'¥' (U+00A5, character 0)".
std::string describe(std::string_view utf8, const text::NotInGbk& c) {
    char code[16];
    // %04X pads to at least four digits; a five-digit code point such as U+1F600 still fits in 16
    // bytes.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.code_point));
    return "'" + std::string(utf8.substr(c.offset, c.length)) + "' (" + code + ", character " +
           std::to_string(c.character) + ")";
}

// One line on standard error for the characters of `utf8` that become "?" in GBK.
void warn_not_in_gbk(std::string_view utf8, const std::vector<text::NotInGbk>& missing,
                     const std::string& what, const Inputs& in) {
    // Prints nothing when every character is in GBK.
    if (missing.empty()) {
        return;
    }
    // At most three characters are named. Three give "A, B and C"; five give "A, B, C and 2 more",
    // since the joining " and " is used only before the last of all.
    constexpr std::size_t kNamed = 3;
    std::string line = "xilitong-cli " + std::string(in.command) + ": " + what + ": ";
    for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i) {
        if (i > 0) {
            line += i + 1 == missing.size() ? " and " : ", ";
        }
        line += describe(utf8, missing[i]);
    }
    if (missing.size() > kNamed) {
        line += " and " + std::to_string(missing.size() - kNamed) + " more";
    }
    line += missing.size() == 1 ? " is not in GBK and becomes ?" : " are not in GBK and become ?";
    in.io.err << line << '\n';
}

}  // namespace

Text decode_text(std::string bytes, int codepage, const std::string& what, const Inputs& in,
                 bool is_file, std::vector<NotInGbkChar>* not_in_gbk) {
    // Any code page other than kGbk is handled as UTF-8.
    const bool utf8 = codepage != text::kGbk;
    // The bytes after a byte-order mark, which the conversion leaves out.
    const std::size_t mark = utf8 && bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const std::string_view all = bytes;
    const std::string_view body = all.substr(mark);
    // The NUL's position, like every byte position reported below, is counted in `body`, after any
    // byte-order mark.
    if (const std::size_t nul = body.find('\0'); nul != std::string::npos) {
        throw UsageError{what + " holds a NUL byte (byte " + std::to_string(nul) +
                         "), which a text cannot hold"};
    }
    // Computed once: it finds the malformed stretches and also names the characters that become
    // "?".
    const std::vector<text::NotInGbk> missing =
        utf8 ? text::chars_not_in_gbk(body) : std::vector<text::NotInGbk>();
    if (const std::size_t bad =
            utf8 ? first_malformed_utf8(body, missing) : first_malformed_gbk(body);
        bad != std::string::npos) {
        throw UsageError{what + " is not valid " + (utf8 ? "UTF-8" : "GBK") + ": byte " +
                         std::to_string(bad) + " (" +
                         hex_byte(static_cast<unsigned char>(body[bad])) + ") starts no character" +
                         (utf8 && is_file ? "; for a GBK file give --encoding gbk" : "")};
    }
    if (utf8) {
        // The warning is printed, and the list filled, before conversion, because the offsets
        // refer to the UTF-8 bytes.
        warn_not_in_gbk(body, missing, what, in);
        if (not_in_gbk != nullptr) {
            for (const text::NotInGbk& c : missing) {
                not_in_gbk->push_back(
                    {c.character, std::string(body.substr(c.offset, c.length)), c.code_point});
            }
        }
        // In place: GBK never takes more bytes, and the page is held once.
        text::utf8_to_gbk_in_place(bytes, mark);
        return bytes;
    }
    // The end-of-file mark ends a GBK text as the window reads it; a text after it
    // would be lost.
    const std::size_t read = text::file_text_size(bytes);
    // Only more 0x1A bytes may follow the mark. For example "ab\x1A\x1A" is cut to "ab", while
    // "ab\x1Acd" is refused, naming byte 2.
    if (bytes.find_first_not_of('\x1A', read) != std::string::npos) {
        throw UsageError{what + " holds an end-of-file mark (0x1A, byte " + std::to_string(read) +
                         ") with text after it"};
    }
    bytes.resize(read);
    return bytes;
}

// Inline text is always UTF-8 whatever --encoding says, and its errors name the option; file text
// uses the inputs' code page, and "-" is named "standard input" in messages.
Text input_text(const TextOrFile& given, const Inputs& in) {
    if (given.text) {
        return decode_text(*given.text, text::kUtf8, given.option, in, false);
    }
    const std::string& path = *given.file;
    return decode_text(read_input(path, in.io.in), in.codepage,
                       path == "-" ? "standard input" : path, in, true);
}

// Removes at most one break: "a\n\n" becomes "a\n", "a\r\n" becomes "a", and a lone "\r" stays.
std::string without_last_line_break(std::string bytes) {
    if (bytes.ends_with("\r\n")) {
        bytes.resize(bytes.size() - 2);
    } else if (bytes.ends_with('\n')) {
        bytes.pop_back();
    }
    return bytes;
}

// Differs from input_text only in cutting the file's last line break, which happens on the raw
// bytes before decoding, and in passing `not_in_gbk` on.
Text expression_input(const TextOrFile& given, const Inputs& in,
                      std::vector<NotInGbkChar>* not_in_gbk) {
    if (given.text) {
        return decode_text(*given.text, text::kUtf8, given.option, in, false, not_in_gbk);
    }
    const std::string& path = *given.file;
    return decode_text(without_last_line_break(read_input(path, in.io.in)), in.codepage,
                       path == "-" ? "standard input" : path, in, true, not_in_gbk);
}

// Must run before any input is read, since the first reader would take all of standard input. Only
// the first two such options are named, e.g. "--pattern-file and --source-file cannot both be read
// from standard input".
void check_one_standard_input(
    std::initializer_list<std::pair<const char*, const std::optional<std::string>*>> files) {
    std::vector<std::string> from_input;
    for (const auto& [name, path] : files) {
        if (*path && **path == "-") {
            from_input.emplace_back(name);
        }
    }
    if (from_input.size() > 1) {
        throw UsageError{from_input[0] + " and " + from_input[1] +
                         " cannot both be read from standard input"};
    }
}

}  // namespace xlt::cli
