/*
 * Ties the owner's thread to the daemon worker through two pairs of ports. start() gives the
 * worker the sending ends of two receiving ports, and the worker answers on each with a sending
 * end of its own. onMessage() and onCommand() keep those in m_lines and m_commands, which send()
 * and select() need before they can return true. Each message goes out raw first and typed second.
 */
#include "link/instrument_link.h"

#include "link/connection_registry.h"
#include "link/protocol.h"

InstrumentLink::InstrumentLink(QObject* parent) : QObject(parent) {}

InstrumentLink::~InstrumentLink() {
    stop();
}

quint16 InstrumentLink::start(quint16 port) {
    // The ports exist before anything can wait, so a stop can always close them.
    m_messagePort = std::make_unique<ReceivePort>();
    m_commandPort = std::make_unique<ReceivePort>();
    // Whatever the worker posts before the listen() calls below is held by the ports, so nothing
    // sent this early is lost.
    m_worker = runTcpDaemon({m_messagePort->sendPort(), m_commandPort->sendPort()}, port);
    // Commands first: the worker's command port must be known before its first "connected:".
    m_commandPort->listen([this](const PortMessage& m) { onCommand(m); });
    m_messagePort->listen([this](const PortMessage& m) { onMessage(m); });
    m_port = m_worker->port();
    if (m_port != 0)
        emit listening(m_port);
    else
        emit listenFailed(m_worker->listenError());
    return m_port;
}

void InstrumentLink::stop() {
    // Runs again from the destructor after an explicit stop(), hence the null tests here and
    // below.
    if (m_worker) {
        m_worker->stop();
        m_worker.reset();
    }
    if (m_messagePort)
        m_messagePort->close();
    if (m_commandPort)
        m_commandPort->close();
}

bool InstrumentLink::send(const QString& line) const {
    return m_lines && m_lines->send(PortMessage::ofText(line));
}

bool InstrumentLink::select(qint64 id) const {
    return m_commands &&
           m_commands->send(PortMessage::ofText(QStringLiteral("select:") + QString::number(id)));
}

void InstrumentLink::onMessage(const PortMessage& message) {
    if (message.isPort())
        m_lines = *message.port;
    emit messageReceived(message);
    // A port hand-over carries no lines, so this loop does nothing for it.
    for (const QString& text : message.lines)
        emit line(text);
}

void InstrumentLink::onCommand(const PortMessage& message) {
    if (message.isPort())
        m_commands = *message.port;
    emit commandReceived(message);
    if (message.isPort())
        return;
    if (message.text.startsWith(QLatin1String("ERROR:"))) {
        // Drops the six characters of the prefix: "ERROR:timed out" is kept as "timed out" until
        // the next disconnect event picks it up.
        m_lastError = message.text.mid(6);
        return;
    }
    try {
        if (const auto event = ConnectionRegistry::parseEvent(message.text)) {
            // The exchange empties m_lastError as it is read, so one error explains one disconnect
            // and a later one does not inherit it.
            if (event->kind == ConnectionEvent::Kind::Connected)
                emit connected(event->id, event->address);
            else
                emit disconnected(event->id, event->address, std::exchange(m_lastError, QString()));
        }
    } catch (const ProtocolError&) {
        // A malformed event is the receiver of commandReceived's to report.
    }
}
