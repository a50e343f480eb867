// The subcommands of xilitong-cli. Each takes the arguments after its name and the
// three standard streams, and returns the exit status: 0 success, 1 a negative result
// the command documents, 2 a usage, file or input error (one line on `err`).
#pragma once

#include <cstdlib>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace xlt::cli {

struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

using Args = std::vector<std::string>;

// The value of --timeout: seconds from 0 (no limit) up; nullopt when it is no such number.
inline std::optional<double> parse_timeout(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e6) {
        return std::nullopt;
    }
    return seconds;
}

int run_generate(const Args&, Streams&);
int run_code(const Args&, Streams&);
int run_match(const Args&, Streams&);
int run_replace(const Args&, Streams&);
int run_explain(const Args&, Streams&);

}  // namespace xlt::cli
