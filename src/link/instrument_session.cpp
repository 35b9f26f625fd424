/*
 * Runs the command and reply exchange of one instrument over the shared m_talk record.
 * startCommand() resets the record, handleLine() sorts incoming lines, and frameLine() collects
 * response lines until a block is complete. dispatchBlock() then chooses the handler by
 * m_talk.command, so startCommand() has to run before the reply arrives.
 */
#include "link/instrument_session.h"

#include "link/protocol.h"
#include "shell/console.h"
#include "shell/lines.h"

InstrumentSession::InstrumentSession(TalkClass& talk, DeviceClass& device, const FileStore& files,
                                     const Clock& clock)
    : m_talk(talk), m_device(device), m_download(talk, device, files, clock), m_clockLog(files, clock) {
    QObject::connect(&m_download, &RecordDownload::started, &m_clockLog, &ClockRecorder::readStarted);
}

void InstrumentSession::startCommand(const QString& text) {
    // Any other command takes over the exchange, so the running read's reply is lost.
    if (!RecordDownload::isRunning(text))
        m_download.abandon();
    // The download's pages rely on nextIndex, lastSavedTime and downloaded staying as they are.
    m_talk.command = text;
    // Leftovers of an unfinished reply would otherwise count towards the new one.
    m_talk.response.clear();
    m_talk.ok = false;
    m_talk.lineCount = 0;
}

void InstrumentSession::handleLine(const QString& line) {
    switch (LineProtocol::kindOf(line)) {
    case LineProtocol::LineKind::Comment:
        return;
    case LineProtocol::LineKind::Live:
        LineProtocol::applyLive(line, m_device);
        return;
    case LineProtocol::LineKind::Status:
        // A status line that was not applied neither raises the count nor reaches the clock log,
        // so statusLines() stays a reliable sign of fresh values.
        if (LineProtocol::applyStatus(line, m_device)) {
            ++m_statusLines;
            m_clockLog.statusSeen(m_device);
        }
        return;
    case LineProtocol::LineKind::Response:
        frameLine(line);
        return;
    }
}

void InstrumentSession::frameLine(const QString& line) {
    if (!LineProtocol::frame(line, m_talk)) {
        m_download.guardBlock();
        return;
    }
    // A copy: a handler that sends the next request starts a new exchange, which empties
    // talk.response while the body is still being read.
    const QString body = m_talk.response;
    try {
        dispatchBlock(body);
    } catch (...) {
        // The framing has to be reset before the error leaves, or the next response line would
        // meet the state of the failed block.
        LineProtocol::endBlock(m_talk);
        throw;
    }
    LineProtocol::endBlock(m_talk);
}

void InstrumentSession::dispatchBlock(const QString& body) {
    // A block without "OK" is dropped here, whatever the command; frameLine() still ends it.
    if (!m_talk.ok)
        return;
    if (m_talk.command == QLatin1String("info"))
        applyInfo(body);
    else if (RecordDownload::isRunning(m_talk.command))
        handOverRecords(body);
}

void InstrumentSession::applyInfo(const QString& body) {
    LineProtocol::applyInfo(body, m_device);
}

void InstrumentSession::handOverRecords(const QString& body) {
    m_download.startBlock();
    forEachLine(body.constData(), body.size(), [&](qsizetype start, qsizetype length) {
        // The words are views into body, not copies, so body must stay unchanged until the loop is
        // done.
        const QList<QStringView> words = LineProtocol::recordWords(QStringView(body).sliced(start, length));
        const RecordReply reply = LineProtocol::recordReply(words);
        // The payload is built just for records the download accepts.
        if (m_download.takeRecord(reply))
            m_download.keepRecord(reply.time, LineProtocol::recordPayload(words));
    });
    m_download.finishBlock();
}

void printLineFailure(const std::exception& error, const QString& line) {
    // Both texts are filled in by one arg() call, so a "%2" inside the error text is not taken for
    // a placeholder.
    printConsole(QStringLiteral("parseMessage: %1 (line \"%2\")").arg(QString::fromUtf8(error.what()), line));
}
