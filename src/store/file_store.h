#pragma once

#include "shell/clock.h"
#include "store/clock_log.h"
#include "store/data_files.h"
#include "store/download_spill.h"
#include "store/file_work_queue.h"
#include "store/summary.h"
#include "store/upkeep.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// The data folder's files as a service: every operation runs in the work queue of the file it
// touches (the folder's own queue for the listing), and its result comes back by value on the
// thread of `context`, through its event loop (not at all when `context` is gone by then).
// Knows nothing of the page; the page, vesk-cli and the tests use the same operations.
class FileStore {
  public:
    FileStore(FileWorkQueue& queue, QString dataFolder);

    const QString& folder() const { return m_folder; }
    QString pathOf(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    FileWorkQueue& queue() const { return m_queue; }
    // How writers wait for another process's lock on the folder (set before any work starts).
    void setLockOptions(FolderLock::Options options) { m_lock = std::move(options); }
    const FolderLock::Options& lockOptions() const { return m_lock; }

    // The folder (created when missing) with a summary of each data and subtitle file; files
    // unchanged since an earlier listing of this store are not read again.
    void list(QObject* context, std::function<void(FileListResult)> done) const;
    // The recording segments of `name`, the model taken from the name (second piece only).
    void summary(const QString& name, const Clock& clock, QObject* context,
                 std::function<void(SummaryResult)> done) const;
    // Trims data file `name` to the records within ten days before `nowMs`.
    void trim(const QString& name, qint64 nowMs, QObject* context,
              std::function<void(TrimResult)> done) const;
    // Moves `name` to the desktop's trash (deletes it where there is none).
    void remove(const QString& name, QObject* context, std::function<void(RemoveResult)> done) const;
    // Brings a removed file back from `trashPath` under `name`, if that name is free.
    void restore(const QString& trashPath, const QString& name, QObject* context,
                 std::function<void(RestoreResult)> done) const;
    // Hands the file to the desktop's mail handler; false when none could be started.
    void share(const QString& name, QObject* context, std::function<void(bool started)> done) const;
    // Opens the data folder in the desktop's file manager; false when it could not be started.
    void showInFolder(const QString& name, QObject* context, std::function<void(bool started)> done) const;
    // Appends the record lines a download collected (newest first, each ending in a line feed)
    // to `name`, oldest first, creating the folder and file when missing: those in `spill` (the
    // earlier, newer ones) after those in `collected`. The reversal runs in the job, off the
    // caller's thread.
    void appendRecords(const QString& name, QByteArray collected, QObject* context,
                       std::function<void(AppendedRecords)> done,
                       std::shared_ptr<DownloadSpill> spill = nullptr) const;
    // Adds `chunk` (record lines, newest first) to a download's spill for `name`, in that data
    // file's queue, so the append that follows sees it. `done` gets the error, empty on success.
    void spillRecords(const QString& name, std::shared_ptr<DownloadSpill> spill, QByteArray chunk,
                      QObject* context, std::function<void(QString error)> done) const;
    // The newest record stored for an instrument (lastRecordTime of its data file), skipping a
    // torn last line and lines that do not parse or lie after 2100: the download starts there.
    // A look-up that fails calls `failed` with why: no start is known, so no download may run.
    // Setting `stop` ends a look-up still running (neither callback matters then).
    void newestRecord(qint64 serial, qint64 model, QObject* context, std::function<void(MyFileInfo)> done,
                      std::function<void(QString)> failed,
                      std::shared_ptr<const std::atomic<bool>> stop = nullptr) const;

    // Appends one pair to the clock log `name` under the folder's lock (creating folder and log
    // when missing), in the queue of its data file; `done` gets the append's result.
    void appendClockPair(const QString& name, const ClockPair& pair, QObject* context,
                         std::function<void(AppendResult)> done) const;
    // Reads the clock log `name` (in its data file's queue, after the appends posted before).
    void readClock(const QString& name, QObject* context, std::function<void(ClockLogRead)> done) const;

    const FileListCache& listCache() const { return *m_listCache; }

  private:
    FileWorkQueue& m_queue;
    std::shared_ptr<FileListCache> m_listCache = std::make_shared<FileListCache>();
    QString m_folder;
    FolderLock::Options m_lock;
};
