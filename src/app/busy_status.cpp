#include "app/busy_status.h"

#include <string>

#include "app/window_indexes.h"
#include "text/codepage.h"
#include "ui/background.h"

namespace xlt::app {

void show_busy(ui::StatusBar& status, std::chrono::steady_clock::time_point started,
               std::string_view doing) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed < kBusyAfter) {
        return;
    }
    ui::set_busy_cursor(true);
    const auto tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
    status.set_part_text(kMessagePart,
                         text::utf8_to_gbk(std::string(doing) + "… " + std::to_string(tenths / 10) +
                                           "." + std::to_string(tenths % 10) + " 秒"));
}

}  // namespace xlt::app
