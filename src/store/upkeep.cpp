#include "store/upkeep.h"

#include "shell/console.h"
#include "shell/numbers.h"
#include "shell/safe_folder.h"
#include "store/data_files.h"
#include "store/record_line.h"
#include "store/trash.h"

#include <QDateTime>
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
std::mutex g_launcherMutex;
std::function<bool(const QString&, const QStringList&)> g_launcher;

// The trim's rule: the data file's line ends; a file that is not UTF-8 is not rewritten; every
// line is looked at (a blank line, whose time does not parse, is dropped like a damaged one).
constexpr RecordLineRules kTrimLines{LineEnds::Any, TextCheck::Utf8, SkipLines::None};

// What going through the data file's lines came to.
struct KeptLines {
    enum Status { Copied, ReadFailed, WriteFailed, Stopped } status = Copied;
    qint64 records = 0;                // lines with a readable time
    qint64 kept = 0;                   // records written to the backup
    std::optional<qint64> firstKept;   // the time of the first record kept
    std::optional<qint64> lastRemoved; // the time of the last record left out
};

// Where the kept lines go, a chunk at a time: the backup file, or nowhere for a dry run. False
// when the chunk could not be written (its errno in `error`).
using KeptSink = std::function<bool(const std::string& chunk, int& error)>;

// Hands `sink` each line whose successor is within the period (a time at or after `threshold`),
// and the last line; the held-back line starts empty, so a file whose first record is within the
// period gets one empty first line. Buffered in chunks of hooks.chunkBytes.
KeptLines copyKeptLines(RecordLineReader& reader, const KeptSink& sink, qint64 threshold,
                        const TrimHooks& hooks, int& writeError) {
    KeptLines copy;
    std::string out;
    // False when the chunk could not be written or the hooks stop the trim after it.
    const auto writeOut = [&]() {
        if (out.empty())
            return true;
        if (!sink(out, writeError)) {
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
    std::optional<qint64> heldTime;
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
            printConsole(recordLineProblem(line));
            continue;
        }
        ++copy.records;
        if (*line.time >= threshold) {
            copy.kept += held.empty() ? 0 : 1;
            if (!copy.firstKept)
                copy.firstKept = held.empty() ? line.time : heldTime;
            out += held;
            out += '\n';
            if (static_cast<qint64>(out.size()) >= hooks.chunkBytes && !writeOut())
                return copy;
        } else if (heldTime) {
            copy.lastRemoved = heldTime;
        }
        held.assign(line.text);
        heldTime = line.time;
    }
    if (reader.failed()) {
        copy.status = KeptLines::ReadFailed;
        return copy;
    }
    if (!held.empty()) {
        ++copy.kept;
        if (!copy.firstKept)
            copy.firstKept = heldTime;
        out += held;
        out += '\n';
    }
    writeOut();
    return copy;
}

bool writeAll(int fd, const char* bytes, std::size_t n, int& error) {
    while (n > 0) {
        const ssize_t done = ::write(fd, bytes, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        bytes += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

qint64 trimThreshold(qint64 nowMs) {
    qint64 threshold;
    if (__builtin_sub_overflow(nowMs, kRetentionMs, &threshold))
        threshold = std::numeric_limits<qint64>::min();
    return threshold;
}

// Why the trim cannot take `path` at all: a link, or no regular file (Missing); nullopt when it
// is a regular file.
std::optional<TrimResult> refuseTrimOf(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        return TrimResult{TrimResult::Failed, QStringLiteral("%1: %2").arg(path, fileErrorText(ELOOP)), 0};
    }
    if (!isRegularFile(path))
        return TrimResult{TrimResult::Missing, QString(), 0};
    return std::nullopt;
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
    if (auto refused = refuseTrimOf(path))
        return *refused;
    const FolderAndName where = splitFilePath(path);
    const auto dir = SafeFolder::open(where.folder, &result.error);
    if (!dir)
        return result;
    // Held from the first read to the rename: an append of another process in between would
    // otherwise be renamed away with the old file.
    const auto lock = FolderLock::acquire(where.folder, lockOptions, &result.error);
    if (!lock) {
        result.status = TrimResult::Failed;
        return result;
    }
    if (auto refused = refuseTrimOf(path))
        return *refused;
    const qint64 threshold = trimThreshold(nowMs);

    const QString backupName = where.name + QStringLiteral(".bak");
    const QString backupPath = dir->pathOf(backupName);
    UniqueFd backup;
    const auto fail = [&](const QString& error) {
        backup.reset();
        // A partial backup is never listed; removing it keeps the folder tidy.
        dir->remove(backupName);
        result.status = TrimResult::Failed;
        result.error = error;
        return result;
    };
    const auto writeError = [&](int error) {
        return QStringLiteral("cannot write %1: %2").arg(backupPath, fileErrorText(error));
    };
    // A backup left by a crash, or anything planted under its name, goes first (a link itself,
    // not what it points at); the backup is then made new, so no link can stand in for it.
    int why = 0;
    if (!dir->remove(backupName, &why))
        return fail(writeError(why));
    backup = dir->openFile(backupName, O_WRONLY | O_CREAT | O_EXCL, &why);
    if (!backup)
        return fail(writeError(why));
    if (stopHere(TrimStep::BackupOpened))
        return stopped();

    RecordLineReader reader(path, kTrimLines);
    if (!reader.open())
        return fail(QStringLiteral("cannot read %1: %2").arg(path, reader.error()));
    const KeptLines copy = copyKeptLines(
        reader,
        [&](const std::string& chunk, int& error) {
            return writeAll(backup.get(), chunk.data(), chunk.size(), error);
        },
        threshold, hooks, why);
    switch (copy.status) {
    case KeptLines::Copied:
        break;
    case KeptLines::ReadFailed:
        return fail(QStringLiteral("cannot read %1: %2").arg(path, reader.error()));
    case KeptLines::WriteFailed:
        return fail(writeError(why));
    case KeptLines::Stopped:
        return stopped();
    }
    if (::fsync(backup.get()) != 0)
        return fail(QStringLiteral("cannot sync %1: %2").arg(backupPath, fileErrorText(errno)));
    if (::close(backup.release()) != 0)
        return fail(writeError(errno));
    if (stopHere(TrimStep::BackupSynced))
        return stopped();

    // One step: the data file is the old or the new content at every moment, and a link that
    // took the data file's name meanwhile is replaced, not written through.
    if (!dir->rename(backupName, where.name, true, &why))
        return fail(QStringLiteral("cannot rename %1: %2").arg(backupPath, fileErrorText(why)));
    if (stopHere(TrimStep::Renamed))
        return stopped();
    dir->sync();
    result.status = TrimResult::Trimmed;
    result.removed = copy.records - copy.kept;
    return result;
}

TrimPlan planTrim(const QString& path, qint64 nowMs) {
    TrimPlan plan;
    if (auto refused = refuseTrimOf(path)) {
        plan.status = refused->status;
        plan.error = refused->error;
        return plan;
    }
    RecordLineReader reader(path, kTrimLines);
    if (!reader.open()) {
        plan.error = QStringLiteral("cannot read %1: %2").arg(path, reader.error());
        return plan;
    }
    int unused = 0;
    const KeptLines copy = copyKeptLines(
        reader, [](const std::string&, int&) { return true; }, trimThreshold(nowMs), {}, unused);
    if (copy.status == KeptLines::ReadFailed) {
        plan.error = QStringLiteral("cannot read %1: %2").arg(path, reader.error());
        return plan;
    }
    plan.status = TrimResult::Trimmed;
    plan.records = copy.records;
    plan.kept = copy.kept;
    plan.firstKept = copy.firstKept.value_or(0);
    plan.lastRemoved = copy.lastRemoved.value_or(0);
    return plan;
}

RemoveResult removeDataFile(const QString& path, const FolderLock::Options& lockOptions,
                            const QString& deletionDate) {
    RemoveResult result;
    if (QFileInfo(path).isSymLink()) {
        result.existed = true;
        result.error = QStringLiteral("%1: %2").arg(path, fileErrorText(ELOOP));
        return result;
    }
    if (!isRegularFile(path))
        return result;
    result.existed = true;
    const FolderAndName where = splitFilePath(path);
    const auto lock = FolderLock::acquire(where.folder, lockOptions, &result.error);
    if (!lock)
        return result;
    // Into the desktop's trash, from where the user (or the undo) can bring it back.
    const TrashMove trashed = moveToTrash(
        path, deletionDate.isEmpty() ? QDateTime::currentDateTime().toString(Qt::ISODate) : deletionDate);
    if (trashed.moved) {
        result.removed = true;
        result.trashPath = trashed.trashPath;
        return result;
    }
    result.noTrashReason = trashed.error;
    const auto dir = SafeFolder::open(where.folder, &result.error);
    if (!dir)
        return result;
    int why = 0;
    if (!dir->remove(where.name, &why)) {
        result.error = QStringLiteral("cannot delete %1: %2").arg(path, fileErrorText(why));
        return result;
    }
    result.removed = true;
    return result;
}

RestoreResult restoreFromTrash(const QString& trashPath, const QString& path,
                               const FolderLock::Options& lockOptions) {
    RestoreResult result;
    const FolderAndName from = splitFilePath(trashPath);
    const FolderAndName to = splitFilePath(path);
    const auto lock = FolderLock::acquire(to.folder, lockOptions, &result.error);
    if (!lock)
        return result;
    const auto trash = SafeFolder::open(from.folder, &result.error);
    if (!trash)
        return result;
    const auto dir = SafeFolder::open(to.folder, &result.error);
    if (!dir)
        return result;
    if (!trash->isRegularFile(from.name)) {
        result.error = QStringLiteral("%1 is no longer in the trash").arg(to.name);
        return result;
    }
    int why = 0;
    // Never over a file that took the name meanwhile (a new download, for one).
    if (!trash->renameTo(from.name, *dir, to.name, false, &why)) {
        result.nameTaken = why == EEXIST;
        result.error =
            result.nameTaken
                ? QStringLiteral("%1 exists again; the deleted file stays in the trash").arg(to.name)
                : QStringLiteral("cannot restore %1: %2").arg(to.name, fileErrorText(why));
        return result;
    }
    dir->sync();
    // The trash's note of where the file came from.
    const FolderAndName note = splitFilePath(trashInfoPathOf(trashPath));
    if (const auto infoDir = SafeFolder::open(note.folder, nullptr))
        infoDir->remove(note.name);
    result.restored = true;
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

AppendResult appendBytesToDataFile(const QString& path, const QByteArray& bytes, const AppendHooks& hooks,
                                   const FolderLock::Options& lockOptions) {
    qsizetype at = 0;
    return appendToDataFile(
        path,
        [&](QByteArray& chunk, qint64 limit, QString&) {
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
    return appendToDataFile(
        path,
        [&](QByteArray& chunk, qint64 limit, QString&) {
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
    // Large blocks: a torn tail can be a giant line, and its cost is one pass over it.
    constexpr off_t kBlock = 64 * 1024;
    std::vector<char> buffer(kBlock);
    char* block = buffer.data();
    for (off_t end = size; end > 0 && keep == 0;) {
        const off_t begin = end > kBlock ? end - kBlock : 0;
        const ssize_t got = ::pread(fd, block, static_cast<size_t>(end - begin), begin);
        if (got != end - begin)
            return failed(got < 0 ? errno : EIO);
        if (const void* lf = memrchr(block, '\n', static_cast<size_t>(end - begin)))
            keep = begin + (static_cast<const char*>(lf) - block) + 1;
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

} // namespace

AppendResult appendToDataFile(const QString& path, const AppendSource& next, const AppendHooks& hooks,
                              const FolderLock::Options& lockOptions) {
    AppendResult result;
    const auto stepFails = [&](AppendStep step) { return hooks.at && !hooks.at(step); };
    const FolderAndName where = splitFilePath(path);
    const auto dir = SafeFolder::open(where.folder, &result.error, true);
    if (!dir)
        return result;
    const auto lock = FolderLock::acquire(where.folder, lockOptions, &result.error);
    if (!lock)
        return result;
    // An append, never through a link: a data file (or side file) planted as a link to a file
    // elsewhere, or a dangling one, is refused.
    int why = 0;
    UniqueFd file = dir->openFile(where.name, O_RDWR | O_APPEND | O_CREAT, &why);
    if (!file) {
        result.error = QStringLiteral("cannot append to %1: %2").arg(path, fileErrorText(why));
        return result;
    }
    const int fd = file.get();
    const auto fail = [&](off_t restoreTo, int error, const QString& reason = QString()) {
        // Nothing of this append may stay: a half line would silence the whole file for the
        // subtitles and cost the record before it.
        if (restoreTo >= 0) {
            [[maybe_unused]] const int truncated = ::ftruncate(fd, restoreTo);
            ::fsync(fd);
        }
        result.error = !reason.isEmpty()
                           ? reason
                           : QStringLiteral("cannot append to %1: %2").arg(path, fileErrorText(error));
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

    QByteArray chunk;
    QString sourceError;
    const qint64 limit = std::max<qint64>(1, hooks.chunkBytes);
    for (bool more = next(chunk, limit, sourceError); more;) {
        qint64 done = 0;
        while (done < chunk.size()) {
            const ssize_t n = ::write(fd, chunk.constData() + done, static_cast<size_t>(chunk.size() - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail(size, errno);
            }
            done += n;
        }
        more = next(chunk, limit, sourceError);
        if (more && stepFails(AppendStep::ChunkWritten))
            return fail(size, ENOSPC);
    }
    if (!sourceError.isEmpty())
        return fail(size, 0, sourceError);
    if (stepFails(AppendStep::Written))
        return fail(size, ENOSPC);
    if (::fsync(fd) != 0)
        return fail(size, errno);
    if (stepFails(AppendStep::Synced))
        return fail(size, ENOSPC);
    if (::close(file.release()) != 0) {
        result.error = QStringLiteral("cannot append to %1: %2").arg(path, fileErrorText(errno));
        return result;
    }
    result.ok = true;
    return result;
}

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
