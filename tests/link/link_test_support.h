#pragma once

#include "qt_test_app.h"

#include "link/message_port.h"
#include "shell/home_state.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace linktest {

using ::ensureApp;

// Waits on the event loop until `done` holds; false after `ms`.
template <typename F> bool waitFor(F done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
}

// One receiving port that keeps what arrives, in order.
struct PortLog {
    ReceivePort port;
    QList<PortMessage> received;

    PortLog() {
        port.listen([this](const PortMessage& m) { received.append(m); });
    }
    QStringList texts() const {
        QStringList out;
        for (const PortMessage& m : received)
            if (!m.isPort())
                out.append(m.text);
        return out;
    }
};

} // namespace linktest

// Reaches the page's private port handlers, as the worker's messages would.
struct LinkTestAccess {
    static void message(MyHomePageState& s, const PortMessage& m) { s.handleDaemonMessage(m); }
    static void command(MyHomePageState& s, const PortMessage& m) { s.handleDaemonCommand(m); }
    static void line(MyHomePageState& s, const QString& text) { message(s, PortMessage::ofText(text)); }
    static void event(MyHomePageState& s, const QString& text) { command(s, PortMessage::ofText(text)); }
};
