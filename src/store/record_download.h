#pragma once

#include "shell/clock.h"
#include "shell/device_class.h"
#include "store/download_done.h"
#include "store/record_reply.h"

#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

class FileStore;

// How far the running download is, for a display of its progress.
struct DownloadProgress {
    qint64 records = 0;    // records received so far (stored, and set aside as not data)
    qint64 maxRecords = 0; // the most one read takes: every slot of the ring but the one written next
    qint64 startedAt = 0;  // the clock's time when read was pressed

    bool operator==(const DownloadProgress&) const = default;
};

// The record download: reads the instrument's ring backwards from the newest record, ten
// records a request, until it meets a record the data file already holds or has gone once
// around the ring, then appends the new records, oldest first, to the data file.
//
// Its state is `talk.command` (idle: anything not beginning with "get"; running: "get" and then
// each request; cancelled: "cancel"), so any other command sent ends a download. It works on
// the caller's records of the exchange and of the selected instrument, which must outlive it,
// and knows nothing of who sends its requests: it asks through `request`. Runs on the thread
// that owns it; the look-up and the append run in the data file's work queue.
class RecordDownload : public QObject {
    Q_OBJECT
  public:
    RecordDownload(TalkClass& talk, const DeviceClass& device, const FileStore& files, const Clock& clock,
                   QObject* parent = nullptr);

    // The one test of whether a download runs.
    static bool isRunning(const QString& command) { return command.startsWith(QLatin1String("get")); }

    // The read button: starts a download, or cancels the running one. `done` reports how it ends.
    void readData(DownloadDone done = {});
    // Asks for the next ten records if a download is running.
    void readAgain();
    // One reply block of a running download (the lines after its "OK" line), handed over line
    // by line by whoever reads the lines (the instrument session): startBlock, then for each
    // line takeRecord and, when that says the record is kept, keepRecord with its payload; then
    // finishBlock. A line that cannot be read abandons the rest of its block: finishBlock is not
    // called, no request follows, and the download stays running until read cancels it.
    void startBlock();
    // The stop rule on one line: its index becomes `nextIndex`; a record not newer than the
    // file's last one, or the one in the slot written next, ends the download, and no record
    // of the block after it is kept. True when this line's record is kept.
    bool takeRecord(const RecordReply& reply);
    // Collects the record of a line that takeRecord kept (or sets it aside when it cannot be
    // data).
    void keepRecord(qint64 time, QStringView payload);
    // The end of the block: asks for the next ten records, or ends the download and writes.
    void finishBlock();
    // The running download's progress (that of the last one when none runs).
    DownloadProgress progress() const;
    // Collects one record line.
    void saveData(qint64 time, const QString& payload);
    // Writes what the finished download collected to the instrument's data file.
    void processData(DownloadDone done = {});
    // The reply of the running download can no longer come (the instrument left, another was
    // selected, another command took the exchange): ends it as a cancelled one, nothing
    // written, and releases the exchange record for the next command. Returns the records
    // collected and not saved, or nullopt when no download ran.
    std::optional<qint64> abandon();

    // Bounds against an instrument that misbehaves: a reply block of more lines or characters
    // than this ends the download with an error, as does a download that has collected more
    // records than the instrument's ring holds.
    static constexpr qint64 kMaxBlockLines = 100;
    static constexpr qsizetype kMaxBlockChars = 64 * 1024;
    // Called after every response line framed while a download may run: ends the download with
    // an error when the block in `talk` has grown past the bounds. True when it did.
    bool guardBlock();

  signals:
    // A download has started (the read button, not a cancel).
    void started();
    // A request line to send to the instrument as a new command.
    void request(const QString& line);
    // The download went once around the ring past the file's last record (for the log).
    void warning(const QString& text);
    // New records reached the data file `fileName`.
    void appended(const QString& fileName);
    // The download ended without writing anything, for `reason` (one line, English).
    void failed(const QString& reason);

    // Every download that ends, however it ends, reports here once (after `done`'s own work).
    void ended(const DownloadOutcome& outcome);

  private:
    void fail(const QString& reason);
    static void collect(QByteArray& into, qint64 time, QByteArrayView payload);
    void reserveCollected(qsizetype lineBytes);
    void writeRejected(DownloadOutcome outcome, DownloadDone done);
    // Ends the running download without writing: the read button, or abandon.
    DownloadOutcome cancel(bool abandoned);

    // The reply block being handed over: "more" until a line meets the stop rule; why and where
    // it stopped, for the overwrite warning.
    struct Block {
        bool more = true;
        bool aroundRing = false;
        qint64 stopTime = 0;
    };
    Block m_block;

    TalkClass& m_talk;
    const DeviceClass& m_device;
    const FileStore& m_files;
    const Clock& m_clock;
    // Each start of a download; a look-up that returns after a later start is dropped.
    quint64 m_run = 0;
    // The completion of the download that is running (or whose look-up is pending).
    DownloadDone m_done;
    // Records of this download that cannot be data, newest first, each ending in a line feed.
    QByteArray m_rejected;
    qint64 m_rejectedCount = 0;
    qint64 m_collectedCount = 0;
    qint64 m_startedAt = 0;
};
