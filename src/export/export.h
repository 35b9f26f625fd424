#pragma once

#include "store/clock_log.h"
#include "subtitles/generate.h"
#include "subtitles/payload.h"

#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The decoded export of one data file: every sample at its own rate, one row per sample, with
// the values scaled as the subtitles scale them. Unlike the subtitle generator, a damaged line
// does not end the reading: an export is for salvaging, so the line is skipped, reported and
// counted, and the reading goes on.

// One value column of a model: its value slot and how many decimals the slot's integer holds
// (depth in thousandths, angles in hundredths, speed and gamma as read).
struct ValueColumn {
    const char* name;  // header name, "depth"
    const char* label; // the interface's label, "深度" (see columnLabel)
    ValueSlot slot;
    int decimals;
};
// In the order the subtitles show them; empty for a model without a layout.
const std::vector<ValueColumn>& valueColumns(qint64 model);
// A column's label in the interface's language.
QString columnLabel(const ValueColumn& column);

// Which samples to deliver: from <= time < to, and only records of one segment as the file
// summary numbers them (1 = the oldest).
struct SampleSelection {
    std::optional<qint64> from;
    std::optional<qint64> to;
    std::optional<qint64> segment;
    // When given, each sample's time is put on the computer's clock before from/to and the
    // sink see it (segments still follow the recorded times).
    const ClockMapping* clock = nullptr;
};

// A line the reading skipped or cut short, with its reason (English, one line).
struct SkippedLine {
    enum class Kind {
        Malformed,   // not a record line, or its time is not a decimal integer
        Undecodable, // the payload is not Base64, a sample does not decode, or no calendar date
        Incomplete,  // the record's samples are delivered; surplus bytes after them are not
    };
    Kind kind;
    qint64 line; // 1 = the first line of the file
    QString reason;
};

struct SampleCounts {
    qint64 samples = 0; // delivered
    qint64 malformedLines = 0;
    qint64 undecodableRecords = 0;
    qint64 incompleteRecords = 0;
    qint64 segments = 0; // segments numbered while reading (all of them unless a segment was chosen)
};

class SampleSink {
  public:
    virtual ~SampleSink() = default;
    // One decoded sample in file order; only the model's value slots are meaningful. Returning
    // false stops the reading (a write failed, a cancel).
    virtual bool sample(qint64 time, const SlotValues& values) = 0;
    // The `count` samples of one record, `intervalMs` apart from `time`, when all of them are
    // within the selection; by default sample() for each. A sink that does little per sample
    // takes them here and saves a call each.
    virtual bool samples(qint64 time, qint64 intervalMs, const SlotValues* values, qint64 count);
    // The record whose samples come next: its time and its line, [begin, end) in the file
    // (terminator included). For readers that come back to the record later (readSampleLines).
    virtual void record(qint64 time, qint64 begin, qint64 end) {
        (void)time;
        (void)begin;
        (void)end;
    }
    virtual void skipped(const SkippedLine& line) { (void)line; }
    // Before the samples of each record: the recording segment it belongs to.
    virtual void recordSegment(qint64 segment) { (void)segment; }
};

struct SampleReadResult {
    bool ok = false;
    bool stopped = false; // the sink asked to stop
    QString error;        // the file could not be opened or read
    SampleCounts counts;
};

// Reads `path` as a stream (memory does not grow with the file): lines split at LF (a CR
// before it is dropped for decoding), each record's samples decoded with `layout`. The segment
// numbers follow the file summary exactly, which reads CR LF payloads as undecodable; past a
// malformed line, where the summary stops, the numbering goes on. A model 3 payload's odd
// byte is ignored silently; other surplus bytes are reported as Incomplete.
SampleReadResult readSamples(const QString& path, const ModelLayout& layout, const SampleSelection& selection,
                             SampleSink& sink);

// Reads again the lines in [begin, end) of `path`, a stretch of whole lines within one segment
// that readSamples has delivered before (SampleSink::record says where its records lie), with
// the same rules; `selection`'s segment is not looked at. Reads the stretch whole: the caller
// keeps it short.
SampleReadResult readSampleLines(const QString& path, const ModelLayout& layout, qint64 begin, qint64 end,
                                 const SampleSelection& selection, SampleSink& sink);

// NetCDF goes only to a file (exportDataFileTo): the library writes it with seeks.
enum class ExportFormat { Csv, Jsonl, NetCdf };

struct ExportOptions {
    ExportFormat format = ExportFormat::Csv;
    // The pass the selection's from/to stand for (1 = the file's first), to name it in a NetCDF
    // file's attributes.
    std::optional<qint64> pass;
    // Times are written in this zone with its UTC offset, or in UTC with "Z" when `utc`.
    QTimeZone zone = QTimeZone::systemTimeZone();
    bool utc = false;
    SampleSelection selection;
    // Computer: the times through the clock log beside the file (an error when there is none).
    RecordClock clock = RecordClock::Instrument;
};

struct ExportResult {
    bool ok = false;
    QString error;
    SampleCounts counts;
};

// Writes the export of the data file `path` (model from its name) through `write`, in chunks
// of about a megabyte. Skipped lines go to `skipped` as they are met. Fails for a model
// without a layout, a file that cannot be read, a chosen segment the file does not have, or
// a `write` that returns false.
ExportResult exportDataFile(const QString& path, const ExportOptions& options,
                            const std::function<bool(std::string_view)>& write,
                            const std::function<void(const SkippedLine&)>& skipped = {});

// The same export into a file, replaced only when the export succeeds; NetCDF only this way.
ExportResult exportDataFileTo(const QString& path, const ExportOptions& options, const QString& outputPath,
                              const std::function<void(const SkippedLine&)>& skipped = {});

// Rows as CSV (a header naming the columns, then one line per row) or JSON lines, handed to
// `write` in chunks of about a megabyte. A value absent from a row (kAbsentValue) is an empty
// cell in CSV and null in JSON.
class TextTableWriter : public SampleSink {
  public:
    TextTableWriter(ExportFormat format, const QTimeZone& zone, bool utc, std::vector<ValueColumn> columns,
                    std::function<bool(std::string_view)> write,
                    std::function<void(const SkippedLine&)> skipped = {});
    ~TextTableWriter() override;
    bool sample(qint64 time, const SlotValues& values) override;
    void skipped(const SkippedLine& line) override;
    // Hands over what is buffered; false once a write failed.
    bool flush();

  private:
    struct Buffer;
    std::unique_ptr<Buffer> m_buffer;
};

// "skipped 1 malformed line and 2 undecodable records" (and incomplete records), or empty
// when nothing was skipped.
QString skippedSummary(const SampleCounts& counts);

// ISO 8601 with milliseconds: "2025-03-01T08:00:00.000+08:00", or "...Z" in UTC. The zone's
// offset is looked up once per stretch between two transitions and the date once per day, so
// a row costs a few digit conversions.
class IsoTimeText {
  public:
    IsoTimeText(const QTimeZone& zone, bool utc);
    // False (and nothing appended) for a time outside the years 1 to 9999.
    bool append(std::string& out, qint64 ms);
    // Writes the text of a representable time at `p` (at most kMaxLength bytes) and returns
    // the end.
    char* write(char* p, qint64 ms);
    static constexpr int kMaxLength = 32;

    static bool representable(qint64 ms);

  private:
    void lookUpOffset(qint64 ms);
    void startSecond(qint64 ms);

    QTimeZone m_zone;
    bool m_utc;
    qint64 m_validFrom = 1;
    qint64 m_validUntil = 0; // the cached offset holds for m_validFrom <= ms < m_validUntil
    qint64 m_offsetMs = 0;
    char m_suffix[10] = {}; // "+08:00" or "Z"
    int m_suffixLength = 0;
    // Samples come several to a second: the text up to the milliseconds is kept for the
    // second [m_second, m_second + 1000) of UTC time.
    qint64 m_second = 1;
    char m_prefix[20] = {}; // "YYYY-MM-DDTHH:MM:SS."
};

// Appends `value` / 10^decimals with exactly `decimals` decimals (integer arithmetic).
void appendScaled(std::string& out, qint64 value, int decimals);
// The same at `p` (at most 22 bytes); returns the end.
char* writeScaled(char* p, qint64 value, int decimals);
