// Placeholder bodies until the link lands; replaced by link/*.cpp.
#include "link/daemon_worker.h"
#include "shell/home_state.h"

// Starts no thread and binds no port; the handle is null and must not be dereferenced.
std::unique_ptr<DaemonHandle> runTcpDaemon(const QList<SendPort>&, quint16) { return nullptr; }
void MyHomePageState::startServer() {}
void MyHomePageState::selectInstrument(int) {}
void MyHomePageState::sendMessage(const QString&) {}
void MyHomePageState::sendEditText() {}
// Unlike its empty neighbours, this one has an effect: the text is stored in commandInput, though
// sendEditText() here does nothing with it.
void MyHomePageState::setCommandInput(const QString& text) { commandInput = text; }
void MyHomePageState::parseMessage(const QString&) {}
void MyHomePageState::parseLine(const QString&) {}
void MyHomePageState::parseContent(const QString&) {}
void MyHomePageState::commandInfo(const QString&) {}
void MyHomePageState::handleDaemonMessage(const PortMessage&) {}
void MyHomePageState::handleDaemonCommand(const PortMessage&) {}
void MyHomePageState::changeSelection(qint64) {}
