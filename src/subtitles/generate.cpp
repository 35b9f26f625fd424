#include "subtitles/generate.h"

#include "shell/console.h"
#include "shell/define.h"
#include "shell/memory.h"
#include "shell/numbers.h"
#include "store/data_files.h"
#include "store/file_store.h"
#include "subtitles/ass_text.h"
#include "subtitles/nearest_merge.h"
#include "subtitles/payload.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace {
using Console = std::function<void(const QString&)>;

// How much wider than the range's image on the instrument's clock a file is read when its times
// go to the computer's clock: the mapping is piecewise linear, so its inverse of the range's ends
// is exact up to rounding, and a clock set back may fold a little more in.
constexpr qint64 kClockSlackMs = 2000;

Console consoleOf(const GenerateOptions& options) {
    return options.console ? options.console : Console(printConsole);
}

// Progress reports and cancellation polls, cheap enough to ask about on every line: the
// clock and the flag are looked at only every few dozen calls, and the callback at most once
// per interval (every call when the interval is 0).
class ProgressGate {
  public:
    explicit ProgressGate(const GenerateOptions& options) : m_options(options) {}

    // True when the caller should poll cancelled() and reportDue() now.
    bool step() {
        if (m_options.progressIntervalMs > 0 && ++m_calls < kStride)
            return false;
        m_calls = 0;
        return true;
    }
    bool cancelled() const { return m_options.cancel && m_options.cancel->load(std::memory_order_relaxed); }
    bool reportDue() {
        if (!m_options.progress)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (m_reported && now < m_next)
            return false;
        m_reported = true;
        m_next = now + std::chrono::milliseconds(m_options.progressIntervalMs);
        return true;
    }
    void report(GenerateProgress::Phase phase, const QString& message, double fraction) {
        m_options.progress(GenerateProgress{phase, message, std::clamp(fraction, 0.0, 1.0)});
    }

  private:
    static constexpr int kStride = 64;
    const GenerateOptions& m_options;
    int m_calls = kStride - 1; // the first call polls
    bool m_reported = false;
    std::chrono::steady_clock::time_point m_next;
};

GenerateResult failure(GenerateStatus status, const QString& reason) {
    GenerateResult result;
    result.status = status;
    result.reason = reason;
    return result;
}

GenerateResult generate(qint64 fromTime, qint64 toTime, const FileStore& files, const Clock& clock,
                        const GenerateOptions& options);
GenerateResult writeAss(QFile& file, const std::vector<SubtitleItem>& grid, const Clock& clock,
                        const GenerateOptions& options);
} // namespace

QByteArray loadAssHeader(const QString& resource, const Console& console) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        (console ? console : Console(printConsole))(
            QStringLiteral("cannot load %1: %2").arg(resource, file.errorString()));
        return QByteArrayLiteral("header of ass\n");
    }
    return file.readAll();
}

qint64 subtitleRangeTime(int year, int month, int day, int hour, int minute, int second, const Clock& clock) {
    const QDate date = QDate(year, month, 1).addDays(day - 1);
    return QDateTime(date, QTime(hour, minute, second), clock.zone).toMSecsSinceEpoch();
}

std::optional<GenerateResult> checkSubtitleRange(qint64 fromTime, qint64 toTime) {
    qint64 span;
    if (__builtin_sub_overflow(toTime, fromTime, &span))
        span = toTime < fromTime ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    if (span / 1000 <= 0)
        return failure(GenerateStatus::ZeroLength,
                       QStringLiteral("zero length: the end must be at least one second after the start"));
    if (span > kMaxSubtitleRangeMs) {
        return failure(
            GenerateStatus::RangeTooLong,
            QStringLiteral("the range is longer than %1 days; a subtitle file covers at most %1 days")
                .arg(kMaxSubtitleRangeMs / 86400000));
    }
    return std::nullopt;
}

GenerateResult generateAssFile(const std::vector<SubtitleItem>& grid, const QString& folder,
                               const Clock& clock, const GenerateOptions& options) {
    const QString path = !options.outputPath.isEmpty()
                             ? options.outputPath
                             : QDir(folder).filePath(QStringLiteral("sub_") + formatTimeNowCompact(clock) +
                                                     QStringLiteral(".ass"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return failure(GenerateStatus::WriteFailed,
                       QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    try {
        return writeAss(file, grid, clock, options);
    } catch (const std::exception& e) {
        file.close();
        file.remove();
        return failure(GenerateStatus::Failed,
                       QStringLiteral("generation failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

namespace {
GenerateResult writeAss(QFile& file, const std::vector<SubtitleItem>& grid, const Clock& clock,
                        const GenerateOptions& options) {
    const Console console = consoleOf(options);
    ProgressGate gate(options);
    const QString path = file.fileName();
    // A partly written file would look like a finished one in the file list.
    auto abandon = [&](GenerateStatus status, const QString& reason) {
        file.close();
        file.remove();
        return failure(status, reason);
    };
    auto writeOut = [&](std::string& buffer) {
        const qint64 written = file.write(buffer.data(), static_cast<qint64>(buffer.size()));
        const bool ok = written == static_cast<qint64>(buffer.size());
        buffer.clear();
        return ok;
    };
    auto writeError = [&] { return QStringLiteral("cannot write %1: %2").arg(path, file.errorString()); };

    const QByteArray header = options.layout
                                  ? layoutAssHeader(*options.layout, console)
                                  : loadAssHeader(QString::fromLatin1(kAssHeaderResource), console);
    std::string buffer(header.constData(), static_cast<size_t>(header.size()));
    // Few large writes from one buffer, small enough to stay in the cache and cost few page faults.
    constexpr size_t kChunk = size_t{256} << 10;
    buffer.reserve(kChunk + 4096);
    DialogueText text(clock, grid.empty() ? 0 : grid.front().time,
                      options.layout ? &*options.layout : nullptr);
    for (size_t i = 0; i < grid.size(); ++i) {
        const auto [begin, end] = text.append(buffer, grid[i]);
        if (gate.step()) {
            if (gate.cancelled())
                return abandon(GenerateStatus::Cancelled, QStringLiteral("cancelled"));
            if (gate.reportDue()) {
                gate.report(GenerateProgress::Phase::Writing,
                            QString::fromUtf8(buffer.data() + begin, static_cast<qsizetype>(end - begin)),
                            static_cast<double>(i + 1) / static_cast<double>(grid.size()));
            }
        }
        if (buffer.size() >= kChunk && !writeOut(buffer))
            return abandon(GenerateStatus::WriteFailed, writeError());
    }
    buffer += '\n';
    if (!writeOut(buffer) || !file.flush())
        return abandon(GenerateStatus::WriteFailed, writeError());
    file.close();
    if (file.error() != QFileDevice::NoError)
        return abandon(GenerateStatus::WriteFailed, writeError());
    GenerateResult written;
    written.path = path;
    return written;
}
} // namespace

qint64 estimateSubtitleBytes(qint64 fromTime, qint64 toTime, const Clock& clock,
                             const std::optional<SubtitleLayout>& layout) {
    if (checkSubtitleRange(fromTime, toTime).has_value())
        return 0;
    const qint64 n = (toTime - fromTime) / 1000;
    const auto quiet = [](const QString&) {};
    const QByteArray header = layout ? layoutAssHeader(*layout, quiet)
                                     : loadAssHeader(QString::fromLatin1(kAssHeaderResource), quiet);
    // The middle item stands for all: its offset text has the typical width.
    SubtitleItem item(fromTime + 1000 * (n / 2));
    item.values = {12345, 40, 100, 12345, -1234, 4567};
    std::string text;
    DialogueText lines(clock, fromTime, layout ? &*layout : nullptr);
    lines.append(text, item);
    return header.size() + n * static_cast<qint64>(text.size()) + 1;
}

GenerateResult generateSubtitles(qint64 fromTime, qint64 toTime, const FileStore& files, const Clock& clock,
                                 const GenerateOptions& options) {
    // The caller waits for a result to close its dialog: no way out may skip it.
    try {
        return generate(fromTime, toTime, files, clock, options);
    } catch (const std::exception& e) {
        return failure(GenerateStatus::Failed,
                       QStringLiteral("generation failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

std::optional<std::vector<DataFileEntry>> listDataFiles(const QString& folder, QString* error) {
    namespace fs = std::filesystem;
    std::vector<DataFileEntry> entries;
    std::error_code ec;
    const fs::path folderPath(QFile::encodeName(folder).toStdString());
    for (fs::directory_iterator it(folderPath, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError))
            continue;
        std::string name = it->path().filename().string();
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0)
            continue;
        const std::uintmax_t size = it->file_size(entryError);
        entries.push_back(DataFileEntry{std::move(name), entryError ? 0 : static_cast<qint64>(size)});
    }
    if (ec) {
        *error = QStringLiteral("cannot list %1: %2").arg(folder, QString::fromStdString(ec.message()));
        return std::nullopt;
    }
    std::sort(entries.begin(), entries.end(),
              [](const DataFileEntry& a, const DataFileEntry& b) { return a.name < b.name; });
    return entries;
}

namespace {

// The reading of every data file into the grid, one file after the other, with the progress of
// the whole run.
class GridReading {
  public:
    GridReading(const FileStore& files, qint64 fromTime, qint64 toTime, RecordClock clock,
                const Console& console, ProgressGate& gate, qint64 totalBytes)
        : m_files(files), m_fromTime(fromTime), m_window(sampleWindowFor(fromTime, toTime)), m_clock(clock),
          m_console(console), m_gate(gate), m_totalBytes(totalBytes) {}

    // Reads one data file and merges its samples into `grid`; a file that fails to read merges
    // nothing. The failure that ends the run (cancelled meanwhile, a file with records in the
    // range but no clock log to put them on the computer's clock), or nullopt to go on.
    std::optional<GenerateResult> readFile(const DataFileEntry& entry, std::vector<SubtitleItem>& grid);
    // The clock logs that put the records on the computer's clock, by name.
    const QStringList& clockLogs() const { return m_clockLogs; }

  private:
    // Reports the progress at a record line (its time field, and the bytes of the file read so
    // far); false to cancel the reading.
    bool atLine(std::string_view timeField, qint64 bytesRead);

    const FileStore& m_files;
    const qint64 m_fromTime;
    const SampleWindow m_window;
    const RecordClock m_clock;
    const Console& m_console;
    ProgressGate& m_gate;
    const qint64 m_totalBytes;
    qint64 m_doneBytes = 0; // of the files read before the current one
    bool m_cancelled = false;
    QStringList m_clockLogs;
};

bool GridReading::atLine(std::string_view timeField, qint64 bytesRead) {
    if (!m_gate.step())
        return true;
    if (m_gate.cancelled()) {
        m_cancelled = true;
        return false;
    }
    if (m_gate.reportDue()) {
        m_gate.report(GenerateProgress::Phase::Reading,
                      QString::fromUtf8(timeField.data(), static_cast<qsizetype>(timeField.size())),
                      m_totalBytes > 0
                          ? static_cast<double>(m_doneBytes + bytesRead) / static_cast<double>(m_totalBytes)
                          : 1.0);
    }
    return true;
}

std::optional<GenerateResult> GridReading::readFile(const DataFileEntry& entry,
                                                    std::vector<SubtitleItem>& grid) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(entry.name));
    const ModelFromName model = modelFromFileName(name);
    if (!model.named)
        return std::nullopt;
    if (!model.error.isEmpty())
        m_console(model.error);
    const ModelLayout* layout = findModelLayout(model.model);
    if (!layout) {
        m_console(QStringLiteral("unknown model"));
        m_doneBytes += entry.size;
        return std::nullopt;
    }
    const QString path = QDir(m_files.folder()).filePath(name);
    // On the computer's clock the window is read in the instrument's time, a little wider than
    // the range's image, and each sample is put on the computer's clock before the merge; a
    // file without a clock log may stay out only when none of its records fall in the range
    // even uncorrected.
    std::optional<ClockMapping> mapping;
    QString clockError;
    SampleWindow readWindow = m_window;
    if (m_clock == RecordClock::Computer) {
        mapping = clockMappingFor(path, &clockError);
        if (mapping)
            readWindow = SampleWindow{saturatingAdd(mapping->toInstrument(m_window.from), -kClockSlackMs),
                                      saturatingAdd(mapping->toInstrument(m_window.until), kClockSlackMs)};
    }
    bool unmapped = false;
    // Built per file with only the model's slots: the candidates of a file that fails
    // are dropped with it.
    NearestSampleMerge merge(m_fromTime, grid.size(), layout->valueSlots);
    DataFileHooks hooks;
    hooks.sample = [&](qint64 time, const SlotValues& values) {
        if (m_clock == RecordClock::Instrument) {
            merge.offer(time, values);
            return;
        }
        if (!mapping) {
            unmapped = true;
            return;
        }
        const qint64 onComputer = mapping->toComputer(time);
        if (m_window.contains(onComputer))
            merge.offer(onComputer, values);
    };
    hooks.line = [this](std::string_view timeField, qint64 bytesRead) {
        return atLine(timeField, bytesRead);
    };
    QString error;
    // Read in the file's work queue: a download appending to it meanwhile is either wholly
    // in or wholly out, never half a line that would drop the whole file.
    const ReadOutcome outcome =
        m_files.queue()
            .run(path, [&] { return readDataFile(path, name, *layout, readWindow, hooks, &error); })
            .get();
    m_doneBytes += entry.size;
    if (outcome == ReadOutcome::Stopped || m_cancelled)
        return failure(GenerateStatus::Cancelled, QStringLiteral("cancelled"));
    if (outcome == ReadOutcome::Failed) {
        m_console(error);
        return std::nullopt;
    }
    if (unmapped)
        return failure(GenerateStatus::NoClockLog, clockError);
    if (mapping)
        m_clockLogs.append(clockLogNameFor(name));
    merge.mergeInto(grid);
    return std::nullopt;
}

SubtitleGrid fillGrid(qint64 fromTime, qint64 toTime, const FileStore& files,
                      const GenerateOptions& options) {
    SubtitleGrid out;
    const Console console = consoleOf(options);
    if (auto refused = checkSubtitleRange(fromTime, toTime)) {
        if (refused->status == GenerateStatus::ZeroLength)
            console(QStringLiteral("zero length"));
        out.result = *refused;
        return out;
    }
    const qint64 n = (toTime - fromTime) / 1000;

    const QString folder = files.folder();
    if (!QFileInfo(folder).isDir()) {
        out.result = failure(GenerateStatus::NoDataFolder,
                             QStringLiteral("the data folder %1 does not exist").arg(folder));
        return out;
    }
    QString listError;
    const auto entries = listDataFiles(folder, &listError);
    if (!entries) {
        out.result = failure(GenerateStatus::ListFailed, listError);
        return out;
    }
    qint64 totalBytes = 0;
    for (const DataFileEntry& e : *entries)
        totalBytes += e.size;

    std::vector<SubtitleItem>& grid = out.items;
    grid.reserve(hugePageFriendlyCount(static_cast<size_t>(n), sizeof(SubtitleItem)));
    preferHugePages(grid.data(), grid.capacity() * sizeof(SubtitleItem));
    for (qint64 i = 0; i < n; ++i)
        grid.emplace_back(fromTime + 1000 * i);

    ProgressGate gate(options);
    GridReading reading(files, fromTime, toTime, options.clock, console, gate, totalBytes);
    for (const DataFileEntry& entry : *entries) {
        if (auto ended = reading.readFile(entry, grid)) {
            out.result = *ended;
            out.items.clear();
            return out;
        }
    }
    if (gate.cancelled()) {
        out.result = failure(GenerateStatus::Cancelled, QStringLiteral("cancelled"));
        out.items.clear();
        return out;
    }
    out.result.clockLogs = reading.clockLogs();
    out.result.noReadings = std::none_of(grid.begin(), grid.end(), [](const SubtitleItem& item) {
        return std::any_of(item.values.begin(), item.values.end(),
                           [](qint64 v) { return v != kAbsentValue; });
    });
    return out;
}

GenerateResult generate(qint64 fromTime, qint64 toTime, const FileStore& files, const Clock& clock,
                        const GenerateOptions& options) {
    SubtitleGrid grid = fillGrid(fromTime, toTime, files, options);
    if (!grid.result.written())
        return grid.result;
    GenerateResult result = generateAssFile(grid.items, files.folder(), clock, options);
    result.clockLogs = grid.result.clockLogs;
    result.noReadings = grid.result.noReadings;
    return result;
}
} // namespace

SubtitleGrid fillSubtitleGrid(qint64 fromTime, qint64 toTime, const FileStore& files,
                              const GenerateOptions& options) {
    // The caller waits for a result: no way out may skip it.
    try {
        return fillGrid(fromTime, toTime, files, options);
    } catch (const std::exception& e) {
        SubtitleGrid out;
        out.result = failure(GenerateStatus::Failed,
                             QStringLiteral("generation failed: %1").arg(QString::fromLocal8Bit(e.what())));
        return out;
    }
}
