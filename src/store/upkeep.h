#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// File upkeep and appends, as synchronous jobs for the file work queue (store/file_work_queue.h).

constexpr qint64 kRetentionMs = 864000000;  // ten days

enum class TrimStep {
    BackupOpened,   // the backup is open and empty
    ChunkWritten,   // a chunk of the new content has reached the backup
    BackupSynced,   // the backup is complete, flushed to disk and closed
    Renamed,        // the backup has replaced the data file
};

// For the crash-safety test: `at` is called at each step; returning false stops the trim
// there as a crash would, leaving every file as it is at that moment.
struct TrimHooks {
    std::function<bool(TrimStep)> at;
    qint64 chunkBytes = 1 << 18;  // how much new content is buffered before it is written
};

struct TrimResult {
    enum Status { Trimmed, Missing, Failed, Stopped } status = Failed;
    QString error;  // Failed: one line
    qint64 removed = 0; // Trimmed: records (lines with a readable time) left out
};

// Trims the data file at `path` to the records within ten days before `nowMs`. A record is
// kept when the record after it is within the period; the last record is always kept; a file
// whose first record is within the period gets one empty first line, which later trims carry
// along. A line whose first word is not a decimal integer is dropped (its reason goes to the
// console) and leaves the held-back record in place, so a damaged or blank line never
// costs the record before it.
//
// The new content goes to "<path>.bak", is flushed to disk and then renamed over the data file
// in one step, so the data file is at every moment either the old or the new content. Run it
// in the data file's work queue, which also holds every append to that file.
TrimResult trimFile(const QString& path, qint64 nowMs, const TrimHooks& hooks = {});

struct RemoveResult {
    bool existed = false;
    bool removed = false;
};
// Deletes the regular file at `path`, if there is one.
RemoveResult removeDataFile(const QString& path);

struct AppendResult {
    bool ok = false;
    QString error;
};
// Appends `bytes` (UTF-8 text) to the file at `path`, creating the file and its folder when
// missing, then flushes and syncs it to disk. Run it in the data file's work queue.
AppendResult appendBytesToDataFile(const QString& path, const QByteArray& bytes);

// The record lines a download collected, newest first, as the data file receives them: oldest
// first, blank lines left out, each ended by a line feed, in UTF-8; `records` counts them.
QByteArray recordLinesOldestFirst(QStringView collected, qint64& records);

struct AppendedRecords {
    AppendResult result;
    qint64 records = 0;
};

// Hands the file at `path` to the desktop's mail/share handler with `subject` and the text
// "Share a file". False when no handler could be started.
bool shareFile(const QString& path, const QString& subject);
// Opens the folder that holds `path` in the desktop's file manager (the fallback when no mail
// handler could be started). False when it could not be started.
bool showFileFolder(const QString& path);
// Replaces how the handler and the file manager are started (tests); an empty function restores the default, which
// starts `program` with `arguments` detached. Arguments are passed as a list, never through a
// shell.
void setShareLauncher(std::function<bool(const QString& program, const QStringList& arguments)> launcher);
