#include "sim/sim_instrument.h"

#include "link/protocol.h"
#include "shell/models.h"
#include "shell/numbers.h"

#include <QDateTime>
#include <QStringList>

#include <array>
#include <cmath>
#include <numbers>

namespace {

qint64 floorMod(qint64 a, qint64 m) {
    const qint64 r = a % m;
    return r < 0 ? r + m : r;
}

// A sine of the phase of `t` within `period`, from a table: replies for large rings are built
// per request, and a table keeps that cheap.
double wave(qint64 t, qint64 period) {
    static const std::array<double, 4096> table = [] {
        std::array<double, 4096> a{};
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(a.size()));
        return a;
    }();
    return table[static_cast<size_t>(floorMod(t, period) * 4096 / period)];
}

// A small, repeatable jitter in 0..7 for the sample at `t`.
int jitter(qint64 t) {
    const quint64 h = static_cast<quint64>(t / 100) * 0x9E3779B97F4A7C15ULL;
    return static_cast<int>((h >> 61) & 7);
}

quint16 gammaAt(qint64 t) {
    return static_cast<quint16>(60 + std::lround(15.0 * wave(t, 120000)) + jitter(t));
}

quint16 speedAt(qint64 t) {
    return static_cast<quint16>(120 + std::lround(40.0 * wave(t, 300000)));
}

// Pitch, roll and heading in hundredths of a degree.
qint64 pitchAt(qint64 t) {
    return std::lround(500.0 * wave(t, 90000));
}
qint64 rollAt(qint64 t) {
    return std::lround(300.0 * wave(t + 7000, 45000));
}
qint64 headingAt(qint64 t) {
    return floorMod(9000 + t / 20, 36000);
}

// Sign nibble (1 = negative) and five decimal digits of the magnitude, most significant first.
void appendDecimalGroup(QByteArray& out, qint64 hundredths) {
    const int sign = hundredths < 0 ? 1 : 0;
    qint64 m = std::min<qint64>(std::llabs(hundredths), 99999);
    int d[6] = {sign, 0, 0, 0, 0, 0};
    for (int i = 5; i >= 1; --i) {
        d[i] = static_cast<int>(m % 10);
        m /= 10;
    }
    for (int i = 0; i < 6; i += 2)
        out.append(static_cast<char>((d[i] << 4) | d[i + 1]));
}

// The same group as six characters of a live line: sign mark, three integer digits, two
// fraction digits.
QByteArray liveGroup(qint64 hundredths) {
    const qint64 m = std::min<qint64>(std::llabs(hundredths), 99999);
    return (hundredths < 0 ? QByteArray("1") : QByteArray("0")) +
           QByteArray::number(m).rightJustified(5, '0');
}

QByteArray hex(qint64 v) {
    return QByteArray::number(v, 16);
}

constexpr int kDepthScale = 99; // raw depth in hundredths of a metre

} // namespace

QString SimConfig::validate() const {
    if (model != 3 && model != 5 && model != 7)
        return QStringLiteral("model must be 3, 5 or 7");
    if (serial < 0)
        return QStringLiteral("serial must not be negative");
    if (capacity < 1 || capacity >= (qint64(1) << 31))
        return QStringLiteral("capacity must be between 1 and 2147483647");
    if (records < 0)
        return QStringLiteral("records must not be negative");
    if (writeIndex && (*writeIndex < 0 || *writeIndex >= capacity))
        return QStringLiteral("write index must lie in 0 .. capacity - 1");
    if (payloadBytes < SimInstrument::sampleBytes(model) || payloadBytes > 65535)
        return QStringLiteral("payload bytes must hold at least one sample (%1 bytes) and at most 65535")
            .arg(SimInstrument::sampleBytes(model));
    if (!(std::abs(clockDriftPpm) <= 100000))
        return QStringLiteral("clock drift must lie in -100000 .. 100000 ppm");
    if (firmware.contains(QLatin1Char(' ')) || buildDate.contains(QLatin1Char(' ')) || firmware.isEmpty() ||
        buildDate.isEmpty())
        return QStringLiteral("firmware and build date must be single non-empty words");
    return {};
}

SimInstrument::SimInstrument(SimConfig config, std::function<qint64()> systemNow)
    : m_config(std::move(config)), m_systemNow(std::move(systemNow)) {
    if (!m_systemNow)
        m_systemNow = [] { return QDateTime::currentMSecsSinceEpoch(); };
    const int sample = sampleBytes(m_config.model);
    m_payloadBytes = std::max(sample, m_config.payloadBytes / sample * sample);
    m_clockOffset = m_config.clockOffsetMs;
    m_driftOrigin = m_systemNow();
    m_initialRecords = m_written = m_config.records;
    const qint64 w = m_config.writeIndex.value_or(m_config.records % m_config.capacity);
    m_base = floorMod(w - m_config.records, m_config.capacity);
    m_startTime = m_config.startTime.value_or(deviceTime() - m_config.records * recordDuration());
    m_live = m_config.live || m_config.recording;
    if (m_config.recording) {
        m_recording = true;
        m_nextRecordStart = m_startTime + m_config.records * recordDuration();
    }
}

int SimInstrument::sampleBytes(int model) {
    const ModelLayout* layout = findModelLayout(model);
    return layout ? layout->sampleSize : 10;
}

qint64 SimInstrument::sampleIntervalMs(int model) {
    const ModelLayout* layout = findModelLayout(model);
    return layout ? layout->intervalMs : 1000;
}

qint64 SimInstrument::deviceTime() const {
    const qint64 now = m_systemNow();
    // A clock that runs fast by N ppm gains N microseconds on every second of the computer's.
    const double gained = static_cast<double>(now - m_driftOrigin) * m_config.clockDriftPpm / 1e6;
    return now + m_clockOffset + static_cast<qint64>(std::llround(gained));
}

qint64 SimInstrument::writeIndex() const {
    return floorMod(m_base + m_written, m_config.capacity);
}

qint64 SimInstrument::recordDuration() const {
    return m_payloadBytes / sampleBytes(m_config.model) * sampleIntervalMs(m_config.model);
}

qint64 SimInstrument::recordAtSlot(qint64 slot) const {
    const qint64 c = m_config.capacity;
    if (slot < 0 || slot >= c)
        return -1;
    const qint64 k = floorMod(slot - m_base, c);
    if (k > m_written - 1)
        return -1;
    return k + c * ((m_written - 1 - k) / c);
}

qint64 SimInstrument::recordTime(qint64 record) const {
    if (record < m_initialRecords)
        return m_startTime + record * recordDuration();
    return m_laterTimes[static_cast<size_t>(record - m_initialRecords)];
}

void SimInstrument::appendSample(QByteArray& out, qint64 t) const {
    switch (m_config.model) {
    case 3: {
        const quint16 g = gammaAt(t);
        out.append(static_cast<char>(g & 0xFF));
        out.append(static_cast<char>(g >> 8));
        break;
    }
    case 5: {
        const auto raw =
            static_cast<quint32>(std::max<qint64>(0, std::llround(depthAt(t) * (kDepthScale + 1))));
        const quint16 speed = speedAt(t);
        out.append(static_cast<char>(kDepthScale));
        out.append(static_cast<char>((raw >> 16) & 0xFF));
        out.append(static_cast<char>((raw >> 8) & 0xFF));
        out.append(static_cast<char>(raw & 0xFF));
        out.append(static_cast<char>(speed >> 8));
        out.append(static_cast<char>(speed & 0xFF));
        break;
    }
    default:
        appendDecimalGroup(out, pitchAt(t));
        appendDecimalGroup(out, rollAt(t));
        appendDecimalGroup(out, headingAt(t));
        out.append('\0');
        break;
    }
}

// Depth in metres along a slow swell with a shorter chop on top, or along a cast.
double SimInstrument::depthAt(qint64 t) const {
    if (m_config.depthProfile == SimConfig::DepthProfile::Cast)
        return castDepthAt(t);
    return 15.0 + 2.0 * wave(t, 600000) + 0.3 * wave(t, 37000);
}

// One cast every 20 minutes: a minute at the surface, down at 0.4 m/s to 20.5 m, half a minute
// there, on down to 40.5 m, five minutes at the bottom, up at 0.3 m/s, and the rest of the 20
// minutes at the surface; a few centimetres of chop all along.
double SimInstrument::castDepthAt(qint64 t) {
    const double s = static_cast<double>(floorMod(t, 1200000)) / 1000.0;
    double depth;
    if (s < 60)
        depth = 0.5;
    else if (s < 110)
        depth = 0.5 + 0.4 * (s - 60);
    else if (s < 140)
        depth = 20.5;
    else if (s < 190)
        depth = 20.5 + 0.4 * (s - 140);
    else if (s < 490)
        depth = 40.5;
    else
        depth = std::max(0.5, 40.5 - 0.3 * (s - 490));
    return depth + 0.05 * wave(t, 7000);
}

QByteArray SimInstrument::payload(qint64 record) const {
    QByteArray out;
    out.reserve(m_payloadBytes);
    const qint64 interval = sampleIntervalMs(m_config.model);
    qint64 t = recordTime(record);
    for (int p = 0; p < m_payloadBytes; p += sampleBytes(m_config.model), t += interval)
        appendSample(out, t);
    return out;
}

QByteArray SimInstrument::getLine(qint64 slot) const {
    const qint64 record = recordAtSlot(slot);
    if (record < 0)
        return hex(slot) + " 0 0";
    if (static_cast<size_t>(slot) < m_lines.size() && m_lines[slot].first == record &&
        !m_lines[slot].second.isEmpty())
        return m_lines[slot].second;
    const QByteArray bytes = payload(record);
    QByteArray line =
        hex(slot) + ' ' + hex(recordTime(record)) + ' ' + hex(bytes.size()) + ' ' + bytes.toBase64();
    if (static_cast<size_t>(slot) < m_lines.size())
        m_lines[slot] = {record, line};
    return line;
}

void SimInstrument::precomputeLines() const {
    // Past this the cache would cost more memory than any test or benchmark ring needs.
    constexpr qint64 kMaxCachedSlots = 2'000'000;
    if (m_config.capacity > kMaxCachedSlots)
        return;
    m_lines.assign(static_cast<size_t>(m_config.capacity), {});
    for (qint64 slot = 0; slot < m_config.capacity; ++slot)
        getLine(slot);
}

QByteArray SimInstrument::block(const QByteArray& first, const QByteArray& body) const {
    return first + m_config.lineEnding + body + m_config.lineEnding;
}

QByteArray SimInstrument::handleLine(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    advance();
    const QString& command = words[0];
    try {
        if (command == QLatin1String("info")) {
            const QByteArray body = "VESK " + m_config.firmware.toUtf8() + ' ' + m_config.buildDate.toUtf8() +
                                    ' ' + QByteArray::number(m_config.serial) + ' ' +
                                    QByteArray::number(m_config.capacity) + ' ' +
                                    QByteArray::number(m_config.model) + m_config.lineEnding;
            return block("OK", body);
        }
        if (command == QLatin1String("get"))
            return replyGet(words);
        if (command == QLatin1String("start"))
            return replyStart(words);
        if (command == QLatin1String("stop")) {
            m_recording = false;
            m_plannedStart.reset();
            m_live = m_config.live;
            return block("OK");
        }
        if (command == QLatin1String("set"))
            return replySet(words);
    } catch (const ProtocolError& e) {
        return block(QByteArray("ERR ") + e.what());
    }
    return block("ERR unknown command");
}

QByteArray SimInstrument::replyGet(const QStringList& words) {
    const qint64 index = decimalWord(wordAt(words, 1));
    const qint64 count = words.size() > 2 ? decimalWord(words[2]) : -10;
    const qint64 c = m_config.capacity;
    if (index < 0 || index >= c)
        return block("ERR index out of range");
    if (count >= 0)
        return block("ERR only downward reads (a negative count) are supported");
    const qint64 n = std::min(-count, c);
    QByteArray body;
    body.reserve(static_cast<qsizetype>(n) * (m_payloadBytes * 4 / 3 + 48));
    for (qint64 i = 0; i < n; ++i) {
        body += getLine(floorMod(index - i, c));
        body += m_config.lineEnding;
    }
    return block("OK", body);
}

QByteArray SimInstrument::replyStart(const QStringList& words) {
    // The start command hands the instrument the computer's time; the recording begins at
    // the first planned time.
    const qint64 now = decimalWord(wordAt(words, 1));
    const qint64 planned = decimalWord(wordAt(words, 2));
    if (m_recording)
        return block("ERR already recording");
    m_driftOrigin = m_systemNow();
    m_clockOffset = now - m_driftOrigin;
    m_plannedStart = planned;
    advance();
    return block("OK");
}

QByteArray SimInstrument::replySet(const QStringList& words) {
    if (wordAt(words, 1) != QLatin1String("100"))
        return block("ERR unknown setting");
    const qint64 high = decimalWord(wordAt(words, 2));
    const qint64 low = decimalWord(wordAt(words, 3));
    if (high < 0 || high > 65535 || low < 0 || low > 65535)
        return block("ERR value out of range");
    if (m_config.model != 5)
        return block("ERR no depth sensor");
    const auto n = static_cast<qint32>(static_cast<quint32>((high << 16) | low));
    const qint64 t = deviceTime();
    m_depthBase = n / 40.0 - (depthAt(t) - 15.0);
    return block("OK");
}

void SimInstrument::advance() {
    if (m_plannedStart && deviceTime() >= *m_plannedStart) {
        m_recording = true;
        m_live = true;
        m_nextRecordStart = *m_plannedStart;
        m_plannedStart.reset();
    }
    if (!m_recording)
        return;
    const qint64 duration = recordDuration();
    const qint64 now = deviceTime();
    if (now - m_nextRecordStart > m_config.capacity * duration) {
        // A long gap (or a clock moved far ahead) would only overwrite the ring many times.
        m_nextRecordStart = now - m_config.capacity * duration;
    }
    while (now >= m_nextRecordStart + duration) {
        m_laterTimes.push_back(m_nextRecordStart);
        ++m_written;
        m_nextRecordStart += duration;
    }
}

QByteArray SimInstrument::statusLine() {
    advance();
    return "^STAT " + QByteArray::number(m_config.serial) + ' ' + QByteArray::number(deviceTime()) + ' ' +
           QByteArray::number(writeIndex()) + ' ' + QByteArray::number(m_recording ? 1 : 0) + ' ' +
           QByteArray::number(m_live ? 1 : 0) + m_config.lineEnding;
}

QByteArray SimInstrument::liveLine() {
    advance();
    const qint64 t = deviceTime();
    QByteArray payload;
    switch (m_config.model) {
    case 3: {
        const quint16 g = gammaAt(t);
        payload = QByteArray::number(g >> 8, 16).rightJustified(2, '0').toUpper() + ' ' +
                  QByteArray::number(g & 0xFF, 16).rightJustified(2, '0').toUpper();
        break;
    }
    case 5: {
        const qint64 v = std::llround((m_depthBase + depthAt(t) - 15.0) * (kDepthScale + 1));
        const quint32 word = (quint32(kDepthScale) << 24) | (static_cast<quint32>(v) & 0xFFFFFF);
        payload = QByteArray::number(word, 16).rightJustified(8, '0').toUpper() + ' ' +
                  QByteArray::number(speedAt(t), 16).rightJustified(4, '0').toUpper();
        break;
    }
    default:
        payload = liveGroup(pitchAt(t)) + ' ' + liveGroup(rollAt(t)) + ' ' + liveGroup(headingAt(t));
        break;
    }
    return "~ " + payload + m_config.lineEnding;
}
