#pragma once

#include "link/clock_recorder.h"
#include "shell/clock.h"
#include "shell/device_class.h"
#include "store/record_download.h"

#include <QString>

#include <exception>

class FileStore;

// One instrument's exchange, on the records its owner gives it: the instrument's (DeviceClass)
// and the exchange's (TalkClass). It starts each new command, tells the kinds of incoming
// lines apart, frames reply blocks, fills the instrument record from the info reply and the
// status and live lines, and hands each block of a running download to the record download it
// owns. The page and vesk-cli download both drive their instrument through it; neither reads
// the instrument's lines itself.
//
// It knows nothing of sockets: the owner writes each command line to the instrument (the
// download asks for its requests through `download().request`) and hands every line that
// comes back to handleLine. A line it cannot read throws (ProtocolError, or the download's own
// errors) out to the owner, which prints it with printLineFailure; whatever was assigned
// before the failure keeps its value. The records must outlive the session. Runs on the thread
// that owns it.
class InstrumentSession {
  public:
    InstrumentSession(TalkClass& talk, DeviceClass& device, const FileStore& files, const Clock& clock);
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    RecordDownload& download() { return m_download; }
    const RecordDownload& download() const { return m_download; }
    // The instrument's clock log, fed by its status lines and reads.
    ClockRecorder& clockLog() { return m_clockLog; }
    const ClockRecorder& clockLog() const { return m_clockLog; }

    // Status lines of the instrument applied so far: one that came after a moment tells that
    // the write index is fresh since then.
    quint64 statusLines() const { return m_statusLines; }

    // A new command is about to go out: it becomes the exchange's command and the framing
    // starts afresh for its reply. Any command but a download's request takes the exchange over
    // from a running download, which ends as abandoned.
    void startCommand(const QString& text);

    // One line from the instrument, by its first character: "#" a comment (nothing to do), "~"
    // a live line, "^" a status line (which also feeds the clock log), anything else a response
    // line (frameLine).
    void handleLine(const QString& line);
    // A response line. The line that completes a block has the block dispatched
    // (dispatchBlock); the framing starts afresh once that has returned, also when it failed,
    // so the handler sees the block as framed. Other lines are checked against the download's
    // bounds on a block.
    void frameLine(const QString& line);
    // A completed block, by the last command: an "OK" block of "info" is the info reply, one
    // of a running download goes to the download, anything else has no effect.
    void dispatchBlock(const QString& body);
    // The info reply's body into the instrument record.
    void applyInfo(const QString& body);
    // A reply block of the running download, line by line: the protocol reads each line, the
    // download applies its stop rule and keeps the records.
    void handOverRecords(const QString& body);

  private:
    TalkClass& m_talk;
    DeviceClass& m_device;
    RecordDownload m_download;
    ClockRecorder m_clockLog;
    quint64 m_statusLines = 0;
};

// The console line for an instrument line that could not be handled.
void printLineFailure(const std::exception& error, const QString& line);
