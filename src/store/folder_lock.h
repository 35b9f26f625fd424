#pragma once

#include <QString>

#include <functional>
#include <memory>

// The data folder's writer lock, shared by every process of the application (the application,
// vesk-cli, a second application): an advisory flock on ".vesk.lock" in the folder, held around
// every append, trim and delete. The per-file work queue orders the work of one process; this
// orders the processes, so a trim in one can never rename away records another appended.
// The lock file is hidden and never listed.
class FolderLock {
  public:
    struct Options {
        int timeoutMs = 30000;
        // Called once, from the waiting thread, when another process holds the lock.
        std::function<void(const QString& folder)> onWait;
    };

    // Takes the lock of `folder`, waiting up to the timeout. Returns nullptr and sets `error`
    // when it cannot be had; a folder that does not exist needs no lock (a held, empty lock).
    static std::unique_ptr<FolderLock> acquire(const QString& folder, const Options& options, QString* error);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    static QString lockFileName() { return QStringLiteral(".vesk.lock"); }

  private:
    explicit FolderLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};
