#pragma once

#include "shell/clock.h"
#include "shell/models.h"
#include "store/clock_log.h"
#include "subtitles/subtitle_layout.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class FileStore;

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The subtitle generator: one SubtitleItem per second of a chosen range, filled with the
// nearest readings of every data file and written as an Advanced SubStation Alpha file into
// the data folder.

struct SubtitleItem {
    explicit SubtitleItem(qint64 time_) : time(time_) { values.fill(kAbsentValue); }

    qint64 time;
    SlotValues values;

    bool operator==(const SubtitleItem&) const = default;
};

// Merges one data file's samples (in the order decoded) into the grid: each grid item takes,
// for its still-absent slots, the values of the nearest sample less than 1000 ms away, the
// first in sample order among equally near ones. Linear in grid + samples for a grid of whole
// seconds (times first + 1000 * i), n log n for any other grid.
void fillItems(std::vector<SubtitleItem>& grid, const std::vector<SubtitleItem>& samples);

// What a running generation reports. Called on the thread that runs the generation, at most
// once per `GenerateOptions::progressIntervalMs`.
struct GenerateProgress {
    enum class Phase { Reading, Writing };
    Phase phase = Phase::Reading;
    // The progress dialog's text: the time field of the record line being decoded, then the
    // first dialogue line's text of the item being written.
    QString message;
    // How far the phase has got, 0 to 1 (bytes of data files read, items written).
    double fraction = 0;
};

struct GenerateOptions {
    std::function<void(const GenerateProgress&)> progress;
    // Console lines ("zero length", "unknown model", the errors that end a file's reading).
    // Empty: printConsole (shell/console.h).
    std::function<void(const QString&)> console;
    // Polled while reading and writing; when it becomes true the run stops and removes a
    // partly written subtitle file.
    const std::atomic<bool>* cancel = nullptr;
    int progressIntervalMs = 50;
    // Where the subtitle file goes; empty: "sub_" + compact local time + ".ass" in the data
    // folder.
    QString outputPath;
    // An opt-in layout (header and lines); without one the header asset is written unchanged
    // and the lines are the fixed ones.
    std::optional<SubtitleLayout> layout;
    // Computer: each data file's record times go through its clock log; a file with records in
    // the range and no clock log ends the run (NoClockLog).
    RecordClock clock = RecordClock::Instrument;
};

enum class GenerateStatus {
    Written,      // `path` holds the new subtitle file
    ZeroLength,   // the range is shorter than one second
    RangeTooLong, // refused before any work: more than kMaxSubtitleRangeMs
    NoDataFolder,
    ListFailed, // the data folder could not be listed
    WriteFailed,
    NoClockLog, // the computer's clock was asked for and a data file in the range has no clock log
    Cancelled,
    Failed, // anything else, such as running out of memory
};

struct GenerateResult {
    GenerateStatus status = GenerateStatus::Written;
    QString path;
    // Why no file was written, as one line a dialog or a terminal can show.
    QString reason;
    // Written, but not one grid second got a reading: no record of any data file lies in the
    // range (a mistyped date, a camera clock far off).
    bool noReadings = false;
    // With the computer's clock: the clock logs the data files' times went through.
    QStringList clockLogs;

    bool written() const { return status == GenerateStatus::Written; }
};

// The longest range the generator accepts: its grid (one item per second) and its output (two
// lines per second) are held or written whole, so a range of years would exhaust the machine.
inline constexpr qint64 kMaxSubtitleRangeMs = 31LL * 86400000;

// The refusal a range gets before any work starts (zero length or too long), or nullopt.
std::optional<GenerateResult> checkSubtitleRange(qint64 fromTime, qint64 toTime);

// The whole generation: grid, every data file of `files`' folder in name order (each read in its
// work queue, so an append is never half-seen), merge, subtitle file. Touches no page state, so
// it can run on a background thread (give it its own Clock copy).
GenerateResult generateSubtitles(qint64 fromTime, qint64 toTime, const FileStore& files, const Clock& clock,
                                 const GenerateOptions& options = {});

// The grid of [fromTime, toTime) filled exactly as generateSubtitles fills it, without writing
// a file: `result` says Written when the grid is complete (with its clock logs and whether
// any reading came in), else why there is none (and `items` is empty).
struct SubtitleGrid {
    GenerateResult result;
    std::vector<SubtitleItem> items;
};
SubtitleGrid fillSubtitleGrid(qint64 fromTime, qint64 toTime, const FileStore& files,
                              const GenerateOptions& options = {});

// A data file of the data folder as the generator lists them.
struct DataFileEntry {
    std::string name; // bytes, so sorting follows character codes
    qint64 size;
};
// The data files of `folder`: its regular files named "*.txt", in ascending order of their
// names' bytes. Nullopt, with `error` set, when the folder cannot be listed.
std::optional<std::vector<DataFileEntry>> listDataFiles(const QString& folder, QString* error);

// Writes the grid as "sub_" + compact local time + ".ass" into `folder` (or to
// `options.outputPath`).
GenerateResult generateAssFile(const std::vector<SubtitleItem>& grid, const QString& folder,
                               const Clock& clock, const GenerateOptions& options = {});

inline constexpr const char* kAssHeaderResource = ":/assets/header.ass";
// The header asset's text, or "header of ass" and a line break when it cannot be loaded (the
// error goes to `console`).
QByteArray loadAssHeader(const QString& resource, const std::function<void(const QString&)>& console);

// About how many bytes the subtitle file of [fromTime, toTime) takes: the header and every
// item's lines with typical readings. For a warning before a large file is written.
qint64 estimateSubtitleBytes(qint64 fromTime, qint64 toTime, const Clock& clock,
                             const std::optional<SubtitleLayout>& layout = std::nullopt);

// A local date and time from the range pickers' values in the clock's zone; a day beyond the
// end of its month carries over into the next month (31 April is 1 May).
qint64 subtitleRangeTime(int year, int month, int day, int hour, int minute, int second, const Clock& clock);
