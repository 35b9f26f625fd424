#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// How one record download ended, for callers that wait for it (tests, vesk-cli, the
// benchmark). The page itself reports only in its log and on the console.
struct DownloadOutcome {
    enum Ending {
        Written,   // the download met its stop; its records (possibly none) are on disk
        Cancelled, // read was pressed again while it ran: nothing was written
        Failed,    // the append failed (nothing of it stays), or the instrument broke a bound
                   // (a reply block too long, more records than its ring holds): nothing written
    };
    Ending ending = Written;
    qint64 records = 0; // records appended to the data file
    // Cancelled, Failed: the records collected and never written.
    qint64 discarded = 0;
    // Cancelled without the read button: the instrument left, another was selected, or another
    // command replaced the request, so its reply can never come.
    bool abandoned = false;
    QString fileName;             // the data file's bare name
    QString error;                // Failed: one line
    bool instrumentFault = false; // Failed because the instrument broke a bound, not the disk
    // The download went once around the ring without meeting a record already stored,
    // although the data file had one: records written in between were overwritten on the
    // instrument before they could be read. `warning` is the text that went to the log.
    bool overwritten = false;
    QString warning;
    // Records that arrived but cannot be stored as data (a payload that is not strict Base64,
    // a time not after 0 or after 2100) went to `rejectedFile` beside the data file instead.
    qint64 rejected = 0;
    QString rejectedFile;
    // A torn last line (an earlier append cut short) was removed before appending.
    qint64 cutBytes = 0;
    QString cutText;
};

// Runs on the page's thread once: after the append has reached the disk (Written, also when
// there was nothing new), when the append failed (Failed), or at once when read cancels the
// download or it is abandoned (Cancelled). A failing block leaves the download running, so
// nothing is reported until read cancels it. One whose page is destroyed first ends without a
// report.
using DownloadDone = std::function<void(const DownloadOutcome&)>;
