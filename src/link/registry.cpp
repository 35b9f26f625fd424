// The page's side of the instrument link: the worker's ports, the list of connected
// instruments, the selection and the sending of command lines.
#include "link/console.h"
#include "link/daemon_worker.h"
#include "link/parse_number.h"
#include "shell/home_state.h"

void MyHomePageState::startServer() {
    // The ports exist before anything can wait, so dispose can always close them.
    _daemonMessage = std::make_unique<ReceivePort>();
    _daemonCommand = std::make_unique<ReceivePort>();
    daemonWorker = runTcpDaemon({_daemonMessage->sendPort(), _daemonCommand->sendPort()}, daemonPort);
    _daemonCommand->listen([this](const PortMessage& m) { handleDaemonCommand(m); });
    _daemonMessage->listen([this](const PortMessage& m) { handleDaemonMessage(m); });
}

void MyHomePageState::handleDaemonMessage(const PortMessage& message) {
    if (message.isPort()) {
        mainMessage = *message.port;
        return;
    }
    try {
        parseMessage(message.text);
    } catch (const std::exception& e) {
        // Fields assigned before the failure keep their values and are drawn; the line itself
        // is not logged.
        printConsole(
            QStringLiteral("parseMessage: %1 (line \"%2\")").arg(QString::fromUtf8(e.what()), message.text));
        setState();
        return;
    }
    log(message.text);
}

namespace {
// "address:port:id" after the prefix; false when there is no colon at all.
bool splitEndpoint(const QString& rest, QString& address, qint64& id) {
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    // The id is parsed before anything changes, so a bad one leaves the lists alone.
    id = parseDecimal(QStringView(rest).mid(colon + 1));
    address = rest.left(colon);
    return true;
}
} // namespace

void MyHomePageState::handleDaemonCommand(const PortMessage& message) {
    if (message.isPort()) {
        mainCommand = *message.port;
        return;
    }
    const QString& t = message.text;
    try {
        QString address;
        qint64 id = 0;
        if (t.startsWith(QLatin1String("connected:"))) {
            if (splitEndpoint(t.mid(10), address, id)) {
                setState([&] {
                    clientIds.append(id);
                    clientAddresses.append(address);
                    if (selectedClient == 0)
                        changeSelection(id);
                });
            }
        } else if (t.startsWith(QLatin1String("disconnected:"))) {
            if (splitEndpoint(t.mid(13), address, id)) {
                setState([&] {
                    clientIds.removeOne(id);
                    clientAddresses.removeOne(address);
                    if (id == selectedClient)
                        changeSelection(clientIds.isEmpty() ? 0 : clientIds.first());
                });
            }
        }
    } catch (const std::exception& e) {
        printConsole(QStringLiteral("daemon event: %1 (\"%2\")").arg(QString::fromUtf8(e.what()), t));
        return;
    }
    log(t);
}

void MyHomePageState::changeSelection(qint64 id) {
    deviceCache.insert(selectedClient, device);
    selectedClient = id;
    const auto cached = deviceCache.constFind(id);
    device = cached != deviceCache.constEnd() ? *cached : DeviceClass{};
    const QString command = QStringLiteral("select:") + QString::number(id);
    if (!mainCommand || !mainCommand->send(PortMessage::ofText(command)))
        printConsole(
            QStringLiteral("cannot send \"%1\": the worker's command port is not there").arg(command));
}

void MyHomePageState::selectInstrument(int position) {
    if (position < 0 || position >= clientIds.size())
        return;
    if (clientIds[position] == selectedClient)
        return;
    setState([&] { changeSelection(clientIds[position]); });
}

void MyHomePageState::sendMessage(const QString& text) {
    setState([&] {
        talk.command = text;
        talk.response.clear();
        talk.ok = false;
        talk.lineCount = 0;
    });
    if (!mainMessage || !mainMessage->send(PortMessage::ofText(text))) {
        printConsole(QStringLiteral("cannot send \"%1\": the worker's message port is not there").arg(text));
        return;
    }
    log(text);
}

void MyHomePageState::sendEditText() {
    sendMessage(commandInput);
}

void MyHomePageState::setCommandInput(const QString& text) {
    commandInput = text;
}
