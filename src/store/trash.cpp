#include "store/trash.h"

#include "shell/safe_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

std::optional<struct stat> statOf(const QString& path) {
    struct stat status {};
    if (::lstat(native(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// A folder of the user's own, made (0700) when missing: never a link, never someone else's.
bool ownFolder(const QString& path) {
    if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const auto status = statOf(path);
    return status && S_ISDIR(status->st_mode) && status->st_uid == ::getuid();
}

// A trash folder with its "files" and "info".
bool usableTrash(const QString& trash) {
    return ownFolder(trash) && ownFolder(trash + QStringLiteral("/files")) &&
           ownFolder(trash + QStringLiteral("/info"));
}

// The trash for files of the file system `device`, in which `folder` lies; empty with `error`.
QString trashFor(const QString& folder, dev_t device, QString* error) {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty()) {
        // The data home of a fresh account may not exist yet; the desktop makes it 0700.
        if (!QFileInfo(dataHome).isDir() && QDir().mkpath(QFileInfo(dataHome).path()))
            ::mkdir(native(dataHome).constData(), 0700);
        // The file system the data home is on (or would be): its files go to the home trash or
        // to none.
        QString existing = dataHome;
        std::optional<struct stat> home = statOf(existing);
        while (!home && QFileInfo(existing).path() != existing) {
            existing = QFileInfo(existing).path();
            home = statOf(existing);
        }
        if (home && home->st_dev == device) {
            const QString trash = dataHome + QStringLiteral("/Trash");
            if (usableTrash(trash))
                return trash;
            *error = QStringLiteral("the trash %1 cannot be used").arg(trash);
            return {};
        }
    }
    // Another file system: the trash at its top.
    QString top = QDir::cleanPath(folder);
    for (;;) {
        const QString up = QFileInfo(top).path();
        const auto status = statOf(up);
        if (up == top || !status || status->st_dev != device)
            break;
        top = up;
    }
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    if (const auto status = statOf(shared);
        status && S_ISDIR(status->st_mode) && (status->st_mode & S_ISVTX)) {
        if (usableTrash(shared + QLatin1Char('/') + uid))
            return shared + QLatin1Char('/') + uid;
    }
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    if (usableTrash(own))
        return own;
    *error = QStringLiteral("no trash on the file system of %1").arg(folder);
    return {};
}
} // namespace

QString trashInfoPathOf(const QString& trashPath) {
    const QFileInfo file(trashPath);
    return QFileInfo(file.path()).path() + QStringLiteral("/info/") + file.fileName() +
           QStringLiteral(".trashinfo");
}

TrashMove moveToTrash(const QString& path, const QString& now) {
    TrashMove result;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const FolderAndName where = splitFilePath(absolute);
    const auto dir = SafeFolder::open(where.folder, &result.error);
    if (!dir)
        return result;
    const auto entry = dir->entryStatus(where.name);
    if (!entry || !S_ISREG(entry->st_mode)) {
        result.error = QStringLiteral("%1 is no regular file").arg(path);
        return result;
    }
    const QString trash = trashFor(where.folder, entry->st_dev, &result.error);
    if (trash.isEmpty())
        return result;
    const auto files = SafeFolder::open(trash + QStringLiteral("/files"), &result.error);
    const auto info = SafeFolder::open(trash + QStringLiteral("/info"), &result.error);
    if (!files || !info)
        return result;
    // The note is the reservation of a name: made new, it cannot be taken twice.
    const QByteArray note = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/") +
                            "\nDeletionDate=" + now.toUtf8() + "\n";
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? where.name : QStringLiteral("%1.%2").arg(where.name).arg(n);
        const QString noteName = name + QStringLiteral(".trashinfo");
        int why = 0;
        UniqueFd fd = info->openFile(noteName, O_WRONLY | O_CREAT | O_EXCL, &why, 0600);
        if (!fd) {
            if (why == EEXIST)
                continue;
            result.error = QStringLiteral("cannot write in the trash %1: %2").arg(trash, fileErrorText(why));
            return result;
        }
        const bool written =
            ::write(fd.get(), note.constData(), static_cast<size_t>(note.size())) == note.size();
        if (!written)
            why = errno == 0 ? ENOSPC : errno; // a short write is a full disk
        fd.reset();
        if (written && dir->renameTo(where.name, *files, name, false, &why)) {
            result.moved = true;
            result.trashPath = files->pathOf(name);
            return result;
        }
        info->remove(noteName);
        if (written && why == EEXIST)
            continue; // a file of that name without its note
        result.error =
            QStringLiteral("cannot move %1 to the trash %2: %3").arg(path, trash, fileErrorText(why));
        return result;
    }
    result.error = QStringLiteral("the trash %1 has no free name for %2").arg(trash, where.name);
    return result;
}
