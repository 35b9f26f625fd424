#pragma once

#include "test_support.h"

#include "link/message_port.h"

#include <QList>
#include <QStringList>

namespace linktest {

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
