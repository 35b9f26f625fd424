#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// How a simulated instrument is set up; every field has a vesk-sim option.
struct SimConfig {
    int model = 5; // 3 gamma, 5 depth and speed, 7 heading, pitch and roll
    qint64 serial = 10001;
    qint64 capacity = 4096;           // ring slots
    qint64 records = 200;             // records written since the ring was empty (may exceed capacity)
    std::optional<qint64> writeIndex; // slot written next; default records % capacity
    std::optional<qint64> startTime;  // time of the first record written; default: the newest ends now
    int payloadBytes = 240;           // per record, rounded down to whole samples
    QString firmware = QStringLiteral("2.3.1");
    QString buildDate = QStringLiteral("2025-08-30");
    qint64 clockOffsetMs = 0;     // instrument clock minus the computer's clock
    double clockDriftPpm = 0;     // the instrument's clock runs fast by this much (slow if negative)
    bool recording = false;       // recording (and streaming live lines) from the start
    bool live = false;            // live lines from the start even when not recording
    QByteArray lineEnding = "\n"; // terminator of every line the instrument sends
    // Model 5's depth: a swell around 15 m, or casts (lowered to 40 m with a pause on the way
    // down, a rest at the bottom, raised, a rest at the surface; one every 20 minutes).
    enum class DepthProfile { Swell, Cast };
    DepthProfile depthProfile = DepthProfile::Swell;

    // Empty when the configuration is usable, else what is wrong with it.
    QString validate() const;
};

// The behaviour of an instrument without its socket: its ring of records, its clock, the
// replies to the commands of the line protocol, and its status and live lines. Everything is
// computed from the configuration and the clock, so tests and benchmarks can build any ring
// state in-process and know exactly what a reply holds.
//
// Ring: record number j (0 = the first ever written) sits in slot (base + j) mod capacity,
// where base makes the slot of the next record the write index. Records lie back to back: record
// j starts where record j - 1 ends (time of record 0 + j x record duration), except records
// written later by a recording started with "start", which begin when that recording does.
class SimInstrument {
  public:
    explicit SimInstrument(SimConfig config, std::function<qint64()> systemNow = {});

    static int sampleBytes(int model);         // 2, 6 or 10
    static qint64 sampleIntervalMs(int model); // 100, 1000 or 1000

    const SimConfig& config() const { return m_config; }
    // The instrument's clock (the computer's clock plus the offset and the drift since it was
    // set; "start" sets it).
    qint64 deviceTime() const;
    qint64 writeIndex() const;
    qint64 writtenCount() const { return m_written; }
    bool recording() const { return m_recording; }
    bool liveOutput() const { return m_live; }
    qint64 recordDuration() const;
    // Record number held by `slot`, or -1 for a slot never written.
    qint64 recordAtSlot(qint64 slot) const;
    qint64 recordTime(qint64 record) const;
    QByteArray payload(qint64 record) const;
    // The reply line of one slot for "get", without terminator.
    QByteArray getLine(qint64 slot) const;
    // Builds the reply line of every slot written so far, so that reading the ring costs the
    // instrument no more than copying bytes (a simulator slower than the link would measure
    // itself).
    void precomputeLines() const;

    // Handles one command line; returns the whole response block to write (one write), or
    // nothing for an empty line.
    QByteArray handleLine(const QString& line);
    // "^STAT serial time writeIndex recording live" with terminator.
    QByteArray statusLine();
    // A live line for the current clock, with terminator.
    QByteArray liveLine();
    // Writes the records that a running recording has completed by now; called before every
    // reply, status and live line.
    void advance();

    // The depth of the cast profile at `t`, in metres.
    static double castDepthAt(qint64 t);

  private:
    QByteArray block(const QByteArray& first, const QByteArray& body = {}) const;
    QByteArray replyGet(const QStringList& words);
    QByteArray replyStart(const QStringList& words);
    QByteArray replySet(const QStringList& words);
    void appendSample(QByteArray& out, qint64 t) const;
    double depthAt(qint64 t) const;

    SimConfig m_config;
    std::function<qint64()> m_systemNow;
    int m_payloadBytes = 0;
    qint64 m_base = 0;    // slot of record 0, modulo capacity
    qint64 m_written = 0; // records written so far
    qint64 m_initialRecords = 0;
    qint64 m_startTime = 0;           // time of record 0
    std::vector<qint64> m_laterTimes; // times of records written while simulating a recording
    qint64 m_clockOffset = 0;
    qint64 m_driftOrigin = 0; // the computer's time from which the drift counts
    bool m_recording = false;
    bool m_live = false;
    std::optional<qint64> m_plannedStart; // recording begins at this instrument time
    qint64 m_nextRecordStart = 0;
    double m_depthBase = 15.0; // metres; "set 100" moves it
    // Per slot: the record it held when its line was built, and that line (empty: not built).
    mutable std::vector<std::pair<qint64, QByteArray>> m_lines;
};
