/*
 * Turns bursts of file system events into one signal by comparing snapshots. Events only arm a
 * single-shot timer; when it fires, settle lists the folder again, renews missing file watches and
 * emits if the result differs from m_last. start must succeed first, since it sets up the watches
 * and the baseline.
 */
#include "store/folder_watch.h"

#include "shell/console.h"
#include "store/data_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

FolderWatch::FolderWatch(QString folder, int settleMs, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    // Not restarted by later events: a file that keeps growing still shows up.
    const auto arm = [this] {
        // With 300 ms, events at 0, 100 and 250 give one settle at 300; an event at 310 arms the
        // timer anew.
        if (!m_settle.isActive())
            m_settle.start();
    };
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, arm);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, arm);
    connect(&m_settle, &QTimer::timeout, this, &FolderWatch::settle);
}

bool FolderWatch::start() {
    if (!m_watcher.directories().isEmpty())
        return true;
    if (!m_watcher.addPath(m_folder)) {
        printConsole(QStringLiteral("cannot watch the data folder %1").arg(m_folder));
        return false;
    }
    // Taken once the folder is watched, so a file appearing in between still raises an event.
    m_last = snapshot();
    const QStringList names = m_last.keys();
    for (const QString& name : names)
        m_watcher.addPath(m_folder + QLatin1Char('/') + name);
    return true;
}

FolderWatch::Snapshot FolderWatch::snapshot() const {
    Snapshot files;
    const QFileInfoList entries =
        QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (isListedFileName(entry.fileName()))
            files.insert(entry.fileName(), {entry.size(), entry.lastModified().toMSecsSinceEpoch()});
    }
    return files;
}

void FolderWatch::settle() {
    Snapshot now = snapshot();
    // A file replaced by a rename is a new inode: its old watch is gone, so every listed file
    // is watched afresh.
    const QStringList watched = m_watcher.files();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const QString path = m_folder + QLatin1Char('/') + it.key();
        if (!watched.contains(path))
            m_watcher.addPath(path);
    }
    // Compared only after the watches are renewed: a replacement with equal size and time needs
    // one too.
    if (now == m_last)
        return;
    m_last = std::move(now);
    emit changed();
}
