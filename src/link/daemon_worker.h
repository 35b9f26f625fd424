#pragma once

#include "link/message_port.h"
#include "shell/version.h"

#include <QList>

#include <memory>

// Handle of a running daemon worker: its thread, its event loop and everything it owns.
class DaemonHandle {
  public:
    virtual ~DaemonHandle() = default;
    // Ends the worker at once, not after its current event, and with it every connection.
    virtual void stop() = 0;
    // The port the worker listens on, or 0 when binding failed (listenError() says why).
    virtual quint16 port() const = 0;
    virtual QString listenError() const = 0;
};

// Starts the daemon worker on its own thread. `ports` are the page's message port (0) and
// command port (1). Returns once the worker runs on its thread: it then binds `port` on the
// IPv4 any-address (0 binds an ephemeral port, which "Server started on port N" names).
std::unique_ptr<DaemonHandle> runTcpDaemon(const QList<SendPort>& ports, quint16 port = 9292);
