/*
 * Turns the record lines of a data file into timed sample values, either pushed through hooks in
 * one pass by readDataFile or pulled one at a time from DataFileSampleStream. Both take a line's
 * time and payload size, compute which samples fall in the window, and decode the Base64 only when
 * that range is not empty. Each sample then goes through decodeSample, which fills the slots
 * belonging to the layout's model. The stream has to be opened before next is called, and its
 * first error is kept and ends it.
 */
#include "subtitles/payload.h"

#include "shell/base64.h"
#include "shell/numbers.h"
#include "store/data_files.h"
#include "store/record_line.h"

#include <QStringList>

#include <limits>

namespace {
// The subtitles' rule: the data file's line ends; the file must be UTF-8 (a malformed line drops
// the file); a line of fewer than two words is no record.
constexpr RecordLineRules kSubtitleLines{LineEnds::Any, TextCheck::Utf8, SkipLines::WithoutPayload};

// Three bytes as six 4-bit digits: the first is the sign (1 negative, anything else
// positive), the other five the magnitude in decimal. Returns the offending digit (10..15)
// or -1 when all magnitude digits are decimal.
int decodeGroup(const unsigned char* b, qint64& out) {
    // Bytes 10 23 45 (hex) give sign digit 1 and magnitude digits 0, 2, 3, 4, 5, so the result is
    // -2345.
    const int digits[5] = {b[0] & 0x0F, b[1] >> 4, b[1] & 0x0F, b[2] >> 4, b[2] & 0x0F};
    qint64 magnitude = 0;
    for (int d : digits) {
        if (d > 9)
            return d;
        magnitude = magnitude * 10 + d;
    }
    // Reached only when all five digits are decimal; a bad group returns earlier and leaves `out`
    // as it was.
    out = (b[0] >> 4) == 1 ? -magnitude : magnitude;
    return -1;
}

// The first k in [0, count) with t + k * interval >= bound, or count; exact for any t.
qint64 firstSampleAtOrAfter(qint64 t, qint64 bound, qint64 interval, qint64 count) {
    if (t >= bound)
        return 0;
    // Since t < bound here, the unsigned difference is the true distance even where a signed
    // subtraction would overflow, as with a very negative t and a large bound.
    const std::uint64_t gap = static_cast<std::uint64_t>(bound) - static_cast<std::uint64_t>(t);
    // Rounds up: a gap of 450 at interval 100 gives 4 with a remainder, so k is 5, the first
    // sample not before the bound. The interval must be positive.
    const std::uint64_t k = gap / static_cast<std::uint64_t>(interval) +
                            (gap % static_cast<std::uint64_t>(interval) != 0 ? 1 : 0);
    return k < static_cast<std::uint64_t>(count) ? static_cast<qint64>(k) : count;
}

} // namespace

bool decodeSample(const ModelLayout& layout, const unsigned char* b, SlotValues& values, QString* error) {
    switch (layout.model) {
    case 3:
        // Low byte first, unlike the fields of model 5: bytes 34 12 (hex) give 4660.
        values[SlotGamma] = b[0] | b[1] << 8;
        return true;
    case 5: {
        // The depth divisor is scale + 1, so a zero byte divides by 1 and never by zero. With
        // scale 9 and a raw depth of 12345, the slot gets 12345 / 10 * 1000 = 1234500.
        const unsigned scale = b[0];
        const std::uint32_t rawDepth = std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
        // Double precision and truncation toward zero, in this order: the stored thousandths
        // must match what the instrument's own software shows.
        values[SlotDepth] = static_cast<qint64>(static_cast<double>(rawDepth) / (scale + 1) * 1000);
        values[SlotSpeed] = b[4] << 8 | b[5];
        return true;
    }
    case 7: {
        // Pitch takes bytes 0 to 2, roll 3 to 5 and heading 6 to 8. If a later group is bad, the
        // earlier slots are already filled, so a caller must discard `values` on false.
        static const int slotOfGroup[3] = {SlotPitch, SlotRoll, SlotHeading};
        for (int g = 0; g < 3; ++g) {
            const int bad = decodeGroup(b + 3 * g, values[slotOfGroup[g]]);
            if (bad >= 0) {
                if (error)
                    *error = QStringLiteral("digit %1 above 9 in a model 7 group").arg(bad, 0, 16);
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// Times are in milliseconds: 10000 to 20000 becomes 9000 to 21000, the upper bound excluded. The
// additions saturate, so a range open to the limits of qint64 does not wrap around.
SampleWindow sampleWindowFor(qint64 fromTime, qint64 toTime) {
    return SampleWindow{saturatingAdd(fromTime, -1000), saturatingAdd(toTime, 1000)};
}

ModelFromName modelFromFileName(const QString& name) {
    ModelFromName result;
    const QStringList parts = fileNamePieces(name);
    if (parts.size() < 2)
        return result;
    // Set before the number is parsed: a second piece that is no integer still counts as named and
    // carries an error, which sets it apart from a name with too few pieces.
    result.named = true;
    const std::optional<qint64> model = parseDecimal(parts[1]);
    result.model = model.value_or(0);
    if (!model)
        result.error =
            QStringLiteral("%1: model %2 is not a decimal integer").arg(name, quotedExcerpt(parts[1]));
    return result;
}

ReadOutcome readDataFile(const QString& path, const QString& displayName, const ModelLayout& layout,
                         SampleWindow window, const DataFileHooks& hooks, QString* error,
                         std::size_t blockSize) {
    // Lines are handled strictly in file order, and samples already handed to the hook are not
    // taken back when a later line fails.
    RecordLineReader reader(path, kSubtitleLines, blockSize);
    if (!reader.open()) {
        *error = QStringLiteral("%1: cannot open: %2").arg(displayName, reader.error());
        return ReadOutcome::Failed;
    }
    auto fail = [&](qint64 lineNo, const QString& what) {
        *error = QStringLiteral("%1: line %2: %3").arg(displayName).arg(lineNo).arg(what);
        return ReadOutcome::Failed;
    };
    const qint64 size = layout.sampleSize;
    std::string payload;
    RecordLine line;
    while (reader.next(line)) {
        const qint64 lineNo = line.number;
        if (!line.time) {
            return fail(
                lineNo,
                QStringLiteral("time %1 is not a decimal integer").arg(quotedExcerpt(line.words.time)));
        }
        const qint64 t = *line.time;
        const std::optional<qint64>& payloadSize = line.payloadBytes;
        if (!payloadSize)
            return fail(lineNo, QStringLiteral("payload is not valid Base64"));
        // Called once time and payload have passed their checks but before the window test, so the
        // hook also hears of records whose samples all lie outside the window.
        if (hooks.line && !hooks.line(line.words.time, line.end))
            return ReadOutcome::Stopped;

        // Rounds up so that a short tail counts as a sample: 10 bytes at size 4 give 3. The tail
        // is then judged by the bytesRead test below instead of being dropped unnoticed.
        const qint64 count = (*payloadSize + size - 1) / size;
        // The samples to decode are first .. end - 1. Computing both ends directly avoids stepping
        // through a long record that only touches the window.
        const qint64 first = firstSampleAtOrAfter(t, window.from, layout.intervalMs, count);
        const qint64 end = firstSampleAtOrAfter(t, window.until, layout.intervalMs, count);
        if (first >= end)
            continue; // checked above; nothing of it lies in the window
        base64Decode(line.payload, payload);
        const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
        for (qint64 k = first; k < end; ++k) {
            const qint64 offset = k * size;
            const qint64 time = t + k * layout.intervalMs;
            // The test uses bytesRead, not the sample size, so a last sample may lack trailing
            // bytes that the decoder does not look at. It must come before decodeSample, which
            // does no bounds check of its own.
            if (offset + layout.bytesRead > *payloadSize) {
                return fail(lineNo, QStringLiteral("sample at %1 needs %2 bytes, %3 remain")
                                        .arg(time)
                                        .arg(layout.bytesRead)
                                        .arg(*payloadSize - offset));
            }
            SlotValues values;
            // A model fills just its own slots; the rest have to read as absent, not as leftover
            // numbers.
            values.fill(kAbsentValue);
            QString why;
            if (!decodeSample(layout, bytes + offset, values, &why))
                return fail(lineNo, QStringLiteral("sample at %1: %2").arg(time).arg(why));
            if (hooks.sample)
                hooks.sample(time, values);
        }
    }
    // next also returns false at a normal end of file, so failure is asked for separately. The
    // line at fault is the one after the last line read, hence the + 1.
    if (reader.failed())
        return fail(reader.linesRead() + 1, reader.error());
    return ReadOutcome::Complete;
}

// The layout is kept by reference and must outlive the stream, while the window and the limit are
// copied.
DataFileSampleStream::DataFileSampleStream(const QString& path, const QString& displayName,
                                           const ModelLayout& layout, SampleWindow window, qint64 limitBytes)
    : m_displayName(displayName), m_layout(layout), m_window(window), m_limit(limitBytes),
      m_reader(path, kSubtitleLines) {}

bool DataFileSampleStream::open() {
    if (m_reader.open())
        return true;
    m_error = QStringLiteral("%1: cannot open: %2").arg(m_displayName, m_reader.error());
    return false;
}

bool DataFileSampleStream::nextRecord() {
    RecordLine line;
    while (m_reader.next(line)) {
        // A line ending beyond the limit ends the stream without an error, so lines appended after
        // the earlier read are not delivered.
        if (m_limit >= 0 && line.end > m_limit)
            return false;
        m_lineNo = line.number;
        if (!line.time || !line.payloadBytes) {
            m_error = QStringLiteral("%1: line %2: not a record line").arg(m_displayName).arg(m_lineNo);
            return false;
        }
        const qint64 t = *line.time;
        const qint64 size = m_layout.sampleSize;
        const qint64 count = (*line.payloadBytes + size - 1) / size;
        // Sets the cursor that next advances. For a record outside the window it leaves m_k >=
        // m_end, so the loop moves on without decoding the payload.
        m_k = firstSampleAtOrAfter(t, m_window.from, m_layout.intervalMs, count);
        m_end = firstSampleAtOrAfter(t, m_window.until, m_layout.intervalMs, count);
        if (m_k >= m_end)
            continue;
        // m_payload, m_payloadSize and m_recordTime change together here, once the record is known
        // to have samples to deliver.
        base64Decode(line.payload, m_payload);
        m_payloadSize = *line.payloadBytes;
        m_recordTime = t;
        return true;
    }
    if (m_reader.failed())
        m_error = QStringLiteral("%1: line %2: %3")
                      .arg(m_displayName)
                      .arg(m_reader.linesRead() + 1)
                      .arg(m_reader.error());
    return false;
}

bool DataFileSampleStream::next(qint64& time, SlotValues& values) {
    // Errors are sticky: after a failure no further line is read, and the first message stays.
    if (!m_error.isEmpty())
        return false;
    // m_k and m_end both start at 0, so the first call loads a record the same way as a call after
    // the last sample of one.
    if (m_k >= m_end && !nextRecord())
        return false;
    const qint64 offset = m_k * m_layout.sampleSize;
    time = m_recordTime + m_k * m_layout.intervalMs;
    ++m_k;
    if (offset + m_layout.bytesRead > m_payloadSize) {
        m_error = QStringLiteral("%1: line %2: sample at %3 runs past its payload")
                      .arg(m_displayName)
                      .arg(m_lineNo)
                      .arg(time);
        return false;
    }
    values.fill(kAbsentValue);
    QString why;
    if (!decodeSample(m_layout, reinterpret_cast<const unsigned char*>(m_payload.data()) + offset, values,
                      &why)) {
        m_error = QStringLiteral("%1: line %2: sample at %3: %4")
                      .arg(m_displayName)
                      .arg(m_lineNo)
                      .arg(time)
                      .arg(why);
        return false;
    }
    return true;
}
