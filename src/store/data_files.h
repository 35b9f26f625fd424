#pragma once

#include "shell/block_reader.h"
#include "shell/clock.h"
#include "store/my_file_info.h"

#include <QList>
#include <QString>

#include <QStringList>

#include <QHash>
#include <QSet>

#include <atomic>
#include <mutex>
#include <optional>

// The on-disk form shared by every reader and writer of data files.
//
// Data folder: ".vesk.data" in the documents folder, no subfolders. A data file is named
// "<serial>-<model>.txt" and holds one record per line: the time (decimal ms since the epoch),
// one space, the payload exactly as the instrument sent it (Base64). Lines stand in ascending
// time order; writers end every line with LF and write no CR. Readers read them through
// store/record_line.h, each under its own rule: LF, CR LF and CR line ends and strict UTF-8,
// except the summary and the export, which split at LF only (the export, which salvages what it
// can, also takes the bytes as they are).
//
// The functions here are synchronous and touch only their arguments and the file system, so
// the work queue runs them on any thread.

QString dataFolderPath(const QString& documents);  // documents folder + "/.vesk.data"
QString dataFileName(qint64 serial, qint64 model); // "1234-7.txt"
// Why the instrument's identity makes no data file name that the file list and the summary read
// back as that serial and model (a negative serial, "-7-5.txt", reads as model 7), or "" when it
// does.
QString dataFileNameProblem(qint64 serial, qint64 model);

// A bare file name as the model rules read it: every ".txt" removed, the rest split at "-".
QStringList fileNamePieces(const QString& fileName);
// Model from a bare file name, from its pieces.
// Strict (the file list): with two or more pieces both the first and the second must parse and
// the second is the model; otherwise `fallback`. Second piece only (summary, trim): the second
// piece, or 0. A piece that fails to parse writes its reason to the console.
qint64 modelFromNameStrict(const QString& fileName, qint64 fallback);
qint64 modelFromNameSecondPiece(const QString& fileName);

// Summary of one file, read as a stream (memory does not grow with the file). With a
// non-empty `fileName` that file in the folder, model from its name (strict, falling back to
// `model`); with an empty one the data file of `serial` and `model`. Never fails: problems give
// zeros (size -1 when the file is missing), parse and Base64 errors go to the console.
MyFileInfo getMyFileInfo(const QString& folder, qint64 serial, qint64 model, const QString& fileName,
                         std::size_t blockSize = kDataBlockSize);

// The latest record time a download may start from, 1 January 2100 (exclusive) being the end
// of plausible times: an instrument reports ms since the epoch, and one impossible record must
// not stop every later download.
inline constexpr qint64 kLatestPlausibleTime = 4102444800000LL;
// What the record download looks up in the instrument's data file: its size and, as
// lastRecordTime, the time of the last line that parses with a time before 2100 and ends with a
// line feed (start and end stay 0). A torn last line (an append cut short) is fetched again
// rather than trusted, and a file poisoned with an impossible time recovers.
// `stop`, when given, is looked at between blocks: once set, the look-up ends at once (its result
// is then of no use), so a download cancelled during the look-up of a large file stops its work.
MyFileInfo newestStoredRecord(const QString& folder, qint64 serial, qint64 model,
                              std::size_t blockSize = kDataBlockSize,
                              const std::atomic<bool>* stop = nullptr);
// Whether the file list shows a file of this bare name: data files (".txt") and subtitle files
// (".ass"), case-sensitive. Backups, locks and other side files are not listed.
bool isListedFileName(const QString& name);

struct FileListResult {
    bool ok = false;
    QString error;           // why the folder could not be created or listed
    bool report = false;     // the folder could not be created (listing failures stay silent)
    QList<MyFileInfo> files; // ascending by fileName (UTF-16 code units)
};
// The summaries of a running application's earlier listings, by file name with the size and
// modification time (ns) the file had when it was read: a refresh re-reads only the files that
// changed, so a download does not re-read the rest of the folder. Safe to share between threads.
class FileListCache {
  public:
    struct Key {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Key&) const = default;
    };
    // The key of a regular file now; nullopt when it is not one.
    static std::optional<Key> keyOf(const QString& path);

    std::optional<MyFileInfo> find(const QString& name, const Key& key) const;
    void store(const QString& name, const Key& key, const MyFileInfo& info);
    // Forgets the files that are no longer listed.
    void retainOnly(const QSet<QString>& names);
    // How many files have been summarised for it (each a read of the file).
    qint64 reads() const;

  private:
    struct Entry {
        Key key;
        MyFileInfo info;
    };
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    qint64 m_reads = 0;
};

// Creates the folder when missing, then summarises every regular file whose name ends in
// ".txt" or ".ass" (case-sensitive), one after the other; with a `cache`, only the files that
// changed since it last saw them.
FileListResult listDataFolder(const QString& folder, FileListCache* cache = nullptr);

// The second line of a file's card, as the files tab and `vesk-cli files` show it: the span of
// its records and its size, or the size alone when it has no readable first record.
QString fileCardDetail(const MyFileInfo& info, const Clock& clock);

// Whether `path` names a regular file itself (a folder named like a data file does not count,
// nor a symbolic link, which no reader or writer of the data folder follows).
bool isRegularFile(const QString& path);
// The size of the regular file at `path` (not through a link); -1 when there is none.
qint64 regularFileSize(const QString& path);
