#include "store/data_files.h"

#include "shell/base64.h"
#include "shell/console.h"
#include "shell/define.h"
#include "shell/models.h"
#include "shell/numbers.h"
#include "store/record_line.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace {
// The file list's rule: the data file's line ends; reading stops quietly before a malformed
// line, keeping what it found; blank lines are no records.
constexpr RecordLineRules kFileListLines{LineEnds::Any, TextCheck::Utf8, SkipLines::Blank};

QString lineProblem(std::string_view line, const QString& parseError) {
    return isOverlongLine(line) ? QStringLiteral("line longer than 1 MiB") : parseError;
}
} // namespace

QStringList fileNamePieces(const QString& fileName) {
    QString rest = fileName;
    rest.remove(QStringLiteral(".txt"));
    return rest.split(QLatin1Char('-'));
}

QString dataFolderPath(const QString& documents) {
    return documents + QStringLiteral("/.vesk.data");
}

QString dataFileName(qint64 serial, qint64 model) {
    return QString::number(serial) + QLatin1Char('-') + QString::number(model) + QStringLiteral(".txt");
}

QString dataFileNameProblem(qint64 serial, qint64 model) {
    const QString name = dataFileName(serial, model);
    const QStringList pieces = fileNamePieces(name);
    const bool readsBack = model != 0 && pieces.size() == 2 && parseDecimal(pieces[0]) == serial &&
                           parseDecimal(pieces[1]) == model;
    if (readsBack)
        return {};
    return QStringLiteral("the instrument's serial number %1 and model %2 make the file name %3, which "
                          "does not read back as them")
        .arg(serial)
        .arg(model)
        .arg(name);
}

qint64 modelFromNameStrict(const QString& fileName, qint64 fallback) {
    const QStringList pieces = fileNamePieces(fileName);
    if (pieces.size() < 2)
        return fallback;
    QString error;
    if (!parseDecimal(pieces[0], &error)) {
        printConsole(error);
        return fallback;
    }
    const auto model = parseDecimal(pieces[1], &error);
    if (!model) {
        printConsole(error);
        return fallback;
    }
    return *model;
}

qint64 modelFromNameSecondPiece(const QString& fileName) {
    const QStringList pieces = fileNamePieces(fileName);
    if (pieces.size() < 2)
        return 0;
    QString error;
    const auto model = parseDecimal(pieces[1], &error);
    if (!model) {
        printConsole(error);
        return 0;
    }
    return *model;
}

bool isRegularFile(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

MyFileInfo getMyFileInfo(const QString& folder, qint64 serial, qint64 model, const QString& fileName,
                         std::size_t blockSize) {
    MyFileInfo info;
    info.fileName = fileName;
    QString name = fileName;
    if (fileName.isEmpty())
        name = dataFileName(serial, model);
    else
        model = modelFromNameStrict(fileName, model);
    const QString path = folder + QLatin1Char('/') + name;

    std::string first, last;
    bool haveFirst = false;
    const bool dataFile = name.endsWith(QStringLiteral(".txt"));
    // Only a data file's lines matter; a subtitle file is not read at all.
    if (dataFile && isRegularFile(path)) {
        RecordLineReader reader(path, kFileListLines, blockSize);
        if (reader.open()) {
            // A read that stops part-way (malformed UTF-8, a vanished file) keeps what it found.
            LineBlock block;
            while (reader.nextBlock(block)) {
                if (!haveFirst) {
                    block.forEachLine([&](std::string_view line) {
                        first.assign(line);
                        haveFirst = true;
                        return false;
                    });
                }
                // A last line without its terminator is a record still being appended (the list
                // is read while a download writes) or one a crash tore; the next append cuts a torn
                // one. Either way it is no record yet: the list ends at the last whole line.
                std::string_view line;
                if (block.lastLine([](std::string_view, bool terminated) { return terminated; }, line))
                    last.assign(line);
            }
        }
        // A file whose one line is still being written has no record yet.
        if (last.empty())
            first.clear();
    }

    if (dataFile) {
        QString error;
        if (!first.empty()) {
            if (const auto t = parseDecimal(splitRecordLine(first).time, &error))
                info.startTime = *t;
            else
                printConsole(lineProblem(first, error));
        }
        if (!last.empty()) {
            const RecordWords words = splitRecordLine(last);
            if (const auto t = parseDecimal(words.time, &error)) {
                info.lastRecordTime = *t;
                qint64 duration = 0;
                bool decoded = true;
                if (words.hasPayload) {
                    const std::string_view payload = words.payload();
                    if (const auto n = base64DecodedSize(payload)) {
                        duration = recordDuration(model, *n);
                    } else {
                        decoded = false;
                        printConsole(QStringLiteral("invalid Base64 payload %1").arg(quotedExcerpt(payload)));
                    }
                }
                // An end beyond the 64-bit range cannot be determined either.
                qint64 end = 0;
                if (decoded && !__builtin_add_overflow(*t, duration, &end))
                    info.endTime = end;
            } else {
                printConsole(lineProblem(last, error));
            }
        }
    }

    info.size = regularFileSize(path);
    return info;
}

MyFileInfo newestStoredRecord(const QString& folder, qint64 serial, qint64 model, std::size_t blockSize,
                              const std::atomic<bool>* stop) {
    MyFileInfo info;
    const QString path = folder + QLatin1Char('/') + dataFileName(serial, model);
    info.size = regularFileSize(path);
    if (info.size < 0)
        return info;
    // The look-up's rule is the file list's; the lines it trusts are fewer (below).
    RecordLineReader reader(path, kFileListLines, blockSize);
    if (!reader.open())
        return info;
    reader.setStop(stop);
    // Only the last line of each block that qualifies matters: the scan goes backwards from its
    // end, so a block costs its UTF-8 check and little more.
    const auto qualifies = [&](std::string_view line, bool terminated) {
        // An unterminated last line is a torn append: its records are fetched again.
        if (!terminated)
            return false;
        const auto t = parseDecimal(splitRecordLine(line).time);
        if (!t || *t >= kLatestPlausibleTime)
            return false;
        info.lastRecordTime = *t;
        return true;
    };
    LineBlock block;
    while (reader.nextBlock(block)) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        std::string_view line;
        block.lastLine(qualifies, line);
    }
    return info;
}

bool isListedFileName(const QString& name) {
    return name.endsWith(QStringLiteral(".txt")) || name.endsWith(QStringLiteral(".ass"));
}

FileListResult listDataFolder(const QString& folder, FileListCache* cache) {
    FileListResult result;
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        result.error = QStringLiteral("cannot create the data folder %1").arg(folder);
        result.report = true;
        return result;
    }
    if (!dir.exists()) {
        result.error = QStringLiteral("cannot list the data folder %1").arg(folder);
        return result;
    }
    // Every entry counts, hidden names included; special files (pipes, sockets) are no files,
    // and a link is not followed: nobody can make the list read a file outside the folder.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!isListedFileName(name))
            continue;
        if (!cache) {
            result.files.append(getMyFileInfo(folder, 0, 0, name));
            continue;
        }
        // Taken before the read: a file that changes while it is read gets a new key and is
        // read again next time.
        const auto key = FileListCache::keyOf(folder + QLatin1Char('/') + name);
        if (const auto known = key ? cache->find(name, *key) : std::nullopt) {
            result.files.append(*known);
            continue;
        }
        MyFileInfo info = getMyFileInfo(folder, 0, 0, name);
        if (key)
            cache->store(name, *key, info);
        result.files.append(std::move(info));
    }
    if (cache) {
        QSet<QString> listed;
        for (const MyFileInfo& f : result.files)
            listed.insert(f.fileName);
        cache->retainOnly(listed);
    }
    std::sort(result.files.begin(), result.files.end(),
              [](const MyFileInfo& a, const MyFileInfo& b) { return a.fileName < b.fileName; });
    result.ok = true;
    return result;
}

std::optional<FileListCache::Key> FileListCache::keyOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Key{static_cast<qint64>(status.st_size),
               static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

std::optional<MyFileInfo> FileListCache::find(const QString& name, const Key& key) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd() || !(it->key == key))
        return std::nullopt;
    return it->info;
}

void FileListCache::store(const QString& name, const Key& key, const MyFileInfo& info) {
    const std::lock_guard lock(m_mutex);
    m_entries.insert(name, Entry{key, info});
    ++m_reads;
}

void FileListCache::retainOnly(const QSet<QString>& names) {
    const std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = names.contains(it.key()) ? std::next(it) : m_entries.erase(it);
}

qint64 FileListCache::reads() const {
    const std::lock_guard lock(m_mutex);
    return m_reads;
}

qint64 regularFileSize(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return static_cast<qint64>(status.st_size);
}

QString fileCardDetail(const MyFileInfo& info, const Clock& clock) {
    const QString size = formatBytes(info.size);
    if (info.startTime <= 0)
        return size;
    return formatTimeShortOrEmpty(info.startTime, clock) + QStringLiteral("     ") +
           formatTimeShortOrEmpty(info.endTime, clock) + QStringLiteral("     ") + size;
}
