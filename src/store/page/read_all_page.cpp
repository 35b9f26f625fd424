// The page's turn of reading instruments one after another: "读取全部" and reading on connect.
// The account of the turn is the ReadQueue service; here each instrument is selected as a
// click would select it, read with the record download as the read button reads it, and the
// next one taken once the exchange is free again.
#include "link/instrument_session.h"
#include "screens/feedback.h"
#include "shell/page/home_state.h"
#include "store/data_files.h"

#include <QTimer>

void MyHomePageState::readAll() {
    if (readQueue.running()) {
        // The stop: nothing more is taken, the read in progress is cancelled as its own read
        // button would cancel it, and the selection comes back.
        m_turnStopped = true;
        readQueue.dropWaiting();
        if (m_turnPhase == TurnPhase::Reading && downloadRunning())
            readData();
        else if (m_turnPhase == TurnPhase::Identifying)
            turnFinish(ReadQueue::Ending::Stopped);
        return;
    }
    // A read the user started on the selected instrument is theirs to finish first.
    if (clientIds.isEmpty() || downloadRunning())
        return;
    setState([&] { readQueue.add(clientIds, selectedClient); });
    turnNextSoon();
}

void MyHomePageState::setReadOnConnect(bool on) {
    setState([&] { readOnConnect = on; });
}

void MyHomePageState::turnConnected(qint64 id) {
    if (!readOnConnect)
        return;
    const bool idle = !readQueue.running();
    setState([&] { readQueue.add({id}, selectedClient); });
    if (idle)
        turnNextSoon();
}

void MyHomePageState::turnNextSoon() {
    // Never inside the handling that ended the last read (a selection change, a download's
    // report): the next selection change starts from a settled page.
    QTimer::singleShot(0, this, [this] {
        if (m_turnPhase == TurnPhase::Idle)
            turnNext();
    });
}

void MyHomePageState::turnNext() {
    // A read the user started goes on to its end; its report brings the turn back here.
    if (downloadRunning())
        return;
    std::optional<qint64> next;
    while ((next = readQueue.takeNext()) && !clientIds.contains(*next))
        readQueue.finish({turnName(*next), ReadQueue::Ending::Left, 0});
    if (!next) {
        turnEnd();
        return;
    }
    const qint64 id = *next;
    setState([&] {
        if (selectedClient != id)
            changeSelection(id);
        m_turnPhase = TurnPhase::Identifying;
        // The write index of an instrument selected before is as old as that selection.
        m_turnStatusMark = m_session->statusLines();
        m_turnTimedOut = false;
        m_turnSeenCommand.clear();
        m_turnSeenRecords = -1;
    });
    m_turnTimer.start(readAllTimeoutMs);
    if (device.model == 0)
        sendMessage(QStringLiteral("info"));
}

void MyHomePageState::turnAdvance() {
    if (m_turnPhase == TurnPhase::Identifying) {
        // A read the user started meanwhile is not cancelled by the turn's own.
        if (downloadRunning() || device.model == 0 || m_session->statusLines() == m_turnStatusMark)
            return;
        if (device.recording != 0) {
            turnFinish(ReadQueue::Ending::Recording);
            return;
        }
        turnRead();
        return;
    }
    if (m_turnPhase == TurnPhase::Reading) {
        // Status lines alone are no progress: an instrument can send them and ignore requests.
        const qint64 records = m_session->download().progress().records;
        if (talk.command != m_turnSeenCommand || records != m_turnSeenRecords) {
            m_turnSeenCommand = talk.command;
            m_turnSeenRecords = records;
            m_turnTimer.start(readAllTimeoutMs);
        }
    }
}

void MyHomePageState::turnRead() {
    const qint64 id = readQueue.current();
    setState([&] { m_turnPhase = TurnPhase::Reading; });
    m_turnTimer.start(readAllTimeoutMs);
    readData([this, id](const DownloadOutcome& outcome) { turnReadEnded(id, outcome); });
}

void MyHomePageState::turnReadEnded(qint64 id, const DownloadOutcome& outcome) {
    if (m_turnPhase != TurnPhase::Reading || readQueue.current() != id)
        return;
    ReadQueue::Ending ending = ReadQueue::Ending::Written;
    switch (outcome.ending) {
    case DownloadOutcome::Written:
        break;
    case DownloadOutcome::Failed:
        ending = ReadQueue::Ending::Failed;
        break;
    case DownloadOutcome::Cancelled:
        if (m_turnTimedOut)
            ending = ReadQueue::Ending::NoAnswer;
        else if (outcome.abandoned && !clientIds.contains(id))
            ending = ReadQueue::Ending::Left;
        else
            ending = ReadQueue::Ending::Stopped;
        break;
    }
    turnFinish(ending, outcome.records);
}

void MyHomePageState::turnFinish(ReadQueue::Ending ending, qint64 records) {
    const qint64 id = readQueue.current();
    if (id == 0)
        return;
    setState([&] {
        readQueue.finish({turnName(id), ending, records});
        m_turnPhase = TurnPhase::Idle;
    });
    m_turnTimer.stop();
    turnNextSoon();
}

void MyHomePageState::turnEnd() {
    const qint64 origin = readQueue.origin();
    const bool restore = m_turnRestore;
    const bool stopped = m_turnStopped;
    QList<ReadQueue::Result> results;
    setState([&] {
        results = readQueue.close();
        m_turnPhase = TurnPhase::Idle;
        m_turnStopped = false;
        m_turnRestore = true;
        if (restore && origin != 0 && origin != selectedClient && clientIds.contains(origin))
            changeSelection(origin);
    });
    m_turnTimer.stop();
    if (!results.isEmpty() || stopped)
        notify(feedback::readAllSummary(results, stopped));
}

void MyHomePageState::turnUserSelected() {
    if (!readQueue.running())
        return;
    // The user's choice stands: the turn ends where it is and leaves the selection to them.
    m_turnStopped = true;
    m_turnRestore = false;
    readQueue.dropWaiting();
    if (m_turnPhase == TurnPhase::Identifying)
        turnFinish(ReadQueue::Ending::Stopped);
}

void MyHomePageState::turnInstrumentLeft(qint64 id) {
    readQueue.remove(id);
    // One being read ends through its download's report (the selection change abandons it).
    if (m_turnPhase == TurnPhase::Identifying && readQueue.current() == id)
        turnFinish(ReadQueue::Ending::Left);
}

QString MyHomePageState::turnName(qint64 id) const {
    const DeviceClass known = id == selectedClient ? device : deviceCache.value(id);
    if (known.serialNumber > 0)
        return QString::number(known.serialNumber) + QLatin1Char('-') + QString::number(known.model);
    const qsizetype at = clientIds.indexOf(id);
    return at >= 0 && at < clientAddresses.size() ? clientAddresses[at] : QString::number(id);
}

void MyHomePageState::turnDownloadEnded() {
    if (!readQueue.running())
        return;
    if (m_turnPhase == TurnPhase::Idle)
        turnNextSoon();
    else if (m_turnPhase == TurnPhase::Identifying)
        turnAdvance();
}
