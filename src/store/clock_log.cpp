/*
 * Works out how the instrument's clock stands against the computer's from a log of paired
 * readings. The pairs are sorted by computer time and split into stretches at clock jumps, lone
 * strays being left out, and a drift is fitted for each stretch where its span allows. The
 * estimate extends the newest stretch to a given time; the mapping keeps the pairs of all
 * stretches and converts between the clocks, interpolating between pairs and extending by the
 * drift outside them. Both sort first, since the splitting relies on that order.
 */
#include "store/clock_log.h"

#include "shell/numbers.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

// A least-squares line of offset over computer time, built one pair at a time (Welford's
// updates, on times relative to the first pair so that the squares stay small).
class LineFit {
  public:
    void add(const ClockPair& p) {
        if (m_n == 0)
            m_first = p.computer;
        m_last = p.computer;
        const double x = static_cast<double>(p.computer - m_first), y = static_cast<double>(p.offset());
        ++m_n;
        // dx is the distance from the old mean while the sums multiply it by the distance from the
        // new one, so this order must stay. With points (0, 0) and (10, 1) the means become 5 and
        // 0.5, the sums 10 * 5 = 50 and 10 * 0.5 = 5, and the slope 5 / 50 = 0.1.
        const double dx = x - m_mx;
        m_mx += dx / static_cast<double>(m_n);
        m_my += (y - m_my) / static_cast<double>(m_n);
        m_cxx += dx * (x - m_mx);
        m_cxy += dx * (y - m_my);
    }
    // Offset change per ms of computer time, once the pairs span long enough to tell it.
    std::optional<double> slope() const {
        // The test of the squares keeps a zero out of the division below.
        if (m_n < 2 || m_last - m_first < kClockDriftSpanMs || m_cxx <= 0)
            return std::nullopt;
        return m_cxy / m_cxx;
    }

  private:
    qint64 m_n = 0;
    qint64 m_first = 0, m_last = 0;
    double m_mx = 0, m_my = 0, m_cxx = 0, m_cxy = 0;
};

constexpr int kStray = -1;

// The entries of `of` run parallel to the sorted pairs, and those that are not kStray index
// `rate`. A stretch too short to show a drift has nullopt there, which is not the same as a drift
// of 0.
struct Stretches {
    std::vector<int> of;                     // per pair: its stretch, or kStray
    std::vector<std::optional<double>> rate; // per stretch: its drift over its last week
};

// Splits pairs sorted by computer time into stretches at the jumps of the instrument's clock.
Stretches stretchesOf(const std::vector<ClockPair>& pairs) {
    Stretches result;
    result.of.assign(pairs.size(), kStray);
    LineFit fit;
    size_t last = 0;
    int current = -1;
    // Tells whether a pair lies off the line that starts at the last accepted pair and runs on at
    // the drift fitted so far, or level when there is none. The tolerance grows with the time
    // since that pair.
    const auto leaves = [&](const ClockPair& p) {
        const ClockPair& before = pairs[last];
        const double since = static_cast<double>(p.computer - before.computer);
        const double predicted = static_cast<double>(before.offset()) + fit.slope().value_or(0.0) * since;
        return std::abs(static_cast<double>(p.offset()) - predicted) >
               static_cast<double>(kClockJumpMs) + kClockJumpRate * since;
    };
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (current >= 0 && leaves(pairs[i])) {
            // `last` and the fit are unchanged here, so the next pair is judged against the same
            // accepted one. If it leaves too, the clock has jumped and pair i opens a new stretch.
            // The last pair of all has no successor, so it is never a stray.
            if (i + 1 < pairs.size() && !leaves(pairs[i + 1]))
                continue; // a stray reading: the next pair is back on the line
            fit = LineFit();
            current = -1;
        }
        if (current < 0)
            current = static_cast<int>(result.rate.size()), result.rate.emplace_back();
        fit.add(pairs[i]);
        result.of[i] = current;
        last = i;
    }
    // The drift of each stretch over its last week, from its last pair back.
    for (int s = 0; s < static_cast<int>(result.rate.size()); ++s) {
        const auto end = std::find(result.of.rbegin(), result.of.rend(), s);
        // Turns the reverse position into an index: with five pairs and a match on the last, the
        // distance is 5 and the index 4. A match exists, because a stretch is created only
        // together with its first pair.
        const qint64 newest = pairs[static_cast<size_t>(result.of.rend() - end) - 1].computer;
        LineFit window;
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (result.of[i] == s && pairs[i].computer >= newest - kClockDriftWindowMs)
                window.add(pairs[i]);
        }
        result.rate[static_cast<size_t>(s)] = window.slope();
    }
    return result;
}

void sortByComputer(std::vector<ClockPair>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const ClockPair& a, const ClockPair& b) { return a.computer < b.computer; });
}

bool byInstrument(qint64 value, const ClockPair& p) {
    return value < p.instrument;
}

qint64 roundedMs(double ms) {
    // Just inside the range of qint64 (about 9.22e18), so that rounding a huge value cannot
    // overflow.
    constexpr double limit = 9.0e18;
    return static_cast<qint64>(std::llround(std::clamp(ms, -limit, limit)));
}

} // namespace

QString clockLogName(qint64 serial, qint64 model) {
    return QStringLiteral("%1-%2.clock").arg(serial).arg(model);
}

QString clockLogNameFor(const QString& dataFileName) {
    if (!dataFileName.endsWith(QLatin1String(".txt")) || dataFileName.size() <= 4)
        return QString();
    return dataFileName.chopped(4) + QStringLiteral(".clock");
}

QByteArray clockLogLine(const ClockPair& pair) {
    return QByteArray::number(pair.computer) + ' ' + QByteArray::number(pair.instrument) + '\n';
}

ClockLogRead readClockLog(const QString& path) {
    ClockLogRead result;
    QFile file(path);
    if (!file.exists())
        return result;
    result.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return result;
    }
    while (!file.atEnd()) {
        // A line longer than the limit comes back without its line feed and is refused like a cut
        // one; its remaining pieces are read off below, so that it counts as one skipped line.
        const QByteArray line = file.readLine(256);
        // A line without its line feed may be the start of an append cut short.
        const qsizetype space = line.indexOf(' ');
        const auto computer =
            space > 0 && line.endsWith('\n')
                ? parseDecimal(std::string_view(line.constData(), static_cast<size_t>(space)))
                : std::nullopt;
        const auto instrument =
            computer ? parseDecimal(std::string_view(line.constData() + space + 1,
                                                     static_cast<size_t>(line.size() - space - 2)))
                     : std::nullopt;
        if (!instrument) {
            ++result.skipped;
            bool ended = line.endsWith('\n');
            while (!ended && !file.atEnd()) // the rest of an overlong line
                ended = file.readLine(4096).endsWith('\n');
            continue;
        }
        if (!plausibleClockTime(*computer) || !plausibleClockTime(*instrument)) {
            ++result.skipped; // no calendar date: damage, and its offset could not be taken
            continue;
        }
        result.pairs.push_back(ClockPair{*computer, *instrument});
    }
    if (file.error() != QFileDevice::NoError)
        result.error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return result;
}

ClockEstimate estimateClock(std::vector<ClockPair> pairs, qint64 at) {
    ClockEstimate estimate;
    if (pairs.empty())
        return estimate;
    sortByComputer(pairs);
    const Stretches stretches = stretchesOf(pairs);
    const int last = stretches.of.back(); // never a stray: that needs a pair after it
    const auto newest = std::find(stretches.of.rbegin(), stretches.of.rend(), last);
    const ClockPair& anchor = pairs[static_cast<size_t>(stretches.of.rend() - newest) - 1];
    estimate.pairs = std::count(stretches.of.begin(), stretches.of.end(), last);
    const std::optional<double> rate = stretches.rate[static_cast<size_t>(last)];
    // From the newest pair the offset moves on at the fitted drift: at 0.00001 ms per ms, a time
    // 100000000 ms later adds 1000 ms. Without a drift the offset stays as last read.
    estimate.offsetMs =
        anchor.offset() + (rate ? roundedMs(*rate * static_cast<double>(at - anchor.computer)) : 0);
    if (rate)
        estimate.driftMsPerDay = *rate * 86400000.0;
    return estimate;
}

std::optional<ClockMapping> ClockMapping::from(std::vector<ClockPair> pairs) {
    if (pairs.empty())
        return std::nullopt;
    sortByComputer(pairs);
    const Stretches stretches = stretchesOf(pairs);
    ClockMapping mapping;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (stretches.of[i] == kStray)
            continue;
        // Pairs and rates stay parallel. The first pair is never a stray, so the mapping holds at
        // least one pair, which the lookups count on.
        mapping.m_pairs.push_back(pairs[i]);
        mapping.m_rate.push_back(stretches.rate[static_cast<size_t>(stretches.of[i])]);
    }
    // A clock set back makes its instrument times run over old ones again: each run of
    // instrument times that never goes back is searched on its own.
    size_t begin = 0;
    // The step past the end closes the last run. Instrument times 100, 200, 150, 250 give the runs
    // [0, 2) and [2, 4); equal times do not split a run.
    for (size_t i = 1; i <= mapping.m_pairs.size(); ++i) {
        if (i == mapping.m_pairs.size() ||
            mapping.m_pairs[i].instrument < mapping.m_pairs[i - 1].instrument) {
            mapping.m_runs.push_back(Run{begin, i});
            begin = i;
        }
    }
    return mapping;
}

double ClockMapping::rateOf(size_t pair) const {
    return m_rate[pair].value_or(0.0);
}

// A time that occurs in several runs belongs to the newest of them, hence the search from the
// back.
size_t ClockMapping::nearestPairByInstrument(qint64 t) const {
    // Inside a run: the pair at or before t.
    for (auto run = m_runs.rbegin(); run != m_runs.rend(); ++run) {
        const auto first = m_pairs.begin() + static_cast<std::ptrdiff_t>(run->begin);
        const auto end = m_pairs.begin() + static_cast<std::ptrdiff_t>(run->end);
        if (t >= first->instrument && t <= (end - 1)->instrument)
            return static_cast<size_t>(std::upper_bound(first, end, t, byInstrument) - m_pairs.begin()) - 1;
    }
    size_t best = m_pairs.size() - 1;
    quint64 bestDistance = std::numeric_limits<quint64>::max();
    for (const Run& run : m_runs) {
        for (const size_t end : {run.begin, run.end - 1}) {
            const quint64 d = absDiff(t, m_pairs[end].instrument);
            if (d <= bestDistance) { // later runs win ties: they are the clock as it is now
                bestDistance = d;
                best = end;
            }
        }
    }
    return best;
}

qint64 ClockMapping::toComputer(qint64 t) const {
    for (auto run = m_runs.rbegin(); run != m_runs.rend(); ++run) {
        const auto first = m_pairs.begin() + static_cast<std::ptrdiff_t>(run->begin);
        const auto end = m_pairs.begin() + static_cast<std::ptrdiff_t>(run->end);
        if (t < first->instrument || t > (end - 1)->instrument)
            continue;
        const auto above = std::upper_bound(first, end, t, byInstrument);
        const ClockPair& a = *(above - 1);
        // There is no pair above only when t equals the run's last instrument time; the difference
        // is then 0 and the pair's own computer time is the answer.
        if (above == end || above->instrument == a.instrument)
            return a.computer + (t - a.instrument);
        const ClockPair& b = *above;
        // Between (computer 1000, instrument 1100) and (computer 2000, instrument 2200), t = 1650
        // gives 1000 + 550 * 1000 / 1100 = 1500.
        return a.computer + roundedMs(static_cast<double>(t - a.instrument) *
                                      static_cast<double>(b.computer - a.computer) /
                                      static_cast<double>(b.instrument - a.instrument));
    }
    // Outside the pairs any time may come (a damaged record): the difference is taken in
    // double and the sum saturates rather than overflow.
    const size_t k = nearestPairByInstrument(t);
    const ClockPair& p = m_pairs[k];
    // The rate is per ms of computer time, in which the instrument advances 1 + rate, so
    // instrument time is divided here and computer time multiplied in toInstrument. At a rate of
    // 0.1, 1100 ms become 1000.
    return saturatingAdd(p.computer, roundedMs((static_cast<double>(t) - static_cast<double>(p.instrument)) /
                                               (1.0 + rateOf(k))));
}

qint64 ClockMapping::offsetAt(qint64 instrumentTime) const {
    return roundedMs(static_cast<double>(instrumentTime) - static_cast<double>(toComputer(instrumentTime)));
}

// Runs are not needed in this direction, since the pairs are in order of computer time throughout.
// Between the two pairs around a jump, the jump is spread evenly over the time that separates
// them.
qint64 ClockMapping::toInstrument(qint64 c) const {
    const auto above = std::upper_bound(m_pairs.begin(), m_pairs.end(), c,
                                        [](qint64 value, const ClockPair& p) { return value < p.computer; });
    if (above == m_pairs.begin() || above == m_pairs.end()) {
        const size_t k = above == m_pairs.begin() ? 0 : m_pairs.size() - 1;
        const ClockPair& p = m_pairs[k];
        return saturatingAdd(
            p.instrument,
            roundedMs((static_cast<double>(c) - static_cast<double>(p.computer)) * (1.0 + rateOf(k))));
    }
    const ClockPair& a = *(above - 1);
    const ClockPair& b = *above;
    return a.instrument +
           roundedMs(static_cast<double>(c - a.computer) * static_cast<double>(b.instrument - a.instrument) /
                     static_cast<double>(b.computer - a.computer));
}

std::optional<double> ClockMapping::driftMsPerDayAt(qint64 instrumentTime) const {
    const std::optional<double> rate = m_rate[nearestPairByInstrument(instrumentTime)];
    if (!rate)
        return std::nullopt;
    return *rate * 86400000.0;
}

std::optional<ClockMapping> clockMappingFor(const QString& dataFilePath, QString* error) {
    // Without a slash the position is -1: the name is then the whole path, the folder part is
    // empty, and the log is sought under its bare name.
    const qsizetype slash = dataFilePath.lastIndexOf(QLatin1Char('/'));
    const QString name = dataFilePath.mid(slash + 1);
    const QString logName = clockLogNameFor(name);
    const ClockLogRead log =
        logName.isEmpty() ? ClockLogRead{} : readClockLog(dataFilePath.left(slash + 1) + logName);
    if (!log.exists) {
        *error = QStringLiteral("%1 has no clock log (%2 beside it), so its times cannot be put on the "
                                "computer's clock")
                     .arg(name, logName.isEmpty() ? QStringLiteral("SERIAL-MODEL.clock") : logName);
        return std::nullopt;
    }
    // A read that failed partway may have delivered some pairs; they are not used, as the rest of
    // the log is unknown.
    if (!log.error.isEmpty()) {
        *error = QStringLiteral("cannot read the clock log of %1: %2").arg(name, log.error);
        return std::nullopt;
    }
    std::optional<ClockMapping> mapping = ClockMapping::from(log.pairs);
    if (!mapping)
        *error = QStringLiteral("the clock log %1 holds no pair, so the times of %2 cannot be put on the "
                                "computer's clock")
                     .arg(logName, name);
    return mapping;
}
