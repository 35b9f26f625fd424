#pragma once

#include <QFileSystemWatcher>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

// Watches the data folder for files that appear, change or vanish outside the application.
// Only the files the file list shows count (see isListedFileName): a trim's backup, locks and
// other side files come and go without a report. A burst of changes (an append, a rename over
// a file) gives one `changed`, at most `settleMs` after its first event.
class FolderWatch : public QObject {
    Q_OBJECT
  public:
    explicit FolderWatch(QString folder, int settleMs = 300, QObject* parent = nullptr);

    // Starts watching; false (and a console line) when the folder cannot be watched.
    bool start();

  signals:
    void changed();

  private:
    // Name -> size and modification time (ms) of each listed file.
    using Snapshot = QMap<QString, QPair<qint64, qint64>>;
    Snapshot snapshot() const;
    void settle();

    QString m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    Snapshot m_last;
};
