#pragma once

#include <QCoreApplication>

// One QCoreApplication for the whole test process, made on first use: timers, queued calls and
// sockets need one, and gtest's main does not create it.
inline QCoreApplication* ensureApp()
{
    static int argc = 1;
    static char arg0[] = "vesk-test";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app;
}
