#pragma once

#include "shell/safe_folder.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// The records a download has collected beyond what it keeps in memory. A download's size is the
// instrument's word (a ring of any size, records of any length within the protocol's bounds), so
// memory must not follow it: once a few megabytes are collected they go, as they are (whole
// record lines, newest first), to a temporary file in the data folder, and the append reads them
// back oldest first.
//
// The file has no name while the download runs (O_TMPFILE; where the file system lacks it, it is
// made under a unique hidden name, ".NAME.download-XXXXXX", never one the file list shows, and
// that name is removed again at once), so whatever way the download ends (written, cancelled,
// abandoned, failed, the program killed) leaves nothing in the folder, and its space is freed
// when the last user lets go of it. Only a crash in the instant between making such a name and
// removing it can leave one, which the next download removes (removeStaleSpills).
//
// Not thread-safe: its users are the jobs of the data file's work queue, which run one at a time.
class DownloadSpill {
  public:
    // For `dataFile` (a bare name) in `folder`; nothing is created before the first chunk.
    DownloadSpill(QString folder, QString dataFile);

    // Adds a chunk of record lines (each ending in a line feed). False with `error` (one line,
    // the system's text) when it cannot be written, a full disk for one; the spill then stays
    // failed, and so does the append that reads it back (error()).
    bool append(const QByteArray& chunk, QString* error);
    const QString& error() const { return m_error; }
    // The chunks written, in the order they came.
    std::size_t chunks() const { return m_chunks.size(); }
    qint64 bytes() const { return m_bytes; }
    qint64 lines() const { return m_lines; }
    // Reads chunk `index` into `out`; false with `error` on a read failure.
    bool readChunk(std::size_t index, QByteArray& out, QString* error) const;

    // The prefix of the temporary names, for the crash clean-up.
    static QString namePrefix(const QString& dataFile);

  private:
    bool open(QString* error);

    QString m_folder;
    QString m_dataFile;
    UniqueFd m_fd;
    std::vector<std::pair<qint64, qint64>> m_chunks; // offset and size of each
    qint64 m_bytes = 0;
    qint64 m_lines = 0;
    QString m_error;
};

// Removes the names of temporary download files a crash may have left in `folder` (the file list
// never shows them; they only take space).
void removeStaleSpills(const QString& folder);
