/*
 * Takes an exclusive flock by polling without blocking, so that the wait can end at a deadline.
 * acquire opens the lock file through SafeFolder, then retries until the lock is granted, an error
 * other than contention or a signal occurs, or the time runs out. The returned object owns the
 * descriptor, and destroying it gives the lock up.
 */
#include "store/folder_lock.h"

#include "shell/safe_folder.h"
#include "store/store_log.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<FolderLock> FolderLock::acquire(const QString& folder, const Options& options,
                                                QString* error) {
    // The -1 descriptor marks a lock that holds nothing; the caller still gets a non-null pointer,
    // because nullptr means failure.
    if (!QFileInfo(folder).isDir())
        return std::unique_ptr<FolderLock>(new FolderLock(-1));
    QString folderError;
    const auto dir = SafeFolder::open(folder, &folderError);
    if (!dir) {
        if (error)
            *error = folderError;
        return nullptr;
    }
    // A link planted under the lock's name would have us create or lock a file elsewhere.
    int why = 0;
    // release() hands over the descriptor, so each exit from here on must close it or pass it to a
    // FolderLock.
    const int fd = dir->openFile(lockFileName(), O_RDWR | O_CREAT, &why).release();
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open the lock %1: %2")
                         .arg(dir->pathOf(lockFileName()), fileErrorText(why));
        return nullptr;
    }
    QDeadlineTimer deadline(options.timeoutMs);
    QElapsedTimer waited;
    waited.start();
    bool announced = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            qCDebug(lcStore).noquote()
                << "data folder lock of" << folder << "taken after" << waited.elapsed() << "ms";
            return std::unique_ptr<FolderLock>(new FolderLock(fd));
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            if (error)
                *error = QStringLiteral("cannot lock %1: %2").arg(folder, fileErrorText(errno));
            ::close(fd);
            return nullptr;
        }
        // Tested after the attempt, so a timeout of 0 still tries once; onWait is not reached
        // then.
        if (deadline.hasExpired()) {
            if (error)
                *error = QStringLiteral(
                             "another process kept the data folder %1 busy for %2 s; nothing was changed")
                             .arg(folder)
                             .arg(options.timeoutMs / 1000.0);
            ::close(fd);
            return nullptr;
        }
        if (!announced && options.onWait) {
            options.onWait(folder);
            announced = true;
        }
        QThread::msleep(20);
    }
}

FolderLock::~FolderLock() {
    if (m_fd >= 0) {
        ::close(m_fd); // closing the last descriptor releases the flock
        qCDebug(lcStore) << "data folder lock released";
    }
}
