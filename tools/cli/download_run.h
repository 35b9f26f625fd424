#pragma once

#include "store/download_done.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

class Services;

// What a user does for a download, without the page: starts the instrument link, takes an
// instrument that connects, asks it for "info" once a second until its model is known, waits
// for its first status line (for the write index), then starts the record download once and
// waits until the records are on disk. With several instruments (All, Watch) each is read so
// in turn, in the order they connected, the others waiting. vesk-cli download and the download
// benchmarks share it; they use the same services as the page (InstrumentLink, LineProtocol,
// RecordDownload).
enum class DownloadScope {
    First, // the first instrument that connects, once
    All,   // each instrument that connects, once, until `count` reads or `timeoutMs` without a
           // new connection
    Watch, // each instrument whenever it connects, until interrupted
};

// One instrument's read, as it ended.
struct InstrumentRead {
    QString address;   // "address:port" of its connection
    qint64 serial = 0; // 0 when it never answered "info"
    qint64 model = 0;
    bool ok = false;
    QString error; // one line when !ok
    DownloadOutcome outcome;
    qint64 transferMs = 0; // from the first request to the instrument until the append was on disk
    qint64 downloadMs = 0; // from the start of the download until the append was on disk
};

struct DownloadRunOptions {
    quint16 port = 9292; // 0: an ephemeral port (see onListening)
    // How long to wait for the instrument at each step; All: also how long to wait for a new
    // connection once every instrument so far has been read.
    int timeoutMs = 30000;
    DownloadScope scope = DownloadScope::First;
    int count = 0; // All: end after this many reads (0: no limit)
    // Set (by a signal handler): nothing new is taken, the run ends once the read in progress
    // has ended.
    const std::atomic<bool>* interrupt = nullptr;
    // Called once the worker listens, with the port it bound.
    std::function<void(quint16 port)> onListening;
    // Called now and then while records arrive, with the number collected so far and the
    // instrument's ring size (0 before its "info" reply), which bounds the number from above:
    // the true total is known only once the first stored record is met.
    std::function<void(qint64 records, qint64 ringSize)> onProgress;
    // Called as each read ends (all scopes), before the next one starts.
    std::function<void(const InstrumentRead& read)> onRead;
    // Which connection is the instrument (by its "address:port"); empty: any that connects.
    std::function<bool(const QString& address)> isInstrument;
};

struct DownloadRunResult {
    bool ok = false;
    QString error; // one line when !ok: the run's own failure, or First's read's
    DownloadOutcome outcome;
    qint64 transferMs = 0;     // First: from the first request to the instrument until the append was on disk
    qint64 downloadMs = 0;     // First: from the start of the download until the append was on disk
    qint64 collectedBytes = 0; // the largest collected text of a read when it ended (UTF-16)
    QList<InstrumentRead> reads;
    bool interrupted = false; // the run ended by `interrupt`
};

// Runs the event loop of the calling thread until the run has ended.
DownloadRunResult runDownload(Services& services, const DownloadRunOptions& options);

// The progress line of a download on a terminal: "downloading: 120 of at most 4096 records",
// the count alone while the ring size is unknown.
QString downloadProgressText(qint64 records, qint64 ringSize);
