/*
 * Keeps a video's clock offset in a small text file beside it and settles which offset each clip
 * of a set uses. Reading and writing share videoOffsetPath() for the name and the shift grammar
 * for the value. Failures come back as text for the user, with a missing file counting as no
 * offset. clipOffsets() touches no files: it works on results already read, in the order of the
 * clips.
 */
#include "subtitles/video_offset.h"

#include "shell/time_grammar.h"
#include "subtitles/subtitles_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A side file holds one line; anything larger is not ours.
constexpr qsizetype kMaxSideFileBytes = 4096;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads at most `limit` + 1 bytes of an open descriptor.
std::optional<QByteArray> readSmall(int fd, qsizetype limit, int* error) {
    QByteArray bytes;
    char buffer[1024];
    // Goes on at exactly `limit` bytes, because only a further read tells a file of that size from
    // a larger one.
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// write() may take only part of the bytes, so each round goes on from `done`; a call interrupted
// by a signal is repeated.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

// The suffix follows the full name, so a.mp4 and a.mov in one folder keep separate offsets.
QString videoOffsetPath(const QString& video) {
    const QFileInfo info(video);
    return info.absoluteDir().filePath(info.fileName() + QStringLiteral(".vesk"));
}

StoredOffset readVideoOffset(const QString& video) {
    const QString path = videoOffsetPath(video);
    StoredOffset stored;
    // A link is refused, not followed: nobody's file elsewhere becomes this video's offset.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENOENT is the ordinary case of a video without an offset and leaves both fields empty. A
        // link shows up as ELOOP because of O_NOFOLLOW.
        if (errno != ENOENT)
            stored.error =
                QStringLiteral("cannot read %1: %2")
                    .arg(path, errno == ELOOP ? QStringLiteral("it is a symbolic link") : systemError(errno));
        return stored;
    }
    struct stat st {};
    int error = 0;
    std::optional<QByteArray> bytes;
    // Asks the open descriptor, not the path, so the file checked is the file read. Thanks to
    // O_NONBLOCK a FIFO does not block the open above, and it is refused here.
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        stored.error = QStringLiteral("cannot read %1: not a regular file").arg(path);
    else
        bytes = readSmall(fd, kMaxSideFileBytes, &error);
    ::close(fd);
    if (error != 0)
        stored.error = QStringLiteral("cannot read %1: %2").arg(path, systemError(error));
    if (!bytes)
        return stored;
    if (bytes->size() > kMaxSideFileBytes) {
        stored.error = QStringLiteral("%1 is not an offset file (larger than %2 bytes)")
                           .arg(path)
                           .arg(kMaxSideFileBytes);
        return stored;
    }
    // The first line starting with "offset=" decides, even when its value does not parse; other
    // lines are skipped.
    for (const QString& raw : QString::fromUtf8(*bytes).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1String("offset=")))
            continue;
        QString why;
        // 7 is the length of "offset=": "offset= -2.4s" leaves "-2.4s".
        stored.offsetMs = parseShiftText(line.mid(7).trimmed(), &why);
        if (!stored.offsetMs)
            stored.error = QStringLiteral("%1: offset: %2").arg(path, why);
        return stored;
    }
    stored.error = QStringLiteral("%1 holds no \"offset=\" line").arg(path);
    return stored;
}

bool writeVideoOffset(const QString& video, qint64 offsetMs, QString* error) {
    const QString path = videoOffsetPath(video);
    const QFileInfo info(path);
    // The temporary file stands in the target's folder because rename cannot cross file systems.
    // mkostemp replaces the X's in place, so `pattern` then holds the real name.
    QByteArray pattern = QFile::encodeName(
        info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX")));
    // mkostemp creates with O_EXCL: a name planted there (a link included) is never opened.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, systemError(errno));
        return false;
    }
    const QByteArray text =
        "# VeskProject: the data clock minus this video's clock\noffset=" + shiftText(offsetMs).toUtf8() +
        '\n';
    ::fchmod(fd, 0644);
    // Synced before the rename, so the final name is not given to contents that have yet to reach
    // the disk.
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    // Saved at once, since close() may change errno.
    const int writeErrno = errno;
    ::close(fd);
    // rename replaces whatever stands under the name, a link included, and is never half done.
    if (!written || ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        // When the writing succeeded, it was rename that failed and errno is its own; otherwise
        // the saved value tells why.
        const int why = written ? errno : writeErrno;
        ::unlink(pattern.constData());
        *error = QStringLiteral("cannot write %1: %2").arg(path, systemError(why));
        return false;
    }
    qCDebug(lcSubtitles).noquote() << "offset" << shiftText(offsetMs) << "remembered in" << path;
    return true;
}

// `stored` and `videos` run in parallel. Remembered offsets of none, 2000, none and 5000 give
// 2000, 2000, 2000 and 5000: the first and third clips borrow from the second, while the fourth
// keeps its own.
QList<ClipOffset> clipOffsets(const QList<StoredOffset>& stored, const QStringList& videos,
                              std::optional<qint64> given) {
    QList<ClipOffset> out;
    std::optional<ClipOffset> camera;
    for (qsizetype i = 0; i < stored.size() && !camera; ++i) {
        if (stored[i].offsetMs)
            camera = ClipOffset{*stored[i].offsetMs, ClipOffset::Source::Camera, videos.value(i)};
    }
    for (const StoredOffset& s : stored) {
        // Tests whether an offset was given, not its value, so a given 0 overrides the remembered
        // ones too.
        if (given)
            out.append(ClipOffset{*given, ClipOffset::Source::Given, QString()});
        else if (s.offsetMs)
            out.append(ClipOffset{*s.offsetMs, ClipOffset::Source::Own, QString()});
        else if (camera)
            out.append(*camera);
        else
            out.append(ClipOffset{});
    }
    return out;
}
