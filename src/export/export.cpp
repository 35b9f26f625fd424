/*
 * Turns the Base64 record lines of a data file into rows of time and values, written as CSV, JSON
 * lines or NetCDF. exportDataFileTo sends NetCDF to exportNetCdf and the text formats to
 * exportDataFile; both run exportThrough, which picks the layout from the file name, opens a sink,
 * calls readSamples and then completes the sink. readSamples passes each line to a SampleReading,
 * which numbers the segments, decodes a record whole and gives the sink the samples within the
 * selection; readSampleLines feeds the same class from a byte range. A false from the sink comes
 * back as `stopped` and ends the reading.
 */
#include "export/export.h"

#include "export/netcdf_table.h"
#include "shell/base64.h"
#include "shell/civil_date.h"
#include "shell/numbers.h"
#include "shell/safe_folder.h"
#include "shell/version.h"
#include "shell/zone_offset.h"
#include "store/data_files.h"
#include "store/record_line.h"
#include "store/segments.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

namespace {
constexpr qint64 kMsPerDay = 86400000;
// A threshold, not a limit: TextTableWriter flushes after the row that reaches it, so a chunk can
// be longer by part of a row.
constexpr size_t kWriteChunk = 1 << 20;

// For messages: a damaged field can be very long, so only its first 40 bytes are shown, with dots
// to mark the cut.
QString quoted(std::string_view field) {
    const bool cut = field.size() > 40;
    return QLatin1Char('"') +
           QString::fromUtf8(field.data(), static_cast<qsizetype>(cut ? 40 : field.size())) +
           (cut ? QStringLiteral("...\"") : QStringLiteral("\""));
}

// Exactly two digits, for v from 0 to 99 only: 7 gives "07". A negative or larger v would give
// characters that are not digits, so callers pass magnitudes and remainders.
inline void put2(char* p, qint64 v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
}

} // namespace

// The lists are static, so the reference stays good for the whole run. The integer in a slot is
// divided by ten to the column's decimals when written: depth 12345 with 3 decimals becomes
// 12.345.
const std::vector<ValueColumn>& valueColumns(qint64 model) {
    static const std::vector<ValueColumn> model3{
        {"gamma", QT_TRANSLATE_NOOP("values", "伽玛"), SlotGamma, 0}};
    static const std::vector<ValueColumn> model5{
        {"depth", QT_TRANSLATE_NOOP("values", "深度"), SlotDepth, 3},
        {"speed", QT_TRANSLATE_NOOP("values", "速度"), SlotSpeed, 0}};
    static const std::vector<ValueColumn> model7{
        {"heading", QT_TRANSLATE_NOOP("values", "方位"), SlotHeading, 2},
        {"pitch", QT_TRANSLATE_NOOP("values", "俯仰"), SlotPitch, 2},
        {"roll", QT_TRANSLATE_NOOP("values", "横滚"), SlotRoll, 2}};
    static const std::vector<ValueColumn> none;
    switch (model) {
    case 3:
        return model3;
    case 5:
        return model5;
    case 7:
        return model7;
    default:
        return none;
    }
}

// The label is the source text of the translation. The context "values" must match the one in
// valueColumns' QT_TRANSLATE_NOOP, or the lookup finds nothing and returns the source text.
QString columnLabel(const ValueColumn& column) {
    return QCoreApplication::translate("values", column.label);
}

// Integer arithmetic keeps every digit exact. With 3 decimals, -5 becomes "-0.005": the sign
// first, then 5 / 1000 = 0, the point, and 5 padded to "005".
char* writeScaled(char* p, qint64 value, int decimals) {
    if (decimals == 0)
        return std::to_chars(p, p + 21, value).ptr;
    // Negated as unsigned, because the smallest qint64 has no positive counterpart and negating it
    // as signed would overflow.
    const quint64 magnitude = value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    quint64 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    // The sign is written apart from the whole part, which is 0 for values such as -5 with 3
    // decimals and would lose it.
    if (value < 0)
        *p++ = '-';
    p = std::to_chars(p, p + 21, magnitude / unit).ptr;
    *p++ = '.';
    quint64 fraction = magnitude % unit;
    // Filled from the right, so that the leading zeros of the fraction are written too.
    for (int i = decimals - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return p + decimals;
}

void appendScaled(std::string& out, qint64 value, int decimals) {
    char buf[24];
    out.append(buf, writeScaled(buf, value, decimals));
}

// An invalid zone falls back to UTC. For UTC the offset stays 0 and is marked valid for the whole
// range, so startSecond does not look up a zone.
IsoTimeText::IsoTimeText(const QTimeZone& zone, bool utc) : m_zone(zone), m_utc(utc || !zone.isValid()) {
    if (m_utc) {
        m_validFrom = std::numeric_limits<qint64>::min();
        m_validUntil = std::numeric_limits<qint64>::max();
        m_suffix[0] = 'Z';
        m_suffixLength = 1;
    }
}

bool IsoTimeText::representable(qint64 ms) {
    // Two days inside the years 1 to 9999 in UTC, so that no zone's offset leaves them.
    constexpr qint64 first = -62135596800000LL + 2 * kMsPerDay;
    constexpr qint64 last = 253402300799999LL - 2 * kMsPerDay;
    return ms >= first && ms <= last;
}

// Caches the offset, the span it holds for and its text. An offset of -12600 seconds gives the
// magnitude 12600, then 12600 / 3600 = 3 and 210 % 60 = 30, so "-03:30".
void IsoTimeText::lookUpOffset(qint64 ms) {
    const ZoneOffsetSpan span = zoneOffsetAt(m_zone, ms);
    const int offset = span.offsetSeconds;
    m_offsetMs = qint64{offset} * 1000;
    m_validFrom = span.validFrom;
    m_validUntil = span.validUntil;
    const int magnitude = offset < 0 ? -offset : offset;
    m_suffix[0] = offset < 0 ? '-' : '+';
    put2(m_suffix + 1, magnitude / 3600);
    m_suffix[3] = ':';
    put2(m_suffix + 4, magnitude / 60 % 60);
    m_suffixLength = 6;
    if (magnitude % 60 != 0) { // local mean times of the distant past
        m_suffix[6] = ':';
        put2(m_suffix + 7, magnitude % 60);
        m_suffixLength = 9;
    }
}

// Builds the text up to the milliseconds for the second that holds ms. In UTC, ms = -1 belongs to
// the second starting at -1000, which is day -1 and second 86399 of it; write then adds 999, for
// 1969-12-31T23:59:59.999.
void IsoTimeText::startSecond(qint64 ms) {
    // The offset must be current before the local date is worked out below, since the date can
    // differ from the UTC one.
    if (ms < m_validFrom || ms >= m_validUntil)
        lookUpOffset(ms);
    // Rounded down, not towards zero: write takes ms - m_second as the milliseconds, which must
    // lie in 0 to 999 for times before 1970 as well.
    m_second = floorDiv(ms, 1000) * 1000;
    // A transition inside this second (none in practice) ends the cached second early.
    const qint64 local = m_second + m_offsetMs;
    const qint64 day = floorDiv(local, kMsPerDay);
    qint64 year;
    int month, dayOfMonth;
    civilFromDays(day, year, month, dayOfMonth);
    put2(m_prefix, year / 100);
    put2(m_prefix + 2, year % 100);
    m_prefix[4] = '-';
    put2(m_prefix + 5, month);
    m_prefix[7] = '-';
    put2(m_prefix + 8, dayOfMonth);
    m_prefix[10] = 'T';
    // The offset is a whole number of seconds, so this division leaves no remainder; the result
    // lies between 0 and 86399.
    const qint64 seconds = (local - day * kMsPerDay) / 1000;
    put2(m_prefix + 11, seconds / 3600);
    m_prefix[13] = ':';
    put2(m_prefix + 14, seconds / 60 % 60);
    m_prefix[16] = ':';
    put2(m_prefix + 17, seconds % 60);
    m_prefix[19] = '.';
}

// Does not check the range: the caller must have passed ms through representable, because the year
// has room for four digits only. The longest text is 20 bytes of prefix, 3 of milliseconds and 9
// of suffix, which is kMaxLength.
char* IsoTimeText::write(char* p, qint64 ms) {
    // The offset's span is tested along with the second, because a transition inside the cached
    // second changes both the local time and the suffix.
    if (ms < m_second || ms - m_second >= 1000 || ms >= m_validUntil || ms < m_validFrom)
        startSecond(ms);
    std::memcpy(p, m_prefix, sizeof m_prefix);
    p += sizeof m_prefix;
    const qint64 millis = ms - m_second;
    p[0] = static_cast<char>('0' + millis / 100);
    put2(p + 1, millis % 100);
    p += 3;
    std::memcpy(p, m_suffix, static_cast<size_t>(m_suffixLength));
    return p + m_suffixLength;
}

bool IsoTimeText::append(std::string& out, qint64 ms) {
    if (!representable(ms))
        return false;
    char buf[kMaxLength];
    out.append(buf, write(buf, ms));
    return true;
}

namespace {
// The export's rule: LF alone ends a line, as the summary reads it, so that segments are numbered
// the same; bytes are taken as they are (an export salvages what it can); empty lines are part of
// the format (a trim can leave one).
constexpr RecordLineRules kExportLines{LineEnds::LineFeedOnly, TextCheck::Unchecked, SkipLines::Empty};

// One file's reading, line by line: the segment numbering, the samples of each record handed to
// the sink, and the lines skipped, counted and reported.
class SampleReading {
  public:
    // A missing bound becomes the end of the qint64 range, so deliver can compare times without
    // asking whether a bound was given. Layout, selection, sink and counts are kept by reference
    // and must outlive the reading.
    SampleReading(const ModelLayout& layout, const SampleSelection& selection, SampleSink& sink,
                  SampleCounts& counts)
        : m_layout(layout), m_selection(selection), m_sink(sink), m_counts(counts), m_scanner(layout.model),
          m_from(selection.from.value_or(std::numeric_limits<qint64>::min())),
          m_to(selection.to.value_or(std::numeric_limits<qint64>::max())) {}

    enum class Next {
        Go,      // on to the next line
        Stopped, // the sink asked to stop
        Done,    // the chosen segment is complete
    };
    Next read(const RecordLine& line);

  private:
    void skip(SkippedLine::Kind kind, qint64 lineNo, const QString& reason);
    // Decodes the record's payload and hands the samples within the selection to the sink;
    // false when the sink asks to stop.
    bool deliver(qint64 time, qint64 lineNo);

    const ModelLayout& m_layout;
    const SampleSelection& m_selection;
    SampleSink& m_sink;
    SampleCounts& m_counts;
    // Has to see every record in order, including those of segments not chosen, since the
    // numbering builds on what came before.
    SegmentScanner m_scanner;
    const qint64 m_from;
    const qint64 m_to;
    // The decoded bytes of the current record: read fills them, deliver uses them. This and
    // m_decoded are members so that their memory is reused from record to record.
    std::string m_payload;
    std::vector<SlotValues> m_decoded;
    // A malformed line has no time and so no segment of its own: it counts for a chosen
    // segment when it stands among that segment's records.
    qint64 m_lastSegment = 0;
};

// Counts the line and tells the sink. Only malformed lines need the segment test here: the other
// kinds come from records that read has already matched to the chosen segment.
void SampleReading::skip(SkippedLine::Kind kind, qint64 lineNo, const QString& reason) {
    switch (kind) {
    case SkippedLine::Kind::Malformed:
        // With a chosen segment, malformed lines ahead of the first record are left out, as
        // m_lastSegment is still 0 there.
        if (m_selection.segment && m_lastSegment != *m_selection.segment)
            return;
        ++m_counts.malformedLines;
        break;
    case SkippedLine::Kind::Undecodable:
        ++m_counts.undecodableRecords;
        break;
    case SkippedLine::Kind::Incomplete:
        ++m_counts.incompleteRecords;
        break;
    }
    m_sink.skipped(SkippedLine{kind, lineNo, reason});
}

// Works in a fixed order: lines without a usable time or payload are dropped first, then the
// record gets its segment number, then the selection is applied, and only then are decoding
// failures reported. So a bad payload in another segment is not reported, yet still takes part in
// the numbering.
SampleReading::Next SampleReading::read(const RecordLine& line) {
    if (isOverlongLine(line.text)) {
        skip(SkippedLine::Kind::Malformed, line.number, recordLineProblem(line));
        return Next::Go;
    }
    if (!line.words.hasPayload) {
        skip(SkippedLine::Kind::Malformed, line.number,
             QStringLiteral("not a record line (time and payload)"));
        return Next::Go;
    }
    if (!line.time) {
        skip(SkippedLine::Kind::Malformed, line.number,
             QStringLiteral("time %1 is not a decimal integer").arg(quoted(line.words.time)));
        return Next::Go;
    }
    // The summary keeps a CR LF line's CR in the payload, which then does not decode; the
    // subtitles end the line before the CR. Segments follow the one, samples the other.
    std::string_view payloadField = line.payload;
    // The CR counts as part of the line end only when the payload reaches the very end of the
    // line. The pointers can be compared because the payload is a view into the line's text.
    const bool carriageReturn =
        !payloadField.empty() && payloadField.back() == '\r' &&
        payloadField.data() + payloadField.size() == line.text.data() + line.text.size();
    if (carriageReturn)
        payloadField.remove_suffix(1);
    const bool decodes = base64Decode(payloadField, m_payload);
    const qint64 n = static_cast<qint64>(m_payload.size());
    // The scanner gets the payload size in bytes, or nothing when the summary could not decode the
    // line. A CR LF record is therefore numbered as undecodable while its samples are still
    // delivered.
    const qint64 segment =
        m_scanner.record(*line.time, decodes && !carriageReturn ? std::optional<qint64>(n) : std::nullopt);
    // Set before the selection is applied, so that skip can tell which segment a following
    // malformed line stands in.
    m_lastSegment = segment;
    // exportThrough compares this with the chosen segment to find out that the file has no such
    // segment.
    m_counts.segments = std::max(m_counts.segments, segment);
    // With segment 2 chosen, a record of segment 1 is passed over and the first record of segment
    // 3 ends the reading.
    if (m_selection.segment && segment != *m_selection.segment) {
        // Numbers only grow: past the chosen segment it is complete.
        return segment > *m_selection.segment ? Next::Done : Next::Go;
    }
    if (!decodes) {
        skip(SkippedLine::Kind::Undecodable, line.number, QStringLiteral("payload is not valid Base64"));
        return Next::Go;
    }
    // The end is known, so the start is counted back from it: a text of 30 bytes with its LF
    // ending at 131 starts at 100. A CR needs no extra byte here, as it is part of the text.
    const qint64 begin = line.end - static_cast<qint64>(line.text.size()) - (line.terminated ? 1 : 0);
    // The sink hears of the record before its samples are decoded, so a call here does not promise
    // that samples follow.
    m_sink.record(*line.time, begin, line.end);
    return deliver(*line.time, line.number) ? Next::Go : Next::Stopped;
}

// Decodes the whole record before the sink gets a sample, so one bad sample drops the record and
// is counted once. Returns false only when the sink asked to stop; a skipped record returns true
// and the reading goes on.
bool SampleReading::deliver(qint64 time, qint64 lineNo) {
    const qint64 size = m_layout.sampleSize;
    const qint64 n = static_cast<qint64>(m_payload.size());
    // Whole samples; a model 7 sample needs only nine of its ten bytes.
    qint64 count = n / size;
    // With ten bytes to a sample of which nine are read, 29 bytes give two whole samples and 9
    // left over, which count as a third with no surplus.
    qint64 surplus = n % size;
    if (surplus >= m_layout.bytesRead) {
        ++count;
        surplus = 0;
    }
    // An empty payload is passed over without a report. A payload too short for one sample goes
    // on, so that its surplus bytes are reported at the end.
    if (count == 0 && surplus == 0)
        return true;
    // The time of the last sample: 5 samples 200 ms apart from 1000 end at 4 * 200 + 1000 = 1800.
    // When the sum overflows it is set to the maximum, which the range check below rejects.
    qint64 last = time;
    if (count > 0 && __builtin_mul_overflow(count - 1, m_layout.intervalMs, &last))
        last = std::numeric_limits<qint64>::max();
    else if (count > 0 && __builtin_add_overflow(time, last, &last))
        last = std::numeric_limits<qint64>::max();
    // Checking both ends up front keeps the sums in the loop below from overflowing and gives
    // IsoTimeText::write the range it relies on. A record with either end outside is skipped
    // whole.
    if (!IsoTimeText::representable(time) || !IsoTimeText::representable(last)) {
        skip(SkippedLine::Kind::Undecodable, lineNo, QStringLiteral("time outside the years 1 to 9999"));
        return true;
    }
    // The mapped times need a check of their own, since the mapping can move a valid time out of
    // the range.
    if (m_selection.clock && (!IsoTimeText::representable(m_selection.clock->toComputer(time)) ||
                              !IsoTimeText::representable(m_selection.clock->toComputer(last)))) {
        skip(SkippedLine::Kind::Undecodable, lineNo,
             QStringLiteral("time outside the years 1 to 9999 on the computer's clock"));
        return true;
    }
    m_decoded.resize(static_cast<size_t>(count));
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_payload.data());
    for (qint64 k = 0; k < count; ++k) {
        SlotValues& values = m_decoded[static_cast<size_t>(k)];
        // The vector still holds the values of an earlier record; clearing them keeps an old value
        // from showing up in a slot that this sample does not set.
        values.fill(kAbsentValue);
        QString why;
        if (!decodeSample(m_layout, bytes + k * size, values, &why)) {
            skip(SkippedLine::Kind::Undecodable, lineNo, QStringLiteral("sample %1: %2").arg(k + 1).arg(why));
            return true;
        }
    }
    // Reached only by records that decoded, but also by those with no sample inside the selection.
    m_sink.recordSegment(m_lastSegment);
    // A record wholly inside the selection goes to the sink in one call; samples put on the
    // computer's clock are not evenly spaced any more, and go one by one.
    if (count > 0 && !m_selection.clock && time >= m_from && last < m_to) {
        // Counted before the call, so a sink that stops partway through leaves the whole record in
        // the count.
        m_counts.samples += count;
        if (!m_sink.samples(time, m_layout.intervalMs, m_decoded.data(), count))
            return false;
    } else {
        // Tests each sample by itself. Ten samples from 0 at 200 ms, with from 500 and to 1100,
        // deliver those at 600, 800 and 1000. With a clock the bounds apply to the mapped time,
        // not the recorded one.
        for (qint64 k = 0; k < count; ++k) {
            const qint64 recorded = time + k * m_layout.intervalMs;
            const qint64 t = m_selection.clock ? m_selection.clock->toComputer(recorded) : recorded;
            if (t < m_from || t >= m_to)
                continue;
            ++m_counts.samples;
            if (!m_sink.sample(t, m_decoded[static_cast<size_t>(k)]))
                return false;
        }
    }
    // The instrument pads a model 3 payload to an odd length now and then; that byte
    // carries nothing.
    if (surplus > 0 && !(m_layout.model == 3 && surplus == 1)) {
        // Comes after the samples, so the surplus goes unreported when the sink stops within this
        // record. Whether the samples lay inside from and to makes no difference.
        skip(SkippedLine::Kind::Incomplete, lineNo,
             QStringLiteral("%1 surplus bytes after the last whole sample ignored").arg(surplus));
    }
    return true;
}
} // namespace

// Stops at the first sample that is refused; the rest of the record is not offered.
bool SampleSink::samples(qint64 time, qint64 intervalMs, const SlotValues* values, qint64 count) {
    for (qint64 k = 0; k < count; ++k)
        if (!sample(time + k * intervalMs, values[k]))
            return false;
    return true;
}

// Sets `ok` only when the file or the chosen segment was read to its end. A stop by the sink
// leaves `ok` false and the error empty, which tells it apart from a read failure; the counts so
// far are kept in each case.
SampleReadResult readSamples(const QString& path, const ModelLayout& layout, const SampleSelection& selection,
                             SampleSink& sink) {
    SampleReadResult result;
    RecordLineReader reader(path, kExportLines);
    if (!reader.open()) {
        result.error = reader.error();
        return result;
    }
    SampleReading reading(layout, selection, sink, result.counts);
    RecordLine line;
    while (reader.next(line)) {
        const SampleReading::Next next = reading.read(line);
        if (next == SampleReading::Next::Stopped) {
            result.stopped = true;
            return result;
        }
        if (next == SampleReading::Next::Done)
            break;
    }
    // next returns false both at the end of the file and on a read error, so the two have to be
    // told apart here.
    if (reader.failed()) {
        result.error = QStringLiteral("line %1: %2").arg(reader.linesRead() + 1).arg(reader.error());
        return result;
    }
    result.ok = true;
    return result;
}

SampleReadResult readSampleLines(const QString& path, const ModelLayout& layout, qint64 begin, qint64 end,
                                 const SampleSelection& selection, SampleSink& sink) {
    SampleReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // The offsets come from an earlier reading and the file may have been shortened since, so they
    // are checked against its present size.
    if (begin < 0 || end < begin || end > file.size() || !file.seek(begin)) {
        result.error = QStringLiteral("the file no longer holds bytes %1 to %2").arg(begin).arg(end);
        return result;
    }
    // The line's text, words and payload are views into these bytes, which must stay unchanged
    // until the loop is over.
    const QByteArray bytes = file.read(end - begin);
    if (bytes.size() != end - begin) {
        result.error = file.errorString();
        return result;
    }
    // The scanner starts afresh on this stretch, so a segment number from the whole file would not
    // match and is removed. The copy outlives the reading, which keeps a reference to it.
    SampleSelection times = selection;
    times.segment.reset();
    SampleReading reading(layout, times, sink, result.counts);
    RecordLine line;
    const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
    // Split as the reader splits under the export's rule (kExportLines): at LF, empty lines left
    // out; line numbers count from the stretch's first line.
    size_t at = 0;
    qint64 number = 0;
    while (at < text.size()) {
        const size_t lf = text.find('\n', at);
        const size_t stop = lf == std::string_view::npos ? text.size() : lf;
        line.text = text.substr(at, stop - at);
        line.number = ++number;
        line.terminated = lf != std::string_view::npos;
        // An offset in the file, not in the stretch, and past the LF if there is one. With begin
        // 100 and a first line "abc" plus LF, it is 104, from which read gets back the start 100.
        line.end = begin + static_cast<qint64>(line.terminated ? stop + 1 : stop);
        // For a last line without LF this goes past the end of the text, which ends the loop.
        at = stop + 1;
        // Tested after the number and the position have moved on, so an empty line still takes a
        // number.
        if (kExportLines.skips(line.text))
            continue;
        line.words = splitRecordLine(line.text);
        line.time = parseDecimal(line.words.time);
        std::string_view payload;
        line.payloadBytes =
            line.words.hasPayload ? base64FirstWordSize(line.words.rest, payload) : std::nullopt;
        line.payload = payload;
        // Done cannot come back, as it needs a chosen segment; only a stop has to be handled.
        const SampleReading::Next next = reading.read(line);
        if (next == SampleReading::Next::Stopped) {
            result.stopped = true;
            return result;
        }
    }
    result.ok = true;
    return result;
}

// Each row starts with length below kWriteChunk, so kRowRoom bytes are free for it and sample can
// write without bounds checks. A wider row, from more columns or longer names, needs a larger
// kRowRoom.
struct TextTableWriter::Buffer {
    // A row: the time, six columns of at most 22 characters and their names in JSON.
    static constexpr size_t kRowRoom = 512;

    Buffer(ExportFormat format, const QTimeZone& zone, bool utc, std::vector<ValueColumn> columns_,
           std::function<bool(std::string_view)> write_, std::function<void(const SkippedLine&)> skipped_)
        : time(zone, utc), jsonl(format == ExportFormat::Jsonl), columns(std::move(columns_)),
          write(std::move(write_)), skipped(std::move(skipped_)), bytes(new char[kWriteChunk + kRowRoom]) {}

    // Copies the text without its terminating zero and returns the place for the next write; the
    // caller must have made sure of the room.
    static char* put(char* p, const char* text) {
        const size_t n = std::strlen(text);
        std::memcpy(p, text, n);
        return p + n;
    }

    IsoTimeText time;
    bool jsonl;
    std::vector<ValueColumn> columns;
    std::function<bool(std::string_view)> write;
    std::function<void(const SkippedLine&)> skipped;
    std::unique_ptr<char[]> bytes;
    size_t length = 0;
    // Stays set after the first failed write, so that a later flush cannot report success for
    // output with a gap in it.
    bool failed = false;
};

TextTableWriter::TextTableWriter(ExportFormat format, const QTimeZone& zone, bool utc,
                                 std::vector<ValueColumn> columns,
                                 std::function<bool(std::string_view)> write,
                                 std::function<void(const SkippedLine&)> skipped)
    : m_buffer(std::make_unique<Buffer>(format, zone, utc, std::move(columns), std::move(write),
                                        std::move(skipped))) {
    Buffer& b = *m_buffer;
    // The header waits in the buffer like a row, so a CSV export without a single sample still has
    // its header once flush is called. JSON lines name the columns in each row and need none.
    if (!b.jsonl) {
        std::string header = "time";
        for (const ValueColumn& c : b.columns) {
            header += ',';
            header += c.name;
        }
        header += '\n';
        std::memcpy(b.bytes.get(), header.data(), header.size());
        b.length = header.size();
    }
}

TextTableWriter::~TextTableWriter() = default;

// Rows are written straight into the buffer: at 26 million rows a file, the bounds checks of a
// growing string cost as much as the formatting.
bool TextTableWriter::sample(qint64 time, const SlotValues& values) {
    // For depth 12345 and no speed, the CSV row is the time followed by ",12.345,", and the JSON
    // row ends in "depth":12.345,"speed":null}. The time must be representable, as write does not
    // check it.
    Buffer& b = *m_buffer;
    char* p = b.bytes.get() + b.length;
    if (b.jsonl) {
        p = Buffer::put(p, "{\"time\":\"");
        p = b.time.write(p, time);
        *p++ = '"';
        for (const ValueColumn& c : b.columns) {
            p = Buffer::put(p, ",\"");
            p = Buffer::put(p, c.name);
            p = Buffer::put(p, "\":");
            const qint64 v = values[c.slot];
            p = v == kAbsentValue ? Buffer::put(p, "null") : writeScaled(p, v, c.decimals);
        }
        p = Buffer::put(p, "}\n");
    } else {
        p = b.time.write(p, time);
        for (const ValueColumn& c : b.columns) {
            *p++ = ',';
            const qint64 v = values[c.slot];
            if (v != kAbsentValue)
                p = writeScaled(p, v, c.decimals);
        }
        *p++ = '\n';
    }
    b.length = static_cast<size_t>(p - b.bytes.get());
    // Flushes only when a chunk is full, so the last rows stay in the buffer until the owner calls
    // flush. A failed write returns false here and so stops the reading.
    return b.length < kWriteChunk || flush();
}

void TextTableWriter::skipped(const SkippedLine& line) {
    if (m_buffer->skipped)
        m_buffer->skipped(line);
}

// Does not call write for an empty buffer.
bool TextTableWriter::flush() {
    Buffer& b = *m_buffer;
    if (b.failed)
        return false;
    if (b.length > 0 && !b.write(std::string_view(b.bytes.get(), b.length)))
        b.failed = true;
    // Emptied after a failure as well, so that a further sample still finds room for its row.
    b.length = 0;
    return !b.failed;
}

namespace {
// The export of one data file through a sink that `open` makes for the file's model (nullptr:
// it failed and said why in `error`), which `finish` completes (flush, close).
ExportResult exportThrough(const QString& path, const ExportOptions& options,
                           const std::function<SampleSink*(const ModelLayout&, QString& error)>& open,
                           const std::function<bool(QString& error)>& finish) {
    // Everything that can fail before the reading is checked ahead of `open`, so that a bad name,
    // a missing file or a missing clock log does not start an output.
    ExportResult result;
    const QString name = QFileInfo(path).fileName();
    const ModelFromName model = modelFromFileName(name);
    const ModelLayout* layout = model.named ? findModelLayout(model.model) : nullptr;
    if (!layout) {
        result.error = model.named && model.error.isEmpty()
                           ? QStringLiteral("%1: unknown model %2").arg(name).arg(model.model)
                           : QStringLiteral("%1: no model in the file name").arg(name);
        return result;
    }
    if (!isRegularFile(path)) {
        result.error = QStringLiteral("%1: no such data file").arg(name);
        return result;
    }
    // A copy, because the clock is set to the local mapping below. The mapping lives until this
    // function returns and so outlasts the reading that uses it.
    SampleSelection selection = options.selection;
    std::optional<ClockMapping> mapping;
    if (options.clock == RecordClock::Computer) {
        mapping = clockMappingFor(path, &result.error);
        if (!mapping)
            return result;
        selection.clock = &*mapping;
    }
    SampleSink* sink = open(*layout, result.error);
    if (!sink)
        return result;
    const SampleReadResult read = readSamples(path, *layout, selection, *sink);
    result.counts = read.counts;
    // A stop by the sink is let through here, since the reason is usually a failed write that
    // `finish` can explain.
    if (!read.ok && !read.stopped) {
        result.error = QStringLiteral("%1: %2").arg(name, read.error);
        return result;
    }
    // Found out only after the whole file has been read, but before `finish`, so an export of a
    // segment that does not exist is not completed.
    if (options.selection.segment && read.counts.segments < *options.selection.segment) {
        result.error = QStringLiteral("%1: there is no segment %2 (the file has %3)")
                           .arg(name)
                           .arg(*options.selection.segment)
                           .arg(read.counts.segments);
        return result;
    }
    // Only a complete export is finished: a NetCDF file is renamed into place then.
    QString finishError;
    // `finish` runs first even after a stop, to obtain the writer's own message; when it gives
    // none, the general one is used.
    if (!finish(finishError) || read.stopped) {
        result.error =
            finishError.isEmpty() ? QStringLiteral("%1: writing the export failed").arg(name) : finishError;
        return result;
    }
    result.ok = true;
    return result;
}

// An attribute carries either a text or a number. "segment" is a number when one was chosen and
// the text "all" otherwise, so a reader of the file has to expect both; "pass" is left out when
// not given.
std::vector<NetCdfAttribute> exportAttributes(const QString& path, const ExportOptions& options) {
    const QString name = QFileInfo(path).fileName();
    std::vector<NetCdfAttribute> attributes;
    QString title = name;
    if (options.selection.segment)
        title += QStringLiteral(", segment %1").arg(*options.selection.segment);
    if (options.pass)
        title += QStringLiteral(", pass %1").arg(*options.pass);
    attributes.push_back({QStringLiteral("title"), title, std::nullopt});
    for (NetCdfAttribute& a : netCdfFileAttributes(name))
        attributes.push_back(std::move(a));
    if (options.selection.segment)
        attributes.push_back({QStringLiteral("segment"), QString(), *options.selection.segment});
    else
        attributes.push_back({QStringLiteral("segment"), QStringLiteral("all"), std::nullopt});
    if (options.pass)
        attributes.push_back({QStringLiteral("pass"), QString(), *options.pass});
    attributes.push_back(
        {QStringLiteral("record_clock"),
         options.clock == RecordClock::Computer
             ? QStringLiteral("computer: the instrument's times through %1").arg(clockLogNameFor(name))
             : QStringLiteral("instrument: the times the instrument recorded"),
         std::nullopt});
    attributes.push_back({QStringLiteral("software"), QStringLiteral("VeskProject"), std::nullopt});
    attributes.push_back({QStringLiteral("software_version"), QString::fromLatin1(kVersion), std::nullopt});
    return attributes;
}

ExportResult exportNetCdf(const QString& path, const ExportOptions& options, const QString& outputPath,
                          const std::function<void(const SkippedLine&)>& skipped) {
    // Declared out here because exportThrough works with a plain pointer to the sink, while the
    // columns depend on a model known only inside `open`. The sink is declared after the writer it
    // refers to, and so is destroyed before it.
    std::unique_ptr<NetCdfTableWriter> writer;
    // Skipped lines go straight to the caller; the writer only takes rows.
    class Sink : public SampleSink {
      public:
        Sink(NetCdfTableWriter& w, const std::function<void(const SkippedLine&)>& s) : m_w(w), m_s(s) {}
        bool sample(qint64 time, const SlotValues& values) override { return m_w.sample(time, values); }
        void skipped(const SkippedLine& line) override {
            if (m_s)
                m_s(line);
        }

      private:
        NetCdfTableWriter& m_w;
        const std::function<void(const SkippedLine&)>& m_s;
    };
    std::unique_ptr<Sink> sink;
    return exportThrough(
        path, options,
        [&](const ModelLayout& layout, QString& error) -> SampleSink* {
            NetCdfTableOptions table;
            table.columns = valueColumns(layout.model);
            table.attributes = exportAttributes(path, options);
            QString stem = QFileInfo(path).fileName();
            stem.chop(4); // ".txt"
            table.instrument = stem;
            writer = std::make_unique<NetCdfTableWriter>(outputPath, std::move(table));
            if (!writer->open()) {
                error = writer->error();
                return nullptr;
            }
            sink = std::make_unique<Sink>(*writer, skipped);
            return sink.get();
        },
        [&](QString& error) {
            // The writer exists here: exportThrough calls this only after `open` has returned a
            // sink.
            if (writer->finish())
                return true;
            error = writer->error();
            return false;
        });
}
} // namespace

ExportResult exportDataFile(const QString& path, const ExportOptions& options,
                            const std::function<bool(std::string_view)>& write,
                            const std::function<void(const SkippedLine&)>& skipped) {
    if (options.format == ExportFormat::NetCdf) {
        ExportResult result;
        result.error = QStringLiteral("NetCDF is written to a file only");
        return result;
    }
    // Made in `open`, once the model and with it the columns are known; it stays alive here until
    // exportThrough has flushed it.
    std::unique_ptr<TextTableWriter> writer;
    return exportThrough(
        path, options,
        [&](const ModelLayout& layout, QString&) -> SampleSink* {
            writer = std::make_unique<TextTableWriter>(options.format, options.zone, options.utc,
                                                       valueColumns(layout.model), write, skipped);
            return writer.get();
        },
        [&](QString&) { return writer->flush(); });
}

ExportResult exportDataFileTo(const QString& path, const ExportOptions& options, const QString& outputPath,
                              const std::function<void(const SkippedLine&)>& skipped) {
    if (options.format == ExportFormat::NetCdf)
        return exportNetCdf(path, options, outputPath, skipped);
    // A hidden temporary beside the output, renamed over it only when the export succeeded: a
    // link planted under the output's name is replaced, never written through.
    ReplacingFile out(outputPath);
    if (!out.ok()) {
        ExportResult result;
        result.error = out.error();
        return result;
    }
    // exportThrough learns only that a write failed, not why. The flag lets the message from `out`
    // replace its general one below.
    bool writeFailed = false;
    ExportResult result = exportDataFile(
        path, options,
        [&](std::string_view bytes) {
            writeFailed = !out.write(bytes.data(), static_cast<qint64>(bytes.size()));
            return !writeFailed;
        },
        skipped);
    if (!result.ok) {
        if (writeFailed)
            result.error = out.error();
        // Drops the temporary, so that a failed export leaves the file under the output's name as
        // it was.
        out.discard();
        return result;
    }
    // The rows can all be written and the replacement still fail, so success is withdrawn here;
    // the counts stay as they were.
    if (!out.commit()) {
        result.ok = false;
        result.error = out.error();
    }
    return result;
}

// One malformed line and two incomplete records give "skipped 1 malformed line; ignored surplus
// bytes in 2 records". The surplus is worded apart because the samples of those records were not
// skipped.
QString skippedSummary(const SampleCounts& counts) {
    auto count = [](qint64 n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    QString text;
    if (counts.malformedLines > 0)
        text = QStringLiteral("skipped ") + count(counts.malformedLines, "malformed line", "malformed lines");
    if (counts.undecodableRecords > 0) {
        // The word "skipped" is written once, by whichever of the first two parts comes first.
        text += text.isEmpty() ? QStringLiteral("skipped ") : QStringLiteral(" and ");
        text += count(counts.undecodableRecords, "undecodable record", "undecodable records");
    }
    if (counts.incompleteRecords > 0) {
        text += text.isEmpty() ? QString() : QStringLiteral("; ");
        text += QStringLiteral("ignored surplus bytes in ") +
                count(counts.incompleteRecords, "record", "records");
    }
    return text;
}
