#include "store/upkeep.h"

#include "shell/console.h"
#include "shell/numbers.h"
#include "store/data_files.h"
#include "store/record_line.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError(const QString& what) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// The rename itself is only durable once the folder entry is on disk.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::mutex g_launcherMutex;
std::function<bool(const QString&, const QStringList&)> g_launcher;
} // namespace

namespace {
// The trim's rule: the data file's line ends; a file that is not UTF-8 is not rewritten; every
// line is looked at (a blank line, whose time does not parse, is dropped like a damaged one).
constexpr RecordLineRules kTrimLines{LineEnds::Any, TextCheck::Utf8, SkipLines::None};

// What copying the kept lines into the backup came to.
struct KeptLines {
    enum Status { Copied, ReadFailed, WriteFailed, Stopped } status = Copied;
    qint64 records = 0; // lines with a readable time
    qint64 kept = 0;    // records written to the backup
};

// Writes to `backup` each line whose successor is within the period (a time at or after
// `threshold`), and the last line; the held-back line starts empty, so a file whose first record
// is within the period gets one empty first line. Buffered in chunks of hooks.chunkBytes.
KeptLines copyKeptLines(RecordLineReader& reader, QFile& backup, qint64 threshold, const TrimHooks& hooks) {
    KeptLines copy;
    std::string out;
    // False when the chunk could not be written or the hooks stop the trim after it.
    const auto writeOut = [&]() {
        if (out.empty())
            return true;
        if (backup.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size())) {
            copy.status = KeptLines::WriteFailed;
            return false;
        }
        out.clear();
        if (hooks.at && !hooks.at(TrimStep::ChunkWritten)) {
            copy.status = KeptLines::Stopped;
            return false;
        }
        return true;
    };

    std::string held; // the line before the current one, written once its successor is within
    RecordLine line;
    while (reader.next(line)) {
        if (!line.terminated) {
            // Files this program writes end with a line feed: an unterminated last line is a torn
            // append, which the next download fetches again. Kept, it would look like a whole
            // record with half a payload.
            printConsole(QStringLiteral("dropped a torn last line of %1 bytes").arg(line.text.size()));
            break;
        }
        if (!line.time) {
            QString error;
            parseDecimal(line.words.time, &error);
            printConsole(error);
            continue;
        }
        ++copy.records;
        if (*line.time >= threshold) {
            copy.kept += held.empty() ? 0 : 1;
            out += held;
            out += '\n';
            if (static_cast<qint64>(out.size()) >= hooks.chunkBytes && !writeOut())
                return copy;
        }
        held.assign(line.text);
    }
    if (reader.failed()) {
        copy.status = KeptLines::ReadFailed;
        return copy;
    }
    if (!held.empty()) {
        ++copy.kept;
        out += held;
        out += '\n';
    }
    writeOut();
    return copy;
}

// Puts the complete backup on disk and closes it: the error, or empty.
QString syncAndClose(QFile& backup) {
    const QString backupPath = backup.fileName();
    if (!backup.flush())
        return QStringLiteral("cannot write %1: %2").arg(backupPath, backup.errorString());
    if (::fsync(backup.handle()) != 0)
        return systemError(QStringLiteral("cannot sync ") + backupPath);
    backup.close();
    if (backup.error() != QFileDevice::NoError)
        return QStringLiteral("cannot write %1: %2").arg(backupPath, backup.errorString());
    return QString();
}
} // namespace

TrimResult trimFile(const QString& path, qint64 nowMs, const TrimHooks& hooks,
                    const FolderLock::Options& lockOptions) {
    TrimResult result;
    const auto stopHere = [&](TrimStep step) { return hooks.at && !hooks.at(step); };
    const auto stopped = [&] {
        result.status = TrimResult::Stopped;
        return result;
    };
    if (!isRegularFile(path)) {
        result.status = TrimResult::Missing;
        return result;
    }
    // Held from the first read to the rename: an append of another process in between would
    // otherwise be renamed away with the old file.
    const auto lock = FolderLock::acquire(QFileInfo(path).absolutePath(), lockOptions, &result.error);
    if (!lock) {
        result.status = TrimResult::Failed;
        return result;
    }
    if (!isRegularFile(path)) {
        result.status = TrimResult::Missing;
        return result;
    }
    qint64 threshold;
    if (__builtin_sub_overflow(nowMs, kRetentionMs, &threshold))
        threshold = std::numeric_limits<qint64>::min();

    const QString backupPath = path + QStringLiteral(".bak");
    QFile backup(backupPath);
    const auto fail = [&](const QString& error) {
        backup.close();
        // A partial backup is never listed and the next trim overwrites it; removing it just
        // keeps the folder tidy.
        QFile::remove(backupPath);
        result.status = TrimResult::Failed;
        result.error = error;
        return result;
    };
    const auto writeError = [&] {
        return QStringLiteral("cannot write %1: %2").arg(backupPath, backup.errorString());
    };
    if (!backup.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(writeError());
    if (stopHere(TrimStep::BackupOpened))
        return stopped();

    RecordLineReader reader(path, kTrimLines);
    if (!reader.open())
        return fail(QStringLiteral("cannot read %1: %2").arg(path, reader.error()));
    const KeptLines copy = copyKeptLines(reader, backup, threshold, hooks);
    switch (copy.status) {
    case KeptLines::Copied:
        break;
    case KeptLines::ReadFailed:
        return fail(QStringLiteral("cannot read %1: %2").arg(path, reader.error()));
    case KeptLines::WriteFailed:
        return fail(writeError());
    case KeptLines::Stopped:
        return stopped();
    }
    if (const QString error = syncAndClose(backup); !error.isEmpty())
        return fail(error);
    if (stopHere(TrimStep::BackupSynced))
        return stopped();

    // rename(2) replaces the target atomically (QFile::rename refuses an existing target).
    if (::rename(QFile::encodeName(backupPath).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(systemError(QStringLiteral("cannot rename ") + backupPath));
    if (stopHere(TrimStep::Renamed))
        return stopped();
    syncFolder(QFileInfo(path).absolutePath());
    result.status = TrimResult::Trimmed;
    result.removed = copy.records - copy.kept;
    return result;
}

RemoveResult removeDataFile(const QString& path, const FolderLock::Options& lockOptions) {
    RemoveResult result;
    if (!isRegularFile(path))
        return result;
    result.existed = true;
    const auto lock = FolderLock::acquire(QFileInfo(path).absolutePath(), lockOptions, &result.error);
    if (!lock)
        return result;
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        result.error = systemError(QStringLiteral("cannot delete ") + path);
        return result;
    }
    result.removed = true;
    return result;
}

std::vector<QByteArrayView> recordLinesOldestFirst(QByteArrayView text) {
    std::vector<QByteArrayView> lines;
    qsizetype end = text.size();
    for (;;) {
        const qsizetype feed = end > 0 ? text.lastIndexOf('\n', end - 1) : -1;
        const QByteArrayView line = text.sliced(feed + 1, end - feed - 1);
        if (!line.trimmed().isEmpty())
            lines.push_back(line);
        if (feed < 0)
            break;
        end = feed;
    }
    return lines;
}

namespace {

// Fills `chunk` with the next bytes to append (at most `limit`); false once there are none.
using ChunkSource = std::function<bool(QByteArray& chunk, qint64 limit)>;

AppendResult appendChunksToDataFile(const QString& path, const ChunkSource& next, const AppendHooks& hooks,
                                    const FolderLock::Options& lockOptions);

} // namespace

AppendResult appendBytesToDataFile(const QString& path, const QByteArray& bytes, const AppendHooks& hooks,
                                   const FolderLock::Options& lockOptions) {
    qsizetype at = 0;
    return appendChunksToDataFile(
        path,
        [&](QByteArray& chunk, qint64 limit) {
            const qsizetype n = static_cast<qsizetype>(std::min<qint64>(bytes.size() - at, limit));
            if (n <= 0)
                return false;
            chunk = bytes.sliced(at, n);
            at += n;
            return true;
        },
        hooks, lockOptions);
}

AppendResult appendLinesToDataFile(const QString& path, const std::vector<QByteArrayView>& lines,
                                   const AppendHooks& hooks, const FolderLock::Options& lockOptions) {
    size_t line = 0;
    qsizetype offset = 0; // bytes of `lines[line]` (and then its line feed) already given out
    return appendChunksToDataFile(
        path,
        [&](QByteArray& chunk, qint64 limit) {
            chunk.resize(0); // keeps its capacity for the next chunk
            while (line < lines.size() && chunk.size() < limit) {
                const QByteArrayView l = lines[line];
                const qsizetype room = static_cast<qsizetype>(limit) - chunk.size();
                if (offset < l.size()) {
                    const qsizetype n = std::min(l.size() - offset, room);
                    chunk.append(l.sliced(offset, n));
                    offset += n;
                    continue;
                }
                chunk.append('\n');
                ++line;
                offset = 0;
            }
            return !chunk.isEmpty();
        },
        hooks, lockOptions);
}

namespace {

// Cuts an unterminated tail (a torn earlier append) off the file open as `fd`, reading backwards
// in small blocks to the end of its last complete line, and notes in `result` what it cut. The
// file's size after that, or -1 with `error` set when it cannot be read or cut.
off_t cutTornTail(int fd, AppendResult& result, int& error) {
    const auto failed = [&](int why) {
        error = why;
        return off_t{-1};
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return failed(errno);
    const off_t size = status.st_size;
    if (size == 0)
        return size;
    char last = 0;
    if (::pread(fd, &last, 1, size - 1) != 1)
        return failed(errno);
    if (last == '\n')
        return size;
    off_t keep = 0;
    char block[4096];
    for (off_t end = size; end > 0 && keep == 0;) {
        const off_t begin = end > off_t(sizeof block) ? end - off_t(sizeof block) : 0;
        const ssize_t got = ::pread(fd, block, static_cast<size_t>(end - begin), begin);
        if (got != end - begin)
            return failed(got < 0 ? errno : EIO);
        for (off_t i = end - begin; i > 0; --i) {
            if (block[i - 1] == '\n') {
                keep = begin + i;
                break;
            }
        }
        end = begin;
    }
    QByteArray torn(static_cast<qsizetype>(std::min<off_t>(size - keep, 80)), Qt::Uninitialized);
    if (::pread(fd, torn.data(), static_cast<size_t>(torn.size()), keep) != torn.size())
        torn.clear();
    if (::ftruncate(fd, keep) != 0)
        return failed(errno);
    result.cutBytes = size - keep;
    result.cutText = QString::fromUtf8(torn);
    return keep;
}

AppendResult appendChunksToDataFile(const QString& path, const ChunkSource& next, const AppendHooks& hooks,
                                    const FolderLock::Options& lockOptions) {
    AppendResult result;
    const auto stepFails = [&](AppendStep step) { return hooks.at && !hooks.at(step); };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("cannot create the folder %1").arg(folder);
        return result;
    }
    QString lockError;
    const auto lock = FolderLock::acquire(folder, lockOptions, &lockError);
    if (!lock) {
        result.error = lockError;
        return result;
    }
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.error = systemError(QStringLiteral("cannot append to ") + path);
        return result;
    }
    const auto fail = [&](off_t restoreTo, int error) {
        // Nothing of this append may stay: a half line would silence the whole file for the
        // subtitles and cost the record before it.
        if (restoreTo >= 0) {
            [[maybe_unused]] const int truncated = ::ftruncate(fd, restoreTo);
            ::fsync(fd);
        }
        ::close(fd);
        errno = error;
        result.error = systemError(QStringLiteral("cannot append to ") + path);
        return result;
    };
    if (stepFails(AppendStep::Locked))
        return fail(-1, ENOSPC);

    int error = 0;
    const off_t size = cutTornTail(fd, result, error);
    if (size < 0)
        return fail(-1, error);
    if (stepFails(AppendStep::TailCut))
        return fail(size, ENOSPC);

    off_t at = size;
    QByteArray chunk;
    const qint64 limit = std::max<qint64>(1, hooks.chunkBytes);
    for (bool more = next(chunk, limit); more;) {
        qint64 done = 0;
        while (done < chunk.size()) {
            const ssize_t n =
                ::pwrite(fd, chunk.constData() + done, static_cast<size_t>(chunk.size() - done), at + done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail(size, errno);
            }
            done += n;
        }
        at += chunk.size();
        more = next(chunk, limit);
        if (more && stepFails(AppendStep::ChunkWritten))
            return fail(size, ENOSPC);
    }
    if (stepFails(AppendStep::Written))
        return fail(size, ENOSPC);
    if (::fsync(fd) != 0)
        return fail(size, errno);
    if (stepFails(AppendStep::Synced))
        return fail(size, ENOSPC);
    ::close(fd);
    result.ok = true;
    return result;
}

} // namespace

void setShareLauncher(std::function<bool(const QString&, const QStringList&)> launcher) {
    std::lock_guard lock(g_launcherMutex);
    g_launcher = std::move(launcher);
}

namespace {
bool launch(const QString& program, const QStringList& arguments) {
    std::function<bool(const QString&, const QStringList&)> launcher;
    {
        std::lock_guard lock(g_launcherMutex);
        launcher = g_launcher;
    }
    if (launcher)
        return launcher(program, arguments);
    return QProcess::startDetached(program, arguments);
}
} // namespace

bool showFileFolder(const QString& path) {
    return launch(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
}

bool shareFile(const QString& path, const QString& subject) {
    const QString program = QStringLiteral("xdg-email");
    const QStringList arguments{QStringLiteral("--subject"), subject,
                                QStringLiteral("--body"),    QStringLiteral("Share a file"),
                                QStringLiteral("--attach"),  path};
    return launch(program, arguments);
}
