// The page's side of the instrument link: the worker's ports, the list of connected
// instruments, the selection, the sending of command lines and the line protocol. The rules
// are the link's services (InstrumentLink, ConnectionRegistry, InstrumentSession); here they
// are applied to the page's fields.
#include "link/connection_registry.h"
#include "link/instrument_link.h"
#include "link/instrument_session.h"
#include "shell/console.h"
#include "shell/memory.h"
#include "shell/page/home_state.h"

void MyHomePageState::startServer() {
    daemonWorker = std::make_unique<InstrumentLink>();
    connect(daemonWorker.get(), &InstrumentLink::commandReceived, this,
            &MyHomePageState::handleDaemonCommand);
    connect(daemonWorker.get(), &InstrumentLink::messageReceived, this,
            &MyHomePageState::handleDaemonMessage);
    daemonWorker->start(daemonPort);
    _daemonMessage = daemonWorker->messagePort();
    _daemonCommand = daemonWorker->commandPort();
}

void MyHomePageState::handleDaemonMessage(const PortMessage& message) {
    if (message.isPort()) {
        mainMessage = *message.port;
        return;
    }
    // The lines of one read change the page together: one redraw for all of them.
    setState([&] {
        for (const QString& line : message.lines)
            handleInstrumentLine(line);
    });
    if (readQueue.running())
        turnAdvance();
}

void MyHomePageState::handleInstrumentLine(const QString& line) {
    try {
        parseMessage(line);
    } catch (const std::exception& e) {
        // Fields assigned before the failure keep their values and are drawn; the line itself
        // is not logged.
        printLineFailure(e, line);
        return;
    }
    log(line);
}

void MyHomePageState::handleDaemonCommand(const PortMessage& message) {
    if (message.isPort()) {
        mainCommand = *message.port;
        return;
    }
    const QString& t = message.text;
    try {
        // The id is parsed before anything changes, so a bad one leaves the lists alone.
        if (const auto event = ConnectionRegistry::parseEvent(t)) {
            // Named while its record and address are still there.
            if (event->kind == ConnectionEvent::Kind::Disconnected)
                turnInstrumentLeft(event->id);
            setState([&] {
                if (const auto next =
                        ConnectionRegistry::apply(*event, clientIds, clientAddresses, selectedClient))
                    changeSelection(*next);
                ConnectionRegistry::forget(*event, deviceCache);
            });
            // The views of the connection that ended have gone with it.
            if (event->kind == ConnectionEvent::Kind::Disconnected)
                returnFreedMemorySoon();
            else
                turnConnected(event->id);
        }
    } catch (const std::exception& e) {
        printConsole(QStringLiteral("daemon event: %1 (\"%2\")").arg(QString::fromUtf8(e.what()), t));
        return;
    }
    log(t);
}

void MyHomePageState::changeSelection(qint64 id) {
    // Only the selected instrument's lines reach the page: a read of the one that leaves the
    // selection can never be answered.
    abandonDownload();
    ConnectionRegistry::switchRecord(selectedClient, id, device, deviceCache);
    m_session->clockLog().instrumentChanged();
    const QString command = QStringLiteral("select:") + QString::number(id);
    if (!mainCommand || !mainCommand->send(PortMessage::ofText(command)))
        printConsole(
            QStringLiteral("cannot send \"%1\": the worker's command port is not there").arg(command));
}

void MyHomePageState::selectInstrument(int position) {
    if (position >= 0 && position < clientIds.size())
        turnUserSelected();
    if (const auto id = ConnectionRegistry::selectionFor(position, clientIds, selectedClient))
        setState([&] { changeSelection(*id); });
}

bool MyHomePageState::sendMessage(const QString& text) {
    setState([&] { m_session->startCommand(text); });
    if (!mainMessage || !mainMessage->send(PortMessage::ofText(text))) {
        printConsole(QStringLiteral("cannot send \"%1\": the worker's message port is not there").arg(text));
        return false;
    }
    log(text);
    return true;
}

ClockEstimate MyHomePageState::instrumentClock() const {
    return m_session->clockLog().estimate();
}

void MyHomePageState::sendEditText() {
    sendMessage(commandInput);
}

void MyHomePageState::setCommandInput(const QString& text) {
    commandInput = text;
}

// The line protocol: each operation hands its line or block to the instrument session, which
// works on `talk` and `device`. A failure throws out of them, to handleInstrumentLine.
void MyHomePageState::parseMessage(const QString& line) {
    setState([&] { m_session->handleLine(line); });
}

void MyHomePageState::parseLine(const QString& line) {
    setState([&] { m_session->frameLine(line); });
}

void MyHomePageState::parseContent(const QString& body) {
    setState([&] { m_session->dispatchBlock(body); });
}

void MyHomePageState::commandInfo(const QString& body) {
    setState([&] { m_session->applyInfo(body); });
}
