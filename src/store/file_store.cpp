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

// A download's record lines oldest first, in chunks for the append: those kept in memory (the
// last collected, so the oldest), then the spill's chunks from the last written to the first, each
// read back and reversed in turn, so memory holds one chunk at a time.
class CollectedLines {
  public:
    CollectedLines(const QByteArray& memory, const DownloadSpill* spill)
        : m_memory(memory), m_spill(spill), m_nextChunk(spill ? spill->chunks() : 0) {}

    qint64 count() const {
        return static_cast<qint64>(recordLinesOldestFirst(m_memory).size()) +
               (m_spill ? m_spill->lines() : 0);
    }

    bool next(QByteArray& chunk, qint64 limit, QString& error) {
        chunk.resize(0); // keeps its capacity for the next chunk
        while (chunk.size() < limit) {
            if (m_line >= m_lines.size()) {
                if (!load(error))
                    break;
                continue;
            }
            const QByteArrayView l = m_lines[m_line];
            const qsizetype room = static_cast<qsizetype>(limit) - chunk.size();
            if (m_offset < l.size()) {
                const qsizetype n = std::min(l.size() - m_offset, room);
                chunk.append(l.sliced(m_offset, n));
                m_offset += n;
                continue;
            }
            chunk.append('\n');
            ++m_line;
            m_offset = 0;
        }
        return !chunk.isEmpty() && error.isEmpty();
    }

  private:
    // The lines of the next source, oldest first; false when there is none (or it cannot be read).
    bool load(QString& error) {
        if (m_spill && !m_spill->error().isEmpty()) {
            error = m_spill->error(); // records that never reached it: none may be written
            return false;
        }
        if (!m_memoryDone) {
            m_memoryDone = true;
            m_lines = recordLinesOldestFirst(m_memory);
        } else if (m_nextChunk > 0) {
            if (!m_spill->readChunk(--m_nextChunk, m_read, &error))
                return false;
            m_lines = recordLinesOldestFirst(m_read);
        } else {
            return false;
        }
        m_line = 0;
        m_offset = 0;
        return true;
    }

    const QByteArray& m_memory;
    const DownloadSpill* m_spill;
    std::size_t m_nextChunk;
    bool m_memoryDone = false;
    QByteArray m_read;
    std::vector<QByteArrayView> m_lines;
    std::size_t m_line = 0;
    qsizetype m_offset = 0; // bytes of m_lines[m_line] (and then its line feed) already given out
};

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
            RemoveResult failed;
            failed.existed = true;
            failed.error = error;
            return failed;
        });
}

void FileStore::restore(const QString& trashPath, const QString& name, QObject* context,
                        std::function<void(RestoreResult)> done) const {
    const QString path = pathOf(name);
    qCDebug(lcStore).noquote() << "restore" << trashPath << "to" << path;
    postJob(
        m_queue, path, [trashPath, path, lock = m_lock] { return restoreFromTrash(trashPath, path, lock); },
        context, std::move(done),
        [](const QString& error) {
            RestoreResult failed;
            failed.error = error;
            return failed;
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
                              std::function<void(AppendedRecords)> done,
                              std::shared_ptr<DownloadSpill> spill) const {
    const QString path = pathOf(name);
    qCDebug(lcStore).noquote() << "append" << collected.size() + (spill ? spill->bytes() : 0)
                               << "bytes of records to" << path;
    postJob(
        m_queue, path,
        [path, collected = std::move(collected), spill = std::move(spill), lock = m_lock] {
            CollectedLines lines(collected, spill.get());
            AppendedRecords appended;
            appended.records = lines.count();
            // All the lines and their final line feed, then a sync: the file never ends in the
            // middle of a batch, and no empty line stands between batches.
            appended.result = appended.records > 0
                                  ? appendToDataFile(
                                        path,
                                        [&](QByteArray& chunk, qint64 limit, QString& error) {
                                            return lines.next(chunk, limit, error);
                                        },
                                        {}, lock)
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

void FileStore::spillRecords(const QString& name, std::shared_ptr<DownloadSpill> spill, QByteArray chunk,
                             QObject* context, std::function<void(QString)> done) const {
    postJob(
        m_queue, pathOf(name),
        [spill = std::move(spill), chunk = std::move(chunk)] {
            QString error;
            spill->append(chunk, &error);
            return error;
        },
        context, std::move(done), [](const QString& error) { return error; });
}

void FileStore::newestRecord(qint64 serial, qint64 model, QObject* context,
                             std::function<void(MyFileInfo)> done, std::function<void(QString)> failed,
                             std::shared_ptr<const std::atomic<bool>> stop) const {
    const QString folder = m_folder;
    // In the data file's queue, so the look-up never reads half of an append still running.
    m_queue.post(
        pathOf(dataFileName(serial, model)),
        [folder, serial, model, stop] {
            // What a crash in a download's first instant can have left.
            removeStaleSpills(folder);
            const MyFileInfo newest = newestStoredRecord(folder, serial, model, kDataBlockSize, stop.get());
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
