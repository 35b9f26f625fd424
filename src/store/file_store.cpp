#include "store/file_store.h"

#include "store/store_log.h"

namespace {

const char* trimStatusName(TrimResult::Status status) {
    switch (status) {
    case TrimResult::Trimmed:
        return "trimmed";
    case TrimResult::Missing:
        return "missing";
    case TrimResult::Failed:
        return "failed";
    case TrimResult::Stopped:
        return "stopped";
    }
    return "?";
}

// A job that throws is a defect, but its caller still hears of it: as a failure of the job's
// own kind, with the text the queue logged.
template <class R, class Job, class ToFailure>
void postJob(FileWorkQueue& queue, const QString& key, Job job, QObject* context, std::function<void(R)> done,
             ToFailure toFailure) {
    queue.post(key, std::move(job), context, done,
               [done, toFailure](const QString& error) { done(toFailure(error)); });
}

} // namespace

FileStore::FileStore(FileWorkQueue& queue, QString dataFolder)
    : m_queue(queue), m_folder(std::move(dataFolder)) {}

void FileStore::list(QObject* context, std::function<void(FileListResult)> done) const {
    // All listings share the folder's queue, so they finish in the order they started and the
    // last to finish, which decides the list, is also the newest.
    const QString folder = m_folder;
    postJob(
        m_queue, folder, [folder, cache = m_listCache] { return listDataFolder(folder, cache.get()); },
        context, std::move(done),
        [](const QString& error) {
            FileListResult failed;
            failed.error = error;
            return failed;
        });
}

void FileStore::summary(const QString& name, const Clock& clock, QObject* context,
                        std::function<void(SummaryResult)> done) const {
    const qint64 model = modelFromNameSecondPiece(name);
    const QString path = pathOf(name);
    postJob(
        m_queue, path, [path, model, clock] { return summarizeFile(path, model, clock); }, context,
        std::move(done),
        [](const QString& error) {
            SummaryResult failed;
            failed.exists = true;
            failed.error = error;
            return failed;
        });
}

void FileStore::trim(const QString& name, qint64 nowMs, QObject* context,
                     std::function<void(TrimResult)> done) const {
    const QString path = pathOf(name);
    postJob(
        m_queue, path,
        [path, nowMs, lock = m_lock] {
            qCDebug(lcStore).noquote() << "trim" << path << "to the ten days before" << nowMs << "ms";
            const TrimResult result = trimFile(path, nowMs, {}, lock);
            qCDebug(lcStore).noquote() << "trim" << path << "ended:" << trimStatusName(result.status)
                                       << "with" << result.removed << "records left out" << result.error;
            return result;
        },
        context, std::move(done),
        [](const QString& error) {
            return TrimResult{TrimResult::Failed, error, 0};
        });
}

void FileStore::remove(const QString& name, QObject* context, std::function<void(RemoveResult)> done) const {
    const QString path = pathOf(name);
    qCDebug(lcStore).noquote() << "remove" << path;
    postJob(
        m_queue, path, [path, lock = m_lock] { return removeDataFile(path, lock); }, context, std::move(done),
        [](const QString& error) {
            return RemoveResult{true, false, error};
        });
}

void FileStore::share(const QString& name, QObject* context, std::function<void(bool)> done) const {
    const QString path = pathOf(name);
    // In the file's queue, so the file handed over is the one left by the work before it.
    postJob(
        m_queue, path, [path, name] { return shareFile(path, name); }, context, std::move(done),
        [](const QString&) { return false; });
}

void FileStore::showInFolder(const QString& name, QObject* context, std::function<void(bool)> done) const {
    const QString path = pathOf(name);
    postJob(
        m_queue, path, [path] { return showFileFolder(path); }, context, std::move(done),
        [](const QString&) { return false; });
}

void FileStore::appendRecords(const QString& name, QByteArray collected, QObject* context,
                              std::function<void(AppendedRecords)> done) const {
    const QString path = pathOf(name);
    qCDebug(lcStore).noquote() << "append" << collected.size() << "bytes of records to" << path;
    postJob(
        m_queue, path,
        [path, collected = std::move(collected), lock = m_lock] {
            AppendedRecords appended;
            const std::vector<QByteArrayView> lines = recordLinesOldestFirst(collected);
            appended.records = static_cast<qint64>(lines.size());
            // All the lines and their final line feed, then a sync: the file never ends in the
            // middle of a batch, and no empty line stands between batches.
            appended.result = appended.records > 0 ? appendLinesToDataFile(path, lines, {}, lock)
                                                   : AppendResult{true, {}, 0, {}};
            return appended;
        },
        context, std::move(done),
        [](const QString& error) {
            AppendedRecords failed;
            failed.result.error = error;
            return failed;
        });
}

void FileStore::newestRecord(qint64 serial, qint64 model, QObject* context,
                             std::function<void(MyFileInfo)> done,
                             std::function<void(QString)> failed) const {
    const QString folder = m_folder;
    // In the data file's queue, so the look-up never reads half of an append still running.
    m_queue.post(
        pathOf(dataFileName(serial, model)),
        [folder, serial, model] {
            const MyFileInfo newest = newestStoredRecord(folder, serial, model);
            qCDebug(lcStore).noquote()
                << "newest stored record of" << serial << "model" << model << "at" << newest.lastRecordTime;
            return newest;
        },
        context, std::move(done), std::move(failed));
}

namespace {
// A clock log's work runs in its data file's queue: one append after the other, so the two never
// wait for each other's hold on the folder's lock (which would read as another process's).
QString dataFileOf(const QString& clockLog) {
    return clockLog.endsWith(QLatin1String(".clock")) ? clockLog.chopped(6) + QStringLiteral(".txt")
                                                      : clockLog;
}
} // namespace

void FileStore::appendClockPair(const QString& name, const ClockPair& pair, QObject* context,
                                std::function<void(AppendResult)> done) const {
    const QString path = pathOf(name);
    postJob(
        m_queue, pathOf(dataFileOf(name)),
        [path, line = clockLogLine(pair), lock = m_lock] {
            return appendBytesToDataFile(path, line, {}, lock);
        },
        context, std::move(done),
        [](const QString& error) {
            return AppendResult{false, error, 0, {}};
        });
}

void FileStore::readClock(const QString& name, QObject* context,
                          std::function<void(ClockLogRead)> done) const {
    const QString path = pathOf(name);
    postJob(
        m_queue, pathOf(dataFileOf(name)), [path] { return readClockLog(path); }, context, std::move(done),
        [](const QString& error) {
            ClockLogRead failed;
            failed.exists = true;
            failed.error = error;
            return failed;
        });
}
