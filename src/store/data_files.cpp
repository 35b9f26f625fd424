#include "store/data_files.h"

#include "shell/base64.h"
#include "shell/define.h"
#include "shell/line_reader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>

namespace {
std::mutex g_consoleMutex;
std::function<void(const QString&)> g_consoleSink;

// A damaged file can hold a megabyte on one line; the console gets a readable excerpt.
QString quoted(std::string_view word)
{
    constexpr size_t kMax = 40;
    QString text = QString::fromUtf8(word.data(), static_cast<qsizetype>(std::min(word.size(), kMax)));
    if (word.size() > kMax)
        text += QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

std::string_view firstWord(std::string_view line)
{
    const size_t space = line.find(' ');
    return space == std::string_view::npos ? line : line.substr(0, space);
}

// The second word of a line split at single spaces, or nullopt when there is none.
std::optional<std::string_view> secondWord(std::string_view line)
{
    const size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(space + 1);
    const size_t next = rest.find(' ');
    return next == std::string_view::npos ? rest : rest.substr(0, next);
}

// Blank as QString::trimmed sees it: white space only, Unicode spaces included.
bool isBlank(std::string_view line)
{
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

QStringList namePieces(const QString& fileName)
{
    QString rest = fileName;
    rest.remove(QStringLiteral(".txt"));
    return rest.split(QLatin1Char('-'));
}
} // namespace

void storeConsole(const QString& line)
{
    std::lock_guard lock(g_consoleMutex);
    if (g_consoleSink) {
        g_consoleSink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void setStoreConsoleSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(g_consoleMutex);
    g_consoleSink = std::move(sink);
}

std::optional<qint64> parseDecimal(std::string_view word, QString* error)
{
    size_t i = 0;
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        i = 1;
    }
    if (i == word.size()) {
        if (error)
            *error = QStringLiteral("invalid decimal integer %1").arg(quoted(word));
        return std::nullopt;
    }
    // Accumulate as a negative number: its range includes the minimum.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c < '0' || c > '9') {
            if (error)
                *error = QStringLiteral("invalid decimal integer %1").arg(quoted(word));
            return std::nullopt;
        }
        const int digit = c - '0';
        if (value < (kMin + digit) / 10) {
            if (error)
                *error = QStringLiteral("decimal integer out of range %1").arg(quoted(word));
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == kMin) {
            if (error)
                *error = QStringLiteral("decimal integer out of range %1").arg(quoted(word));
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

std::optional<qint64> parseDecimal(const QString& word, QString* error)
{
    const QByteArray bytes = word.toUtf8();
    return parseDecimal(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), error);
}

QString dataFolderPath(const QString& documents)
{
    return documents + QStringLiteral("/.vesk.data");
}

QString dataFolderPath() { return dataFolderPath(getDocumentsDirectory()); }

QString dataFileName(qint64 serial, qint64 model)
{
    return QString::number(serial) + QLatin1Char('-') + QString::number(model) + QStringLiteral(".txt");
}

qint64 modelFromNameStrict(const QString& fileName, qint64 fallback)
{
    const QStringList pieces = namePieces(fileName);
    if (pieces.size() < 2)
        return fallback;
    QString error;
    if (!parseDecimal(pieces[0], &error)) {
        storeConsole(error);
        return fallback;
    }
    const auto model = parseDecimal(pieces[1], &error);
    if (!model) {
        storeConsole(error);
        return fallback;
    }
    return *model;
}

qint64 modelFromNameSecondPiece(const QString& fileName)
{
    const QStringList pieces = namePieces(fileName);
    if (pieces.size() < 2)
        return 0;
    QString error;
    const auto model = parseDecimal(pieces[1], &error);
    if (!model) {
        storeConsole(error);
        return 0;
    }
    return *model;
}

qint64 recordDuration(qint64 model, qint64 bytes)
{
    switch (model) {
    case 7:
        return bytes * 1000 / 10;
    case 5:
        return bytes * 1000 / 6;
    case 3:
        return bytes * 100 / 2;
    default:
        return bytes;
    }
}

bool isRegularFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

MyFileInfo getMyFileInfo(const QString& folder, qint64 serial, qint64 model, const QString& fileName)
{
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
                storeConsole(error);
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
                        storeConsole(QStringLiteral("invalid Base64 payload %1").arg(quoted(*payload)));
                    }
                }
                // An end beyond the 64-bit range cannot be determined either.
                qint64 end = 0;
                if (decoded && !__builtin_add_overflow(*t, duration, &end))
                    info.endTime = end;
            } else {
                storeConsole(error);
            }
        }
    }

    const QFileInfo status(path);
    info.size = status.isFile() ? status.size() : -1;
    return info;
}

MyFileInfo getMyFileInfo(qint64 serial, qint64 model, const QString& fileName)
{
    return getMyFileInfo(dataFolderPath(), serial, model, fileName);
}

FileListResult listDataFolder(const QString& folder)
{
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
        if (!name.endsWith(QStringLiteral(".txt")) && !name.endsWith(QStringLiteral(".ass")))
            continue;
        result.files.append(getMyFileInfo(folder, 0, 0, name));
    }
    std::sort(result.files.begin(), result.files.end(),
              [](const MyFileInfo& a, const MyFileInfo& b) { return a.fileName < b.fileName; });
    result.ok = true;
    return result;
}

FileListResult listDataFolder() { return listDataFolder(dataFolderPath()); }
