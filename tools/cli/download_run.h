#pragma once

#include "shell/home_state.h"

#include <QString>

#include <functional>

// Drives a page through what a user does for a download: starts the daemon worker, waits for
// the first instrument, asks it for "info" the way the ticker does until its model is known,
// waits for its first status line (for the write index), then presses read once and waits
// until the records are on disk. vesk-cli download and the download benchmark share it, so
// both take the read button's code path.
struct DownloadRunOptions {
    quint16 port = 9292;  // 0: an ephemeral port (see onListening)
    int timeoutMs = 30000;
    // Called once the worker listens, with the port it bound.
    std::function<void(quint16 port)> onListening;
    // Called now and then while records arrive, with the number collected so far.
    std::function<void(qint64 records)> onProgress;
};

struct DownloadRunResult {
    bool ok = false;
    QString error;  // one line when !ok
    DownloadOutcome outcome;
    qint64 downloadMs = 0;  // from pressing read until the append was on disk
};

// Runs the event loop of the calling thread until the download has ended. `page` must be
// fresh (its worker not started).
DownloadRunResult runDownload(MyHomePageState& page, const DownloadRunOptions& options);
