// 析理通: the window program.
#include <cstring>
#include <iostream>

#include "app/installed.h"
#include "app/main_window.h"
#include "sys/files.h"

namespace {

// Answered before the window toolkit starts, so that they need no display.
const char* const kHelp =
    "usage: xilitong [--help | --version]\n"
    "\n"
    "析理通 writes and tests regular expressions for Easy Language (易语言) programs.\n"
    "Paste a sample text, list the pieces to capture, press 生成 for an expression,\n"
    "test it against a source text and copy the Easy Language code that applies it.\n"
    "\n"
    "The texts and the target list are kept between runs in Yool.ini, Dool.ini,\n"
    "Bool.ini and rool.ini beside the program, the options in options.ini, or all\n"
    "of them in ~/.config/xilitong when the program is installed or its folder is\n"
    "not writable.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "xilitong " XLT_VERSION "\n";
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << kHelp;
        return 0;
    }
    return xlt::app::run_program(argc, argv,
                                 xlt::app::state_folder(xlt::sys::files::executable_directory(),
                                                        xlt::sys::files::user_config_directory()));
}
