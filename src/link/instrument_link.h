#pragma once

#include "link/daemon_worker.h"
#include "link/message_port.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The application's end of the instrument link: starts and stops the daemon worker on its own
// thread, receives the worker's two ports, and writes lines and "select:" commands to it. It
// passes every message of the worker on in order, as it arrived, and also as typed events for
// callers that need no more (vesk-cli, tests). Lives on the thread that creates it.
class InstrumentLink : public QObject {
    Q_OBJECT
  public:
    explicit InstrumentLink(QObject* parent = nullptr);
    ~InstrumentLink() override;

    // Creates the two receiving ports at once, then starts the worker on `port` (0: an
    // ephemeral one) and returns once it runs. Returns the port bound, or 0 when binding failed.
    quint16 start(quint16 port = 9292);
    // Ends the worker at once, with every connection, and closes the two ports.
    void stop();

    // A line for the selected instrument (all while none is selected); false while the worker's
    // port has not arrived, or after its start failed.
    bool send(const QString& line) const;
    // "select:" + id to the worker; false while its port has not arrived.
    bool select(qint64 id) const;

    quint16 port() const { return m_port; }
    ReceivePort* messagePort() const { return m_messagePort.get(); }
    ReceivePort* commandPort() const { return m_commandPort.get(); }

  signals:
    // Everything that arrives on the two ports, in the order sent (port hand-overs included).
    void messageReceived(const PortMessage& message);
    void commandReceived(const PortMessage& message);
    // The same, typed: an instrument line; a connection accepted or ended.
    void line(const QString& text);
    void connected(qint64 id, const QString& address);
    // `reason`: the read error the worker reported just before, or empty for a peer that closed.
    void disconnected(qint64 id, const QString& address, const QString& reason);
    // The worker bound its port / could not ("Error: " + text also arrives on the command port).
    void listening(quint16 port);
    void listenFailed(const QString& error);

  private:
    void onMessage(const PortMessage& message);
    void onCommand(const PortMessage& message);

    std::unique_ptr<ReceivePort> m_messagePort;
    std::unique_ptr<ReceivePort> m_commandPort;
    std::unique_ptr<DaemonHandle> m_worker;
    std::optional<SendPort> m_lines;    // the worker's inbox for lines to write
    std::optional<SendPort> m_commands; // the worker's inbox for "select:"
    quint16 m_port = 0;
    QString m_lastError; // the worker's last "ERROR:" text, which precedes its "disconnected:"
};
