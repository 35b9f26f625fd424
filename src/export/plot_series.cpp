#include "export/plot_series.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
__extension__ using Wide = __int128; // time spans times pixel counts exceed 64 bits

class SeriesCollector : public SampleSink {
  public:
    explicit SeriesCollector(SegmentSeries& series) : m_series(series) {
        for (const ValueColumn& c : series.columns)
            m_divisors.push_back(std::pow(10.0, c.decimals));
    }
    bool sample(qint64 time, const SlotValues& values) override {
        m_series.times.push_back(time);
        for (size_t c = 0; c < m_series.columns.size(); ++c)
            m_series.values[c].push_back(static_cast<double>(values[m_series.columns[c].slot]) /
                                         m_divisors[c]);
        return true;
    }

  private:
    SegmentSeries& m_series;
    std::vector<double> m_divisors;
};

// Records out of order (a damaged file) would break the binary searches: sort by time,
// keeping the file order of equal times.
void sortByTime(SegmentSeries& s) {
    if (std::is_sorted(s.times.begin(), s.times.end()))
        return;
    std::vector<size_t> order(s.times.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s.times[a] < s.times[b]; });
    auto permute = [&](auto& v) {
        auto copy = v;
        for (size_t i = 0; i < order.size(); ++i)
            v[i] = copy[order[i]];
    };
    permute(s.times);
    for (auto& column : s.values)
        permute(column);
}
} // namespace

SeriesLoad loadSegmentSeries(const QString& path, qint64 segment, RecordClock clock) {
    SeriesLoad load;
    const QString name = QFileInfo(path).fileName();
    const ModelFromName model = modelFromFileName(name);
    const ModelLayout* layout = model.named ? findModelLayout(model.model) : nullptr;
    if (!layout) {
        load.error = QStringLiteral("%1: no model with a sample layout").arg(name);
        return load;
    }
    SegmentSeries& s = load.series;
    s.model = layout->model;
    s.columns = valueColumns(layout->model);
    s.values.resize(s.columns.size());
    // A load that fails still has its columns: the charts draw an empty series of them.
    std::optional<ClockMapping> mapping;
    if (clock == RecordClock::Computer) {
        mapping = clockMappingFor(path, &load.error);
        load.noClockLog = !mapping;
        if (!mapping)
            return load;
    }
    SeriesCollector collector(s);
    SampleSelection selection;
    selection.segment = segment;
    selection.clock = mapping ? &*mapping : nullptr;
    const SampleReadResult read = readSamples(path, *layout, selection, collector);
    s.counts = read.counts;
    if (!read.ok) {
        load.error = QStringLiteral("%1: %2").arg(name, read.error);
        return load;
    }
    if (read.counts.segments < segment) {
        load.error = QStringLiteral("%1: there is no segment %2").arg(name).arg(segment);
        return load;
    }
    sortByTime(s);
    if (!s.times.empty()) {
        s.start = s.times.front();
        s.end = s.times.back() + layout->intervalMs;
    }
    s.end = std::max(s.end, s.start + 1);
    load.ok = true;
    return load;
}

qint64 columnStart(qint64 from, qint64 to, int pixels, int p) {
    return from + static_cast<qint64>(static_cast<Wide>(to - from) * p / pixels);
}

ReducedSeries reduceSeries(const SegmentSeries& series, qint64 from, qint64 to, int pixels) {
    ReducedSeries r;
    r.from = from;
    r.to = to;
    r.pixels = std::max(pixels, 0);
    const size_t columns = series.columns.size();
    r.filled.assign(static_cast<size_t>(r.pixels), 0);
    r.min.assign(columns, std::vector<double>(static_cast<size_t>(r.pixels), 0));
    r.max.assign(columns, std::vector<double>(static_cast<size_t>(r.pixels), 0));
    if (r.pixels == 0 || to <= from)
        return r;
    const std::vector<qint64>& t = series.times;
    size_t i = static_cast<size_t>(std::lower_bound(t.begin(), t.end(), from) - t.begin());
    for (int p = 0; p < r.pixels && i < t.size(); ++p) {
        const qint64 end = columnStart(from, to, r.pixels, p + 1);
        size_t j = i;
        while (j < t.size() && t[j] < end)
            ++j;
        if (j == i)
            continue;
        r.filled[static_cast<size_t>(p)] = 1;
        for (size_t c = 0; c < columns; ++c) {
            const double* v = series.values[c].data();
            double lo = v[i], hi = v[i];
            for (size_t k = i + 1; k < j; ++k) {
                lo = std::min(lo, v[k]);
                hi = std::max(hi, v[k]);
            }
            r.min[c][static_cast<size_t>(p)] = lo;
            r.max[c][static_cast<size_t>(p)] = hi;
        }
        i = j;
    }
    return r;
}

void PlotWindow::reset(qint64 start, qint64 end, qint64 minSpan) {
    m_start = start;
    m_end = std::max(end, start + 1);
    m_minSpan = std::clamp<qint64>(minSpan, 1, m_end - m_start);
    m_from = m_start;
    m_to = m_end;
}

void PlotWindow::clamp() {
    const qint64 full = m_end - m_start;
    const qint64 span = std::clamp(m_to - m_from, m_minSpan, full);
    m_from = std::clamp(m_from, m_start, m_end - span);
    m_to = m_from + span;
}

void PlotWindow::zoom(double factor, double anchor) {
    if (!(factor > 0))
        return;
    anchor = std::clamp(anchor, 0.0, 1.0);
    const double span = static_cast<double>(m_to - m_from);
    const double at = static_cast<double>(m_from) + span * anchor;
    const double newSpan = std::max(span * factor, static_cast<double>(m_minSpan));
    m_from = static_cast<qint64>(std::llround(at - newSpan * anchor));
    m_to = m_from + static_cast<qint64>(std::llround(newSpan));
    clamp();
}

void PlotWindow::pan(double fraction) {
    const qint64 span = m_to - m_from;
    const qint64 shift = static_cast<qint64>(std::llround(static_cast<double>(span) * fraction));
    m_from += shift;
    m_to += shift;
    clamp();
}

qint64 PlotWindow::timeAt(double fraction) const {
    return m_from + static_cast<qint64>(std::llround(static_cast<double>(m_to - m_from) * fraction));
}

qint64 nearestSample(const SegmentSeries& series, qint64 time) {
    const std::vector<qint64>& t = series.times;
    if (t.empty())
        return -1;
    const auto it = std::lower_bound(t.begin(), t.end(), time);
    if (it == t.begin())
        return 0;
    if (it == t.end())
        return static_cast<qint64>(t.size()) - 1;
    const qint64 after = it - t.begin();
    // *it >= time > *(it - 1): the earlier one wins a tie.
    return (*it - time) < (time - *(it - 1)) ? after : after - 1;
}

QString valueText(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString readoutText(const SegmentSeries& series, qint64 index, const QTimeZone& zone) {
    if (index < 0 || index >= static_cast<qint64>(series.times.size()))
        return QString();
    const size_t i = static_cast<size_t>(index);
    QString text =
        QDateTime::fromMSecsSinceEpoch(series.times[i], zone).toString(QStringLiteral("HH:mm:ss.zzz"));
    for (size_t c = 0; c < series.columns.size(); ++c) {
        text += QStringLiteral("  ") + QString::fromUtf8(series.columns[c].label) + QLatin1Char(' ') +
                valueText(series.values[c][i], series.columns[c].decimals);
    }
    return text;
}

std::vector<TimeTick> timeTicks(qint64 from, qint64 to, int widthPx, int spacingPx, const QTimeZone& zone) {
    std::vector<TimeTick> ticks;
    if (to <= from || widthPx <= 0 || spacingPx <= 0)
        return ticks;
    static const qint64 steps[] = {
        1,       2,       5,       10,       20,       50,       100,      200,       500,      1000,
        2000,    5000,    10000,   15000,    30000,    60000,    120000,   300000,    600000,   900000,
        1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000, 172800000, 604800000};
    const double msPerPx = static_cast<double>(to - from) / widthPx;
    qint64 step = steps[std::size(steps) - 1];
    for (qint64 s : steps) {
        if (static_cast<double>(s) / msPerPx >= spacingPx) {
            step = s;
            break;
        }
    }
    // Round in local time, so that hour ticks fall on the hour in zones of half-hour offsets.
    const qint64 offset =
        qint64{zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(from, QTimeZone::utc()))} * 1000;
    const qint64 localFrom = from + offset;
    qint64 first = localFrom / step * step;
    if (first < localFrom)
        first += step;
    const QString pattern = step < 1000       ? QStringLiteral("HH:mm:ss.zzz")
                            : step < 86400000 ? QStringLiteral("HH:mm:ss")
                                              : QStringLiteral("MM-dd");
    for (qint64 local = first; local - offset < to; local += step) {
        const qint64 t = local - offset;
        ticks.push_back(TimeTick{t, QDateTime::fromMSecsSinceEpoch(t, zone).toString(pattern)});
    }
    return ticks;
}
