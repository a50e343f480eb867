// Saves the window's state over and over through the state writer, and prints the number
// of each save once it is in the files: the program the kill test kills.
// Usage: state_save_loop FOLDER FIRST_NUMBER
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/state_writer.h"
#include "save_loop_state.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: state_save_loop FOLDER FIRST_NUMBER\n");
        return 2;
    }
    xlt::app::StateWriter writer(argv[1]);
    for (std::uint64_t n = std::strtoull(argv[2], nullptr, 10);; ++n) {
        if (!writer.save_and_wait(xlt::test::loop_state(n)).ok()) {
            return 1;
        }
        std::printf("%llu\n", static_cast<unsigned long long>(n));
        std::fflush(stdout);
    }
}
