#pragma once

#include "export/export.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class FileStore;

// One table of every data file's samples on one time base, for [from, to):
//
// - by the second: exactly the subtitles' grid (one row per second from `from`, each value the
//   nearest sample less than a second away, the first data file by name winning), so that the
//   table shows for each second what the subtitle file shows, at the full resolution;
// - native: a row for every time at which any instrument has a sample, holding the values of
//   the instruments sampled at that time and leaving the others empty. Files are read as the
//   subtitles read them (a file that does not read cleanly is left out whole, and said so),
//   and merged while they are read, so memory does not grow with the range.
//
// The columns are the values of the models that have a data file, in the subtitles' order:
// depth, speed, heading, pitch, roll, gamma.

enum class MergeStep { Second, Native };

struct MergedTableOptions {
    qint64 from = 0;
    qint64 to = 0;
    MergeStep step = MergeStep::Second;
    ExportFormat format = ExportFormat::Csv;
    QTimeZone zone = QTimeZone::systemTimeZone();
    bool utc = false;
    RecordClock clock = RecordClock::Instrument;
    // What the range stands for, for a NetCDF file's attributes: "pass 3 of 10001-5.txt".
    QString rangeDescription;
    // Files left out and why (English, one line each). Empty: printConsole.
    std::function<void(const QString&)> console;
    const std::atomic<bool>* cancel = nullptr;
};

struct MergedTableResult {
    bool ok = false;
    QString error;
    qint64 rows = 0;
    std::vector<ValueColumn> columns;
    QStringList files;     // the data files read, by name
    QStringList clockLogs; // with the computer's clock: the clock logs the times went through
    // Two or more files record the same values: where both have one, the first by name wins.
    QStringList sharedValues; // "10001-5.txt and 10002-5.txt both record depth, speed"
    bool noReadings = false;  // no file has a sample in the range
};

// The columns for data files of these models.
std::vector<ValueColumn> mergedColumns(const std::vector<qint64>& models);

// CSV or JSON lines through `write`.
MergedTableResult exportMergedTable(const FileStore& files, const MergedTableOptions& options,
                                    const std::function<bool(std::string_view)>& write);
// Any format into a file, replaced only when the export succeeds.
MergedTableResult exportMergedTableTo(const FileStore& files, const MergedTableOptions& options,
                                      const QString& outputPath);
