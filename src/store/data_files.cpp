#include "store/data_files.h"

#include "shell/base64.h"
#include "shell/console.h"
#include "shell/define.h"
#include "shell/line_reader.h"
#include "shell/models.h"
#include "shell/numbers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <string>

namespace {
std::string_view firstWord(std::string_view line) {
    const size_t space = line.find(' ');
    return space == std::string_view::npos ? line : line.substr(0, space);
}

// The second word of a line split at single spaces, or nullopt when there is none.
std::optional<std::string_view> secondWord(std::string_view line) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(space + 1);
    const size_t next = rest.find(' ');
    return next == std::string_view::npos ? rest : rest.substr(0, next);
}

// Blank as QString::trimmed sees it: white space only, Unicode spaces included.
bool isBlank(std::string_view line) {
    bool nonAscii = false;
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80)
            nonAscii = true;
        else if (u != ' ' && u != '\t' && u != '\n' && u != '\v' && u != '\f' && u != '\r')
            return false;
    }
    if (!nonAscii)
        return true;
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed().isEmpty();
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
    return QFileInfo(path).isFile();
}

MyFileInfo getMyFileInfo(const QString& folder, qint64 serial, qint64 model, const QString& fileName) {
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
        LineReader reader(path);
        if (reader.open()) {
            std::string_view line;
            // A read that stops part-way (malformed UTF-8, a vanished file) keeps what it found.
            while (reader.next(line)) {
                if (isBlank(line))
                    continue;
                if (!haveFirst) {
                    first.assign(line);
                    haveFirst = true;
                }
                last.assign(line);
            }
        }
    }

    if (dataFile) {
        QString error;
        if (!first.empty()) {
            if (const auto t = parseDecimal(firstWord(first), &error))
                info.startTime = *t;
            else
                printConsole(error);
        }
        if (!last.empty()) {
            if (const auto t = parseDecimal(firstWord(last), &error)) {
                info.lastRecordTime = *t;
                qint64 duration = 0;
                bool decoded = true;
                if (const auto payload = secondWord(last)) {
                    if (const auto n = base64DecodedSize(*payload)) {
                        duration = recordDuration(model, *n);
                    } else {
                        decoded = false;
                        printConsole(
                            QStringLiteral("invalid Base64 payload %1").arg(quotedExcerpt(*payload)));
                    }
                }
                // An end beyond the 64-bit range cannot be determined either.
                qint64 end = 0;
                if (decoded && !__builtin_add_overflow(*t, duration, &end))
                    info.endTime = end;
            } else {
                printConsole(error);
            }
        }
    }

    const QFileInfo status(path);
    info.size = status.isFile() ? status.size() : -1;
    return info;
}

MyFileInfo newestStoredRecord(const QString& folder, qint64 serial, qint64 model) {
    MyFileInfo info;
    const QString path = folder + QLatin1Char('/') + dataFileName(serial, model);
    const QFileInfo status(path);
    info.size = status.isFile() ? status.size() : -1;
    if (!status.isFile())
        return info;
    LineReader reader(path);
    if (!reader.open())
        return info;
    std::string_view line;
    while (reader.next(line)) {
        if (!reader.terminated())
            break; // a torn append: its records are fetched again
        if (isBlank(line))
            continue;
        const auto t = parseDecimal(firstWord(line));
        if (t && *t < kLatestPlausibleTime)
            info.lastRecordTime = *t;
    }
    return info;
}

bool isListedFileName(const QString& name) {
    return name.endsWith(QStringLiteral(".txt")) || name.endsWith(QStringLiteral(".ass"));
}

FileListResult listDataFolder(const QString& folder) {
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
    // Every entry counts, hidden names included; special files (pipes, sockets) are no files.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!isListedFileName(name))
            continue;
        result.files.append(getMyFileInfo(folder, 0, 0, name));
    }
    std::sort(result.files.begin(), result.files.end(),
              [](const MyFileInfo& a, const MyFileInfo& b) { return a.fileName < b.fileName; });
    result.ok = true;
    return result;
}

QString fileCardDetail(const MyFileInfo& info, const Clock& clock) {
    const QString size = formatBytes(info.size);
    if (info.startTime <= 0)
        return size;
    return formatTimeShortOrEmpty(info.startTime, clock) + QStringLiteral("     ") +
           formatTimeShortOrEmpty(info.endTime, clock) + QStringLiteral("     ") + size;
}
