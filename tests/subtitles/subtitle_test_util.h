#pragma once

#include "test_support.h"

#include "shell/clock.h"
#include "shell/define.h"
#include "subtitles/generate.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <stdexcept>
#include <string>

namespace subtest {

// 2025-03-01 10:00:00 in Asia/Shanghai (UTC+8): local text and UTC differ, so a test that
// formats in the wrong zone fails.
inline constexpr qint64 kT0 = 1740794400000LL;

inline QTimeZone shanghai() {
    return QTimeZone(QByteArrayLiteral("Asia/Shanghai"));
}
// Writing happens at 2025-03-02 08:09:10 local time: the file is sub_250302_080910.ass.
inline Clock pinnedClock() {
    return Clock::fixed(1740874150000LL, shanghai());
}
inline const char* kPinnedFileName = "sub_250302_080910.ass";

// Bytes from hex digits ("10 12 34"), then as Base64.
inline QByteArray hexBytes(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}
inline QByteArray b64(const char* hex) {
    return hexBytes(hex).toBase64();
}
// One model 5 sample: scale 99 (the depth in hundredths of a metre), the raw depth 24-bit
// big-endian, then the speed.
inline QByteArray depthSample(double depth, int speed) {
    const auto raw = static_cast<quint32>(std::llround(depth * 100));
    QByteArray b;
    b += static_cast<char>(99);
    b += static_cast<char>((raw >> 16) & 0xFF);
    b += static_cast<char>((raw >> 8) & 0xFF);
    b += static_cast<char>(raw & 0xFF);
    b += static_cast<char>(speed >> 8);
    b += static_cast<char>(speed & 0xFF);
    return b;
}
inline QByteArray record(qint64 time, const char* hex) {
    return QByteArray::number(time) + ' ' + b64(hex) + '\n';
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A Services over a documents folder in a temporary directory (with the data folder made,
// unless told otherwise) and the pinned clock.
struct Documents {
    TempServices env;
    explicit Documents(bool withDataFolder = true) : env(pinnedClock(), withDataFolder) {}
    Services& services() { return env.services; }
    const FileStore& files() const { return env.services.files; }
    QString data(const QString& name = QString()) const {
        return name.isEmpty() ? env.folder() : QDir(env.folder()).filePath(name);
    }
    // Subtitle files, and the hidden temporaries a run writes before it renames one into place.
    QStringList subtitleFiles() const {
        return QDir(data()).entryList({QStringLiteral("sub_*"), QStringLiteral(".sub_*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Options that collect the console lines instead of printing them.
struct Captured {
    QStringList console;
    GenerateOptions options() {
        GenerateOptions o;
        o.console = [this](const QString& line) { console << line; };
        return o;
    }
};

// The dialogue lines of a subtitle file (everything after the header).
inline QStringList dialogueLines(const QByteArray& file) {
    QStringList out;
    for (const QString& line : QString::fromUtf8(file).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Dialogue:")))
            out << line;
    }
    return out;
}

} // namespace subtest
