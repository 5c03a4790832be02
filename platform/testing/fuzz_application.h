#pragma once
// The offscreen Qt application of the fuzz targets that need widgets.

#include "platform/testing/fuzz_support.h"

#include <QApplication>

#include <cstdlib>

namespace platform::testing {

// For LLVMFuzzerInitialize: an offscreen application whose boxes are
// answered. Never destroyed: Qt's font caches would show as leaks at exit.
inline void StartOffscreenApplication(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    AnswerEveryMessageBox();
}

} // namespace platform::testing
