/*
 * Merges the samples of the folder's data files into one table over [from, to) and hands it row by
 * row to a SampleSink. Both exports pass through runMerged, which checks the range and the folder,
 * lists the files, opens the sink, fills it by the second or at native times, and then finishes
 * it. The sink is opened only after the listing, because the columns depend on which models have a
 * file. A failure travels back in the result's error with ok still false, and finish is called
 * only after the sink has taken every row.
 */
#include "export/merged_table.h"

#include "export/netcdf_table.h"
#include "shell/console.h"
#include "shell/numbers.h"
#include "shell/version.h"
#include "store/clock_log.h"
#include "store/file_store.h"
#include "subtitles/generate.h"
#include "subtitles/payload.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <queue>

namespace {
// How much wider than the range's image on the instrument's clock a file is read when its times
// go to the computer's clock (as the subtitles read it): a clock set back may fold a little more in.
constexpr qint64 kClockSlackMs = 2000;

// The subtitles' order of the values: the first line's depth and speed, then heading, pitch,
// roll and gamma.
constexpr qint64 kModelOrder[] = {5, 7, 3};

using Console = std::function<void(const QString&)>;

// Leaves ok at its default false and the rows, columns and lists empty, so it suits failures where
// nothing gathered so far is worth returning.
MergedTableResult failed(const QString& error) {
    MergedTableResult r;
    r.error = error;
    return r;
}

// A data file of the folder with a known model.
struct Source {
    QString name;
    QString path;
    // Not owned, and never null in a listing: listSources skips a file whose model has no layout,
    // so later code dereferences it without a test.
    const ModelLayout* layout;
};

// The sources keep the order in which listDataFiles gave them. That order becomes the stream index
// in nativeRows and so decides which file wins a value at equal times.
struct Listing {
    std::vector<Source> sources;
    std::vector<ValueColumn> columns;
    QStringList sharedValues;
};

// Gives nullopt only when the folder cannot be listed, with the reason in error. A folder without
// usable files gives an empty listing, which is no failure.
std::optional<Listing> listSources(const FileStore& files, const Console& console, QString* error) {
    const auto entries = listDataFiles(files.folder(), error);
    if (!entries)
        return std::nullopt;
    Listing listing;
    std::vector<qint64> models;
    for (const DataFileEntry& entry : *entries) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.name));
        // A name that carries no model is passed over silently. One that names a model which is
        // faulty or has no layout is reported on the console, since the user may expect to see it
        // in the table.
        const ModelFromName model = modelFromFileName(name);
        if (!model.named)
            continue;
        const ModelLayout* layout = model.error.isEmpty() ? findModelLayout(model.model) : nullptr;
        if (!layout) {
            console(QStringLiteral("%1: unknown model; left out").arg(name));
            continue;
        }
        listing.sources.push_back(Source{name, QDir(files.folder()).filePath(name), layout});
        // The same model may be added several times. mergedColumns only asks whether a model is
        // present, so two files of one model still share one set of columns.
        models.push_back(layout->model);
    }
    listing.columns = mergedColumns(models);
    for (qint64 m : kModelOrder) {
        QStringList same;
        for (const Source& s : listing.sources) {
            if (s.layout->model == m)
                same << s.name;
        }
        // Values are shared only when at least two files have the same model; a single file has no
        // rival for its columns.
        if (same.size() < 2)
            continue;
        QStringList values;
        for (const ValueColumn& c : valueColumns(m))
            values << QString::fromLatin1(c.name);
        listing.sharedValues << QStringLiteral("%1 both record %2")
                                    .arg(same.join(QStringLiteral(" and ")),
                                         values.join(QStringLiteral(", ")));
    }
    return listing;
}

// Rows by the second: the subtitles' own grid.
bool secondRows(const FileStore& files, const MergedTableOptions& options, const Console& console,
                SampleSink& sink, MergedTableResult& result) {
    GenerateOptions generate;
    generate.console = console;
    generate.clock = options.clock;
    generate.cancel = options.cancel;
    // The whole grid is in memory before the first row goes out, so a grid that fails or is
    // cancelled leaves the sink without rows. This step reads the files itself and does not use
    // the listing.
    const SubtitleGrid grid = fillSubtitleGrid(options.from, options.to, files, generate);
    if (!grid.result.written()) {
        result.error = grid.result.reason;
        return false;
    }
    result.clockLogs = grid.result.clockLogs;
    result.noReadings = grid.result.noReadings;
    for (const SubtitleItem& item : grid.items) {
        // The sink only says that it refused a row, so the text here is general;
        // exportMergedTableTo replaces it when its output device knows the cause.
        if (!sink.sample(item.time, item.values)) {
            result.error = QStringLiteral("writing the export failed");
            return false;
        }
        ++result.rows;
    }
    return true;
}

// One file's samples within the range, one at a time, on the chosen clock.
class SourceStream {
  public:
    // The window is on the instrument's clock, while from and to are on the clock the rows use.
    // Without a mapping the two clocks are the same. The limit is the byte count at which the
    // first reading ended.
    SourceStream(const Source& source, SampleWindow window, qint64 limit, std::optional<ClockMapping> mapping,
                 qint64 from, qint64 to)
        : m_stream(source.path, source.name, *source.layout, window, limit), m_mapping(std::move(mapping)),
          m_from(from), m_to(to) {}

    bool open() { return m_stream.open(); }
    // Moves to the next sample in the range; false at the end or on a failure (error()).
    bool advance() {
        // The loop reads straight into the public time and values, so they describe a sample in
        // the range only after advance() has returned true. After false, error() tells a failure
        // from the plain end.
        while (m_stream.next(time, values)) {
            if (m_mapping)
                time = m_mapping->toComputer(time);
            // With a mapping the window is wider than the range by the slack on both sides, so
            // samples just outside still arrive here and have to be dropped after the conversion.
            if (time >= m_from && time < m_to)
                return true;
        }
        return false;
    }
    const QString& error() const { return m_stream.error(); }

    qint64 time = 0;
    SlotValues values{};

  private:
    DataFileSampleStream m_stream;
    std::optional<ClockMapping> m_mapping;
    qint64 m_from, m_to;
};

// Rows at every sample time: each file is first read through as the subtitles read it (in its
// work queue, so an append is never half seen), then the files that read cleanly and have samples
// in the range are merged, each read a second time up to where the first reading ended.
bool nativeRows(const FileStore& files, const Listing& listing, const MergedTableOptions& options,
                const Console& console, SampleSink& sink, MergedTableResult& result) {
    const qint64 from = options.from, to = options.to;
    std::vector<std::unique_ptr<SourceStream>> streams;
    for (const Source& source : listing.sources) {
        std::optional<ClockMapping> mapping;
        SampleWindow window{from, to};
        QString clockError;
        if (options.clock == RecordClock::Computer) {
            // A clock log that cannot be used is not an error yet. The file is still read with the
            // unconverted range, and clockError only matters if that reading meets a sample.
            mapping = clockMappingFor(source.path, &clockError);
            // With from = 100000 mapped to 95000 on the instrument's clock, the window starts at
            // 93000. The saturating addition keeps the slack from overflowing at the ends of the
            // 64-bit range.
            if (mapping)
                window = SampleWindow{saturatingAdd(mapping->toInstrument(from), -kClockSlackMs),
                                      saturatingAdd(mapping->toInstrument(to), kClockSlackMs)};
        }
        qint64 inRange = 0, limit = 0;
        bool unmapped = false;
        DataFileHooks hooks;
        // The hooks write to locals of this loop pass by reference. That holds because get() below
        // waits for the queued reading to end before the pass goes on.
        hooks.sample = [&](qint64 time, const SlotValues&) {
            if (options.clock == RecordClock::Computer && !mapping) {
                unmapped = true;
                return;
            }
            const qint64 t = mapping ? mapping->toComputer(time) : time;
            // The range is half open: for 1000 to 2000 a sample at 1000 counts and one at 2000
            // does not. The test must match the one in SourceStream::advance, or a file could be
            // opened for nothing or missed.
            inRange += t >= from && t < to ? 1 : 0;
        };
        hooks.line = [&](std::string_view, qint64 bytesRead) {
            // After the last line this holds how far the first reading came, which bounds the
            // second one. Lines appended in between therefore do not enter the merge.
            limit = bytesRead;
            // Returning false stops the reading, which comes back as Stopped. Relaxed order is
            // enough because the flag publishes no other data.
            return !(options.cancel && options.cancel->load(std::memory_order_relaxed));
        };
        QString error;
        const ReadOutcome outcome =
            files.queue()
                .run(source.path,
                     [&] {
                         return readDataFile(source.path, source.name, *source.layout, window, hooks, &error);
                     })
                .get();
        // Stopping ends the whole export, while a file that fails to read is only left out and the
        // others go on.
        if (outcome == ReadOutcome::Stopped) {
            result.error = QStringLiteral("cancelled");
            return false;
        }
        if (outcome == ReadOutcome::Failed) {
            console(error + QStringLiteral("; the file is left out"));
            continue;
        }
        // This is tested after the outcome, so a file that does not read cleanly is left out even
        // if its clock log is unusable too. A clean file whose samples cannot be placed on the
        // computer's clock fails the export, as dropping it would hide data.
        if (unmapped) {
            result.error = clockError;
            return false;
        }
        // The log is noted even when the file turns out to have no sample in the range, since its
        // times were converted to find that out.
        if (mapping)
            result.clockLogs << clockLogNameFor(source.name);
        if (inRange == 0)
            continue;
        // The mapping is moved into the stream and must not be used in this pass after this line.
        auto stream = std::make_unique<SourceStream>(source, window, limit, std::move(mapping), from, to);
        if (!stream->open()) {
            result.error = stream->error();
            return false;
        }
        // Only a stream already standing on a sample joins the merge, so each head pushed below
        // has a valid time and values.
        if (stream->advance())
            streams.push_back(std::move(stream));
        else if (!stream->error().isEmpty()) {
            result.error = stream->error();
            return false;
        }
    }
    result.noReadings = streams.empty();

    // The stream with the earliest sample first; of equal times the first file by name.
    using Head = std::pair<qint64, size_t>;
    // The default queue gives the largest element first, so std::greater turns it round. Pairs
    // compare by time, then by index: of (1000, 1) and (1000, 0) the second comes out first.
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    for (size_t i = 0; i < streams.size(); ++i)
        heads.push({streams[i]->time, i});
    qint64 rows = 0;
    while (!heads.empty()) {
        // With one file sampled at 1000 and 2000 and another at 1000 and 1500, the rows are 1000
        // with values of both, 1500 with the second file's and 2000 with the first's.
        const qint64 time = heads.top().first;
        SlotValues row;
        row.fill(kAbsentValue);
        while (!heads.empty() && heads.top().first == time) {
            const size_t i = heads.top().second;
            heads.pop();
            SourceStream& s = *streams[i];
            for (int slot = 0; slot < SlotCount; ++slot) {
                // Only empty slots are filled, so the earlier file keeps its value and a later one
                // can still add what the earlier lacks.
                if (row[slot] == kAbsentValue)
                    row[slot] = s.values[slot];
            }
            // Advancing overwrites s.values, so the slots must be copied first. If the stream's
            // next sample has the same time, it goes back into the queue and joins this same row.
            if (s.advance())
                heads.push({s.time, i});
            else if (!s.error().isEmpty()) {
                result.error = s.error();
                return false;
            }
        }
        if (!sink.sample(time, row)) {
            result.error = QStringLiteral("writing the export failed");
            return false;
        }
        ++result.rows;
        // The cancel flag is looked at once in 65536 rows, first after row 65536, to keep the test
        // out of the common path.
        if ((++rows & 0xFFFF) == 0 && options.cancel && options.cancel->load(std::memory_order_relaxed)) {
            result.error = QStringLiteral("cancelled");
            return false;
        }
    }
    return true;
}

// The table through `sink`, which `open` makes once the columns are known and `finish` completes.
MergedTableResult runMerged(const FileStore& files, const MergedTableOptions& options,
                            const std::function<SampleSink*(const std::vector<ValueColumn>&,
                                                            const MergedTableResult&, QString& error)>& open,
                            const std::function<bool(QString& error)>& finish) {
    const Console console = options.console ? options.console : Console(printConsole);
    // Equal ends are refused too, because [from, to) then holds no moment.
    if (options.to <= options.from)
        return failed(QStringLiteral("the range is empty: --to must be after --from"));
    if (!QFileInfo(files.folder()).isDir())
        return failed(QStringLiteral("the data folder %1 does not exist").arg(files.folder()));
    QString error;
    const auto listing = listSources(files, console, &error);
    if (!listing)
        return failed(error);
    MergedTableResult result;
    // The result is filled before open is called, because the NetCDF writer takes its list of
    // source files from it.
    result.columns = listing->columns;
    result.sharedValues = listing->sharedValues;
    for (const Source& s : listing->sources)
        result.files << s.name;
    SampleSink* sink = open(result.columns, result, error);
    if (!sink)
        return failed(error);
    const bool ok = options.step == MergeStep::Second
                        ? secondRows(files, options, console, *sink, result)
                        : nativeRows(files, *listing, options, console, *sink, result);
    // The row functions have already put their reason into the result. Returning without finish
    // leaves the output incomplete, and the caller or the writer's destructor discards it.
    if (!ok)
        return result;
    if (!finish(error)) {
        result.error = error.isEmpty() ? QStringLiteral("writing the export failed") : error;
        return result;
    }
    // Set last, so ok stands for rows written and output finished, not merely for rows read.
    result.ok = true;
    return result;
}

// The title's times are in UTC whatever zone the options name. The time_base wording repeats the
// rules that the two row functions follow, so a change to either rule has to be made here as well.
std::vector<NetCdfAttribute> mergedAttributes(const MergedTableOptions& options, const QStringList& files) {
    const auto iso = [&](qint64 ms) {
        std::string text;
        IsoTimeText(QTimeZone::utc(), true).append(text, ms);
        return QString::fromStdString(text);
    };
    QString title = QStringLiteral("all data files, %1 to %2").arg(iso(options.from), iso(options.to));
    if (!options.rangeDescription.isEmpty())
        title += QStringLiteral(" (%1)").arg(options.rangeDescription);
    std::vector<NetCdfAttribute> a;
    a.push_back({QStringLiteral("title"), title, std::nullopt});
    a.push_back({QStringLiteral("source_files"), files.join(QLatin1Char(' ')), std::nullopt});
    a.push_back(
        {QStringLiteral("time_base"),
         options.step == MergeStep::Second
             ? QStringLiteral("one row per second from the range's start; each value the nearest sample "
                              "less than a second away, the first data file by name winning")
             : QStringLiteral("one row per time at which any instrument has a sample"),
         std::nullopt});
    a.push_back({QStringLiteral("record_clock"),
                 options.clock == RecordClock::Computer
                     ? QStringLiteral("computer: each file's times through its clock log")
                     : QStringLiteral("instrument: the times the instruments recorded"),
                 std::nullopt});
    a.push_back({QStringLiteral("software"), QStringLiteral("VeskProject"), std::nullopt});
    a.push_back({QStringLiteral("software_version"), QString::fromLatin1(kVersion), std::nullopt});
    return a;
}
} // namespace

// The order comes from kModelOrder, not from the argument: models 7, 5, 5 give the columns of 5
// and then those of 7, each once. A model missing from kModelOrder adds no columns.
std::vector<ValueColumn> mergedColumns(const std::vector<qint64>& models) {
    std::vector<ValueColumn> columns;
    for (qint64 m : kModelOrder) {
        if (std::find(models.begin(), models.end(), m) == models.end())
            continue;
        for (const ValueColumn& c : valueColumns(m))
            columns.push_back(c);
    }
    return columns;
}

MergedTableResult exportMergedTable(const FileStore& files, const MergedTableOptions& options,
                                    const std::function<bool(std::string_view)>& write) {
    if (options.format == ExportFormat::NetCdf)
        return failed(QStringLiteral("NetCDF is written to a file only"));
    // Declared out here because both functions below share it: the first creates it and lends
    // runMerged a plain pointer, the second flushes it. runMerged calls the second only after the
    // first has succeeded, so it is not null there.
    std::unique_ptr<TextTableWriter> writer;
    return runMerged(
        files, options,
        [&](const std::vector<ValueColumn>& columns, const MergedTableResult&, QString&) -> SampleSink* {
            writer =
                std::make_unique<TextTableWriter>(options.format, options.zone, options.utc, columns, write);
            return writer.get();
        },
        [&](QString&) { return writer->flush(); });
}

MergedTableResult exportMergedTableTo(const FileStore& files, const MergedTableOptions& options,
                                      const QString& outputPath) {
    if (options.format == ExportFormat::NetCdf) {
        // If the rows fail or are cancelled, finish is never reached, and destroying this writer
        // on return removes its temporary file. An existing output stays as it was.
        std::unique_ptr<NetCdfTableWriter> writer;
        return runMerged(
            files, options,
            [&](const std::vector<ValueColumn>& columns, const MergedTableResult& so,
                QString& error) -> SampleSink* {
                NetCdfTableOptions table;
                table.columns = columns;
                table.attributes = mergedAttributes(options, so.files);
                writer = std::make_unique<NetCdfTableWriter>(outputPath, std::move(table));
                if (!writer->open()) {
                    error = writer->error();
                    return nullptr;
                }
                return writer.get();
            },
            [&](QString& error) {
                if (writer->finish())
                    return true;
                error = writer->error();
                return false;
            });
    }
    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly))
        return failed(QStringLiteral("%1: %2").arg(outputPath, out.errorString()));
    MergedTableResult result = exportMergedTable(files, options, [&](std::string_view bytes) {
        // A short write and the -1 of a failed one both differ from the size, so either makes the
        // text writer's output fail.
        return out.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
    });
    if (!result.ok) {
        // The device's own error says more than the general text. After a cancel or a reading
        // failure the device has none, and the reason already in the result stays.
        if (out.error() != QFileDevice::NoError)
            result.error = QStringLiteral("%1: %2").arg(outputPath, out.errorString());
        out.cancelWriting();
        return result;
    }
    if (!out.commit()) {
        // The rows were all written, so the result came back ok; that has to be withdrawn when the
        // file cannot take its final name.
        result.ok = false;
        result.error = QStringLiteral("%1: %2").arg(outputPath, out.errorString());
    }
    return result;
}
