/*
 * Keeps one process-wide dialog handler, which set_handler swaps and show calls; with no handler
 * registered, show returns an empty Answer, meaning cancelled.
 */
#include "sys/file_dialog.h"

#include <utility>

namespace xlt::sys::file_dialog {
namespace {

Handler& registered() {
    static Handler handler;
    return handler;
}

}  // namespace

Handler set_handler(Handler handler) {
    return std::exchange(registered(), std::move(handler));
}

Answer show(const Options& options) {
    const Handler& handler = registered();
    return handler ? handler(options) : Answer{};
}

}  // namespace xlt::sys::file_dialog
