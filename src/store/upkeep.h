#pragma once

#include "store/folder_lock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// File upkeep and appends, as synchronous jobs for the file work queue (store/file_work_queue.h).

constexpr qint64 kRetentionMs = 864000000; // ten days

enum class TrimStep {
    BackupOpened, // the backup is open and empty
    ChunkWritten, // a chunk of the new content has reached the backup
    BackupSynced, // the backup is complete, flushed to disk and closed
    Renamed,      // the backup has replaced the data file
};

// For the crash-safety test: `at` is called at each step; returning false stops the trim
// there as a crash would, leaving every file as it is at that moment.
struct TrimHooks {
    std::function<bool(TrimStep)> at;
    qint64 chunkBytes = 1 << 18; // how much new content is buffered before it is written
};

struct TrimResult {
    enum Status { Trimmed, Missing, Failed, Stopped } status = Failed;
    QString error;      // Failed: one line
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
// in the data file's work queue, which also holds every append to that file; the folder's lock
// keeps other processes' appends out from the first read to the rename.
TrimResult trimFile(const QString& path, qint64 nowMs, const TrimHooks& hooks = {},
                    const FolderLock::Options& lock = {});

// What a trim would do, without doing it (`vesk-cli trim --dry-run`): the records it would keep
// and leave out. Status Trimmed when the file could be read through, Missing, or Failed with
// `error`.
struct TrimPlan {
    TrimResult::Status status = TrimResult::Failed;
    QString error;
    qint64 records = 0;     // lines with a readable time
    qint64 kept = 0;        // of them kept
    qint64 firstKept = 0;   // time of the first record kept (0: none)
    qint64 lastRemoved = 0; // time of the newest record left out (0: none)
};
TrimPlan planTrim(const QString& path, qint64 nowMs);

struct RemoveResult {
    bool existed = false;
    bool removed = false;
    QString error; // why an existing file could not be removed (the system's text)
    // Where the file went: its path in the desktop's trash, from where it can be restored. Empty
    // when no trash took it (another file system without one, no home folder): it was then
    // deleted for good, and `noTrashReason` says why.
    QString trashPath;
    QString noTrashReason;
};
// Moves the regular file at `path` (not a link), if there is one, to the desktop's trash
// (store/trash.h) under the folder's lock; where there is no trash, deletes it. `deletionDate`
// (local ISO time) goes on the trash's note; empty: now.
RemoveResult removeDataFile(const QString& path, const FolderLock::Options& lock = {},
                            const QString& deletionDate = QString());

struct RestoreResult {
    bool restored = false;
    bool nameTaken = false; // a file of that name exists again: nothing was moved
    QString error;
};
// Moves a file that removeDataFile put at `trashPath` back to `path`, only if that name is free,
// under the folder's lock, and removes the trash's note of it.
RestoreResult restoreFromTrash(const QString& trashPath, const QString& path,
                               const FolderLock::Options& lock = {});

enum class AppendStep {
    Locked,       // the folder's lock is held and the file is open
    TailCut,      // a torn last line (no final line feed) has been cut off
    ChunkWritten, // a chunk of the new lines has reached the file
    Written,      // every byte is written, not yet synced
    Synced,       // the file is on disk; the lock is released next
};

// For the crash tests: `at` is called at each step; returning false makes the step fail as a
// full disk would (ENOSPC). A test child process may also die at a step.
struct AppendHooks {
    std::function<bool(AppendStep)> at;
    qint64 chunkBytes = 1 << 20;
};

struct AppendResult {
    bool ok = false;
    QString error;       // one line, with the system's text
    qint64 cutBytes = 0; // bytes of a torn last line removed before appending
    QString cutText;     // the start of those bytes, for the log
};
// Appends `bytes` (whole lines, each ending with a line feed) to the file at `path`, creating
// the file and its folder when missing, then syncs it to disk: all or nothing. Files this
// program writes always end with a line feed, so an unterminated tail can only be a torn
// earlier append: it is cut off first (and reported). A failed write or sync truncates the file
// back to its size before the append. Runs under the folder's lock; run it in the data file's
// work queue.
AppendResult appendBytesToDataFile(const QString& path, const QByteArray& bytes,
                                   const AppendHooks& hooks = {}, const FolderLock::Options& lock = {});

// Fills `chunk` with the next bytes to append (at most `limit`); false once there are none, or
// on a failure, which sets `error` (one line): the append then fails and leaves the file as it was.
using AppendSource = std::function<bool(QByteArray& chunk, qint64 limit, QString& error)>;
// Appends what `next` gives, as appendBytesToDataFile does (all or nothing).
AppendResult appendToDataFile(const QString& path, const AppendSource& next, const AppendHooks& hooks = {},
                              const FolderLock::Options& lock = {});

// Appends `lines`, each followed by a line feed, as appendBytesToDataFile does (all or nothing),
// copying them into the file in large writes without first joining them in memory.
AppendResult appendLinesToDataFile(const QString& path, const std::vector<QByteArrayView>& lines,
                                   const AppendHooks& hooks = {}, const FolderLock::Options& lock = {});

// The record lines a download collected, newest first, in the order the data file receives
// them: oldest first, blank lines left out, without their line feeds. Views into `collected`.
std::vector<QByteArrayView> recordLinesOldestFirst(QByteArrayView collected);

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
// Replaces how the handler and the file manager are started (tests); an empty function restores the default,
// which starts `program` with `arguments` detached. Arguments are passed as a list, never through a shell.
void setShareLauncher(std::function<bool(const QString& program, const QStringList& arguments)> launcher);
