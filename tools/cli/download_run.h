#pragma once

#include "store/download_done.h"

#include <QString>

#include <functional>

class Services;

// What a user does for a download, without the page: starts the instrument link, asks the
// connections for "info" once a second, in turn, until one gives a model (that one is the
// instrument; the others are not listened to),
// waits for its first status line (for the write index), then starts the record download once
// and waits until the records are on disk. vesk-cli download and the download benchmark share
// it; both use the same services as the page (InstrumentLink, LineProtocol, RecordDownload).
struct DownloadRunOptions {
    quint16 port = 9292; // 0: an ephemeral port (see onListening)
    int timeoutMs = 30000;
    // Called once the worker listens, with the port it bound.
    std::function<void(quint16 port)> onListening;
    // Called now and then while records arrive, with the number collected so far and the
    // instrument's ring size (0 before its "info" reply), which bounds the number from above:
    // the true total is known only once the first stored record is met.
    std::function<void(qint64 records, qint64 ringSize)> onProgress;
    // Which connection is the instrument (by its "address:port"); empty: the first to connect.
    std::function<bool(const QString& address)> isInstrument;
};

struct DownloadRunResult {
    bool ok = false;
    QString error; // one line when !ok
    DownloadOutcome outcome;
    qint64 transferMs = 0;     // from the first request to the instrument until the append was on disk
    qint64 downloadMs = 0;     // from the start of the download until the append was on disk
    qint64 collectedBytes = 0; // the most the collected records held in memory took (bytes)
};

// Runs the event loop of the calling thread until the download has ended.
DownloadRunResult runDownload(Services& services, const DownloadRunOptions& options);

// The progress line of a download on a terminal: "downloading: 120 of at most 4096 records",
// the count alone while the ring size is unknown.
QString downloadProgressText(qint64 records, qint64 ringSize);
