#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The clock log of an instrument: "SERIAL-MODEL.clock" beside its data file, plain text, one
// pair per line, appended only: the computer's clock and the instrument's clock at one moment,
// each in decimal ms since the epoch, one space between ("1756728000000 1756728005000"). The
// application and vesk-cli download add a pair when an instrument connects, at most one a
// minute while it stays, and one at each read. It is never listed as a data file and never read
// as records; from it come the instrument's offset, its drift and the correction of record
// times to the computer's clock.

struct ClockPair {
    qint64 computer = 0;   // the computer's clock
    qint64 instrument = 0; // the instrument's clock at the same moment
    qint64 offset() const { return instrument - computer; }
    bool operator==(const ClockPair&) const = default;
};

// A clock reading a pair may hold: within the range of calendar dates (+-8.64e15 ms), so that
// offsets and the arithmetic on them never overflow.
inline bool plausibleClockTime(qint64 ms) {
    return ms >= -8640000000000000LL && ms <= 8640000000000000LL;
}

// "1234-7.clock".
QString clockLogName(qint64 serial, qint64 model);
// The clock log beside data file `dataFileName` ("1234-7.txt" -> "1234-7.clock"); empty for a
// name that is not a data file's.
QString clockLogNameFor(const QString& dataFileName);
// One line of the log, with its line feed.
QByteArray clockLogLine(const ClockPair& pair);

struct ClockLogRead {
    bool exists = false;
    QString error; // the log exists but could not be read
    std::vector<ClockPair> pairs;
    qint64 skipped = 0; // lines that are not two decimal integers (a torn last line, damage)
};
// Reads the clock log at `path`, in the order written.
ClockLogRead readClockLog(const QString& path);

// A jump of the instrument's clock (a reset, a new battery) starts a new stretch: a pair whose
// offset lies further than kClockJumpMs plus kClockJumpRate times the time since the pair before
// from what the stretch so far predicts. The rate allows for a drift of 100 ppm (8.6 s a day)
// between visits when the stretch does not yet tell its drift. A single pair that leaves the
// stretch while the next pair returns to it is a stray reading (a late status line), not a jump.
inline constexpr qint64 kClockJumpMs = 2000;
inline constexpr double kClockJumpRate = 1e-4;
// The drift is the slope of a least-squares line over the last week of the stretch, once its
// pairs span at least an hour (less would show the jitter of single readings as drift).
inline constexpr qint64 kClockDriftSpanMs = 3600000;
inline constexpr qint64 kClockDriftWindowMs = 7 * 86400000LL;

struct ClockEstimate {
    qint64 pairs = 0;    // in the stretch it comes from; 0: nothing is known
    qint64 offsetMs = 0; // instrument minus computer at the time asked for
    std::optional<double> driftMsPerDay;
    bool known() const { return pairs > 0; }
};

// The instrument's clock now (`at`, computer time), from the last stretch of `pairs` (any
// order): its last pair's offset carried on by its drift.
ClockEstimate estimateClock(std::vector<ClockPair> pairs, qint64 at);

// Record times from the instrument's clock to the computer's: piecewise linear between the
// pairs, carried on by the drift of the nearest stretch outside them (no drift known: the
// offset of the nearest pair).
class ClockMapping {
  public:
    // nullopt without pairs.
    static std::optional<ClockMapping> from(std::vector<ClockPair> pairs);

    qint64 toComputer(qint64 instrumentTime) const;
    // The inverse, for windows given in computer time.
    qint64 toInstrument(qint64 computerTime) const;
    // Instrument minus computer at an instrument time, and the drift of the stretch that
    // covers it (or lies nearest).
    qint64 offsetAt(qint64 instrumentTime) const;
    std::optional<double> driftMsPerDayAt(qint64 instrumentTime) const;
    qint64 pairCount() const { return static_cast<qint64>(m_pairs.size()); }

  private:
    struct Run { // pairs in a row whose instrument times do not go back
        size_t begin, end;
    };
    // The pair at or before `instrumentTime` within a run, else the run end nearest to it.
    size_t nearestPairByInstrument(qint64 instrumentTime) const;
    double rateOf(size_t pair) const;

    std::vector<ClockPair> m_pairs;            // by computer time
    std::vector<std::optional<double>> m_rate; // drift of each pair's stretch, ms per ms
    std::vector<Run> m_runs;
};

// Whose clock the record times of an output follow: the instrument's as recorded (what every
// output did before clock logs), or the computer's, through each data file's clock log.
enum class RecordClock { Instrument, Computer };

// The mapping of the data file at `dataFilePath` to the computer's clock, from the clock log
// beside it; nullopt with a one-line `error` when it has none, it cannot be read or it holds no
// pair.
std::optional<ClockMapping> clockMappingFor(const QString& dataFilePath, QString* error);
