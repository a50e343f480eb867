// The one toolkit instance of a window test program.
#pragma once

#include <QtGlobal>

#include "ui/application.h"

namespace xlt::test {

// Made on first use and never destroyed: the toolkit must outlive the test framework's
// own static input devices, which go at exit in no set order.
inline void ensure_application() {
    // Wine hands no QT_* variable to a Windows program, so under it the tests name their
    // platform (offscreen) in a variable of our own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("XLT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", qgetenv("XLT_QPA_PLATFORM"));
    }
    static int argc = 1;
    static char name[] = "xilitong-test";
    static char* argv[] = {name, nullptr};
    static ui::Application* application = new ui::Application(argc, argv);
    (void)application;
}

}  // namespace xlt::test
