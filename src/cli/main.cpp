// xilitong-cli: the generator, the match engine and the code generator of the window,
// for scripts and tests.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"

namespace {

struct Command {
    std::string_view name;
    int (*run)(const xlt::cli::Args&, xlt::cli::Streams&);
    std::string_view summary;
};

// One line per subcommand.
const std::vector<Command> kCommands = {
    {"generate", xlt::cli::run_generate, "an expression from a sample text and its targets"},
    {"code", xlt::cli::run_code, "Easy Language code that applies an expression"},
    {"match", xlt::cli::run_match, "the matches of an expression in a source file"},
    {"explain", xlt::cli::run_explain, "what each construct of an expression means"},
    {"replace", xlt::cli::run_replace, "a source file with the matches of an expression replaced"},
};

void print_usage(std::ostream& out) {
    out << "usage: xilitong-cli COMMAND [OPTIONS]\n\ncommands:\n";
    for (const Command& c : kCommands) {
        out << "  " << c.name << std::string(10 - c.name.size(), ' ') << c.summary << '\n';
    }
    out << "\noptions:\n  --help     this text\n  --version  the program's version\n";
    out << "\n'xilitong-cli COMMAND --help' describes a command's options.\n";
}

// Output that could not be written (a full disk, a closed standard output) fails the
// command: a script must not take a cut report for a whole one.
int finish(const xlt::cli::ConsoleSetup& console, int status) {
    const std::string failure = console.output_closed()
                                    ? "standard output is closed"
                                    : xlt::cli::finish_standard_output(std::cout);
    if (failure.empty()) {
        return status;
    }
    std::cerr << "xilitong-cli: cannot write the output: " << failure << '\n';
    return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
    const xlt::cli::ConsoleSetup console;
    std::ios::sync_with_stdio(false);
    if (console.input_closed()) {
        std::cin.setstate(std::ios::badbit);
    }
    xlt::cli::Streams io{std::cin, std::cout, std::cerr};
    const std::vector<std::string> arguments = xlt::cli::utf8_arguments(argc, argv);
    if (arguments.size() < 2) {
        print_usage(std::cerr);
        return 2;
    }
    const std::string_view name = arguments[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_usage(std::cout);
        return finish(console, 0);
    }
    if (name == "--version") {
        std::cout << "xilitong-cli " XLT_VERSION "\n";
        return finish(console, 0);
    }
    for (const Command& c : kCommands) {
        if (c.name == name) {
            const xlt::cli::Args args(arguments.begin() + 2, arguments.end());
            return finish(console, c.run(args, io));
        }
    }
    std::cerr << "xilitong-cli: unknown command '" << name << "' (see --help)\n";
    return 2;
}
