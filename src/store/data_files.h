#pragma once

#include "store/my_file_info.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

// The on-disk form shared by every reader and writer of data files.
//
// Data folder: ".vesk.data" in the documents folder, no subfolders. A data file is named
// "<serial>-<model>.txt" and holds one record per line: the time (decimal ms since the epoch),
// one space, the payload exactly as the instrument sent it (Base64). Lines stand in ascending
// time order; writers end every line with LF and write no CR. Readers accept LF, CR LF and CR
// line ends (except the file summary, which splits at LF only) and reject malformed UTF-8.
//
// The functions here are synchronous and touch only their arguments and the file system, so
// the work queue runs them on any thread. Those without a folder argument read the documents
// folder, which is set on the page's thread: call them there (or in tests).

// Console output of the data store: one line to stderr, or to the sink while one is set.
// Callable from any thread; the sink is called under a lock.
void storeConsole(const QString& line);
// Replaces the sink (an empty function restores stderr). Tests capture the messages with it.
void setStoreConsoleSink(std::function<void(const QString&)> sink);

// A decimal integer: an optional sign and one or more ASCII digits, nothing else, within the
// signed 64-bit range. On failure `error` (when given) receives a one-line reason.
std::optional<qint64> parseDecimal(std::string_view word, QString* error = nullptr);
std::optional<qint64> parseDecimal(const QString& word, QString* error = nullptr);

QString dataFolderPath();                        // documents folder + "/.vesk.data"
QString dataFolderPath(const QString& documents);
QString dataFileName(qint64 serial, qint64 model);  // "1234-7.txt"

// Model from a bare file name: every ".txt" removed, the rest split at "-".
// Strict (the file list): with two or more pieces both the first and the second must parse and
// the second is the model; otherwise `fallback`. Second piece only (summary, trim): the second
// piece, or 0. A piece that fails to parse writes its reason to the store console.
qint64 modelFromNameStrict(const QString& fileName, qint64 fallback);
qint64 modelFromNameSecondPiece(const QString& fileName);

// Milliseconds covered by a record whose payload decodes to `bytes` bytes (integer division).
qint64 recordDuration(qint64 model, qint64 bytes);

// Summary of one file, read as a stream (memory does not grow with the file). With a
// non-empty `fileName` that file in the folder, model from its name (strict, falling back to
// `model`); with an empty one the data file of `serial` and `model`. Never fails: problems give
// zeros (size -1 when the file is missing), parse and Base64 errors go to the store console.
MyFileInfo getMyFileInfo(const QString& folder, qint64 serial, qint64 model, const QString& fileName);
MyFileInfo getMyFileInfo(qint64 serial, qint64 model, const QString& fileName);

struct FileListResult {
    bool ok = false;
    QString error;           // why the folder could not be created or listed
    bool report = false;     // the folder could not be created (listing failures stay silent)
    QList<MyFileInfo> files; // ascending by fileName (UTF-16 code units)
};
// Creates the folder when missing, then summarises every regular file whose name ends in
// ".txt" or ".ass" (case-sensitive), one after the other.
FileListResult listDataFolder(const QString& folder);
FileListResult listDataFolder();

// Whether `path` names a regular file (a folder named like a data file does not count).
bool isRegularFile(const QString& path);
