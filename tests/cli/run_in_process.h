// Runs a command of xilitong-cli in this process, with standard input given as a string,
// and keeps what it wrote.
#pragma once

#include <sstream>
#include <string>

#include "cli/commands.h"

namespace xlt::cli {

struct Outcome {
    int status;
    std::string out, err;
};

using CommandFn = int (*)(const Args&, Streams&);

inline Outcome run_in_process(CommandFn command, const Args& args,
                              const std::string& standard_input = "") {
    std::istringstream in(standard_input);
    std::ostringstream out, err;
    Streams io{in, out, err};
    const int status = command(args, io);
    return {status, out.str(), err.str()};
}

}  // namespace xlt::cli
