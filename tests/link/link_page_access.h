#pragma once

#include "link/message_port.h"
#include "shell/page/home_state.h"

// Reaches the page's private port handlers, as the worker's messages would.
struct LinkTestAccess {
    static void message(MyHomePageState& s, const PortMessage& m) { s.handleDaemonMessage(m); }
    static void command(MyHomePageState& s, const PortMessage& m) { s.handleDaemonCommand(m); }
    static void line(MyHomePageState& s, const QString& text) { message(s, PortMessage::ofLines({text})); }
    static void event(MyHomePageState& s, const QString& text) { command(s, PortMessage::ofText(text)); }
};
