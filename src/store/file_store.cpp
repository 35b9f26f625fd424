#include "store/file_store.h"

FileStore::FileStore(FileWorkQueue& queue, QString dataFolder)
    : m_queue(queue), m_folder(std::move(dataFolder)) {}

void FileStore::list(QObject* context, std::function<void(FileListResult)> done) const {
    // All listings share the folder's queue, so they finish in the order they started and the
    // last to finish, which decides the list, is also the newest.
    const QString folder = m_folder;
    m_queue.post(
        folder, [folder, cache = m_listCache] { return listDataFolder(folder, cache.get()); }, context,
        std::move(done));
}

void FileStore::summary(const QString& name, const Clock& clock, QObject* context,
                        std::function<void(SummaryResult)> done) const {
    const qint64 model = modelFromNameSecondPiece(name);
    const QString path = pathOf(name);
    m_queue.post(
        path, [path, model, clock] { return summarizeFile(path, model, clock); }, context, std::move(done));
}

void FileStore::trim(const QString& name, qint64 nowMs, QObject* context,
                     std::function<void(TrimResult)> done) const {
    const QString path = pathOf(name);
    m_queue.post(
        path, [path, nowMs, lock = m_lock] { return trimFile(path, nowMs, {}, lock); }, context,
        std::move(done));
}

void FileStore::remove(const QString& name, QObject* context, std::function<void(RemoveResult)> done) const {
    const QString path = pathOf(name);
    m_queue.post(
        path, [path, lock = m_lock] { return removeDataFile(path, lock); }, context, std::move(done));
}

void FileStore::share(const QString& name, QObject* context, std::function<void(bool)> done) const {
    const QString path = pathOf(name);
    // In the file's queue, so the file handed over is the one left by the work before it.
    m_queue.post(
        path, [path, name] { return shareFile(path, name); }, context, std::move(done));
}

void FileStore::showInFolder(const QString& name, QObject* context, std::function<void(bool)> done) const {
    const QString path = pathOf(name);
    m_queue.post(
        path, [path] { return showFileFolder(path); }, context, std::move(done));
}

void FileStore::appendRecords(const QString& name, QByteArray collected, QObject* context,
                              std::function<void(AppendedRecords)> done) const {
    const QString path = pathOf(name);
    m_queue.post(
        path,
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
        context, std::move(done));
}

void FileStore::newestRecord(qint64 serial, qint64 model, QObject* context,
                             std::function<void(MyFileInfo)> done) const {
    const QString folder = m_folder;
    // In the data file's queue, so the look-up never reads half of an append still running.
    m_queue.post(
        pathOf(dataFileName(serial, model)),
        [folder, serial, model] { return newestStoredRecord(folder, serial, model); }, context,
        std::move(done));
}
