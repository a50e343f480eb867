// What a long command shows while it runs: the busy cursor, and in the status bar what is
// being done with the seconds so far.
#pragma once

#include <chrono>
#include <string_view>

#include "ui/controls.h"

namespace xlt::app {

// A long command shows that it is busy from kBusyAfter on, its elapsed time counted every
// kBusyTickMs.
constexpr auto kBusyAfter = std::chrono::milliseconds(300);
constexpr int kBusyTickMs = 100;

// From kBusyAfter on: the busy cursor, and in the message part of `status` what is being
// done (UTF-8) with the seconds since `started`.
void show_busy(ui::StatusBar& status, std::chrono::steady_clock::time_point started,
               std::string_view doing);

}  // namespace xlt::app
