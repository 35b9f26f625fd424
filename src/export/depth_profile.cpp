#include "export/depth_profile.h"

#include "subtitles/generate.h"
#include "subtitles/payload.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <numeric>
#include <optional>

namespace {
// Within a segment records lie at most 3 s apart: a sample further than that from every depth
// reading has no depth of its own.
constexpr qint64 kDepthReachMs = 3000;

// The samples of one file within the selection, column by column.
class ColumnCollector : public SampleSink {
  public:
    explicit ColumnCollector(const std::vector<ValueColumn>& columns)
        : m_columns(columns), m_values(columns.size()) {}
    bool sample(qint64 time, const SlotValues& values) override {
        times.push_back(time);
        for (size_t c = 0; c < m_columns.size(); ++c)
            m_values[c].push_back(values[m_columns[c].slot]);
        return true;
    }
    // Ordered by time (a damaged file may hold records out of order), keeping file order.
    void sort() {
        if (std::is_sorted(times.begin(), times.end()))
            return;
        std::vector<size_t> order(times.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] < times[b]; });
        auto permute = [&](auto& v) {
            auto copy = v;
            for (size_t i = 0; i < order.size(); ++i)
                v[i] = copy[order[i]];
        };
        permute(times);
        for (auto& column : m_values)
            permute(column);
    }
    std::vector<double> scaled(size_t column) const {
        const double unit = std::pow(10.0, m_columns[column].decimals);
        std::vector<double> out;
        out.reserve(m_values[column].size());
        for (qint64 v : m_values[column])
            out.push_back(static_cast<double>(v) / unit);
        return out;
    }
    double scaledAt(size_t column, size_t i) const {
        return static_cast<double>(m_values[column][i]) / std::pow(10.0, m_columns[column].decimals);
    }
    std::vector<qint64> times;

  private:
    const std::vector<ValueColumn>& m_columns;
    std::vector<std::vector<qint64>> m_values;
};

// A segment's span and depth range, sample by sample.
class SpanSink : public SampleSink {
  public:
    explicit SpanSink(const ValueColumn& depth) : m_depth(depth), m_unit(std::pow(10.0, depth.decimals)) {}
    bool sample(qint64 time, const SlotValues& values) override {
        add(time, static_cast<double>(values[m_depth.slot]) / m_unit);
        return true;
    }
    void add(qint64 time, double depth) {
        first = any ? std::min(first, time) : time;
        last = any ? std::max(last, time) : time;
        minDepth = any ? std::min(minDepth, depth) : depth;
        maxDepth = any ? std::max(maxDepth, depth) : depth;
        any = true;
    }
    bool any = false;
    qint64 first = 0, last = 0;
    double minDepth = 0, maxDepth = 0;

  private:
    const ValueColumn& m_depth;
    double m_unit;
};

// The pass a time falls in: the last to start at or before it (the first for an earlier time).
int passAt(const std::vector<Pass>& passes, qint64 time) {
    if (passes.empty())
        return -1;
    const auto after = std::upper_bound(passes.begin(), passes.end(), time,
                                        [](qint64 t, const Pass& p) { return t < p.start; });
    return after == passes.begin() ? 0 : static_cast<int>(std::prev(after) - passes.begin());
}

void indexByDepth(DepthTrack& track) {
    for (size_t i = 0; i < track.depths.size(); ++i) {
        if (track.kinds[i] == PassKind::Down)
            track.downByDepth.push_back(i);
        else if (track.kinds[i] == PassKind::Up)
            track.upByDepth.push_back(i);
    }
    const auto byDepth = [&](size_t a, size_t b) { return track.depths[a] < track.depths[b]; };
    std::stable_sort(track.downByDepth.begin(), track.downByDepth.end(), byDepth);
    std::stable_sort(track.upByDepth.begin(), track.upByDepth.end(), byDepth);
    track.downByDepth.shrink_to_fit();
    track.upByDepth.shrink_to_fit();
}
} // namespace

std::optional<double> depthAt(const std::vector<qint64>& times, const std::vector<double>& depths,
                              qint64 time, qint64 reachMs) {
    if (times.empty())
        return std::nullopt;
    const auto it = std::lower_bound(times.begin(), times.end(), time);
    if (it != times.end() && *it == time)
        return depths[static_cast<size_t>(it - times.begin())];
    if (it == times.begin())
        return times.front() - time <= reachMs ? std::optional<double>(depths.front()) : std::nullopt;
    if (it == times.end())
        return time - times.back() <= reachMs ? std::optional<double>(depths.back()) : std::nullopt;
    const size_t after = static_cast<size_t>(it - times.begin()), before = after - 1;
    const qint64 t0 = times[before], t1 = times[after];
    if (std::min(time - t0, t1 - time) > reachMs)
        return std::nullopt;
    const double f = static_cast<double>(time - t0) / static_cast<double>(t1 - t0);
    return depths[before] + (depths[after] - depths[before]) * f;
}

DepthProfileLoad loadDepthProfile(const QString& folder, const QString& fileName, qint64 segment,
                                  RecordClock clock, const PassOptions& options, bool withTracks) {
    DepthProfileLoad load;
    DepthProfile& profile = load.profile;
    profile.depthFile = fileName;
    profile.segment = segment;
    const QString path = QDir(folder).filePath(fileName);
    const ModelFromName model = modelFromFileName(fileName);
    if (!model.named || !model.error.isEmpty() || model.model != 5) {
        load.error = QStringLiteral("%1 records no depth").arg(fileName);
        return load;
    }
    const ModelLayout& layout5 = *findModelLayout(5);
    std::optional<ClockMapping> mapping;
    if (clock == RecordClock::Computer) {
        mapping = clockMappingFor(path, &load.error);
        load.noClockLog = !mapping;
        if (!mapping)
            return load;
    }

    const std::vector<ValueColumn>& columns5 = valueColumns(5);
    // The tracks need every sample; the time plot only the segment's span and depth range, which
    // a month's segment need not hold in memory for.
    ColumnCollector own(columns5);
    SpanSink span(columns5.front());
    SampleSelection selection;
    selection.segment = segment;
    selection.clock = mapping ? &*mapping : nullptr;
    const SampleReadResult read =
        withTracks ? readSamples(path, layout5, selection, own) : readSamples(path, layout5, selection, span);
    if (!read.ok) {
        load.error = QStringLiteral("%1: %2").arg(fileName, read.error);
        return load;
    }
    own.sort();
    if (withTracks)
        for (size_t i = 0; i < own.times.size(); ++i)
            span.add(own.times[i], own.scaledAt(0, i));
    if (!span.any) {
        load.error = QStringLiteral("%1: segment %2 has no depth reading").arg(fileName).arg(segment);
        return load;
    }
    const std::vector<qint64>& times = own.times;
    const std::vector<double> depths = own.scaled(0);
    profile.start = span.first;
    profile.end = span.last + layout5.intervalMs;
    profile.minDepth = span.minDepth;
    profile.maxDepth = span.maxDepth;

    // The passes as the file numbers them, on the clock asked for.
    const PassList list = filePasses(path, options);
    for (const Pass& p : list.passes) {
        if (p.segment != segment)
            continue;
        Pass shown = p;
        if (mapping) {
            shown.start = mapping->toComputer(p.start);
            shown.end = mapping->toComputer(p.end);
        }
        profile.passes.push_back(shown);
    }
    if (!withTracks) {
        load.ok = true;
        return load;
    }

    const auto addTrack = [&](const ValueColumn& column, const QString& source, const std::vector<qint64>& t,
                              const std::vector<double>& v) {
        DepthTrack track;
        track.column = column;
        track.source = source;
        // Sized once: a long segment's tracks are most of what the view holds, and vectors grown
        // sample by sample would hold up to twice that.
        track.times.reserve(t.size());
        track.depths.reserve(t.size());
        track.values.reserve(t.size());
        track.passes.reserve(t.size());
        track.kinds.reserve(t.size());
        for (size_t i = 0; i < t.size(); ++i) {
            const std::optional<double> d = depthAt(times, depths, t[i], kDepthReachMs);
            if (!d)
                continue;
            track.times.push_back(t[i]);
            track.depths.push_back(*d);
            track.values.push_back(v[i]);
            const int pass = passAt(profile.passes, t[i]);
            track.passes.push_back(pass);
            track.kinds.push_back(pass < 0 ? PassKind::Surface
                                           : profile.passes[static_cast<size_t>(pass)].kind);
        }
        if (track.times.empty())
            return;
        // Samples without a depth were left out: give back what they were sized for.
        if (track.times.size() < t.size()) {
            track.times.shrink_to_fit();
            track.depths.shrink_to_fit();
            track.values.shrink_to_fit();
            track.passes.shrink_to_fit();
            track.kinds.shrink_to_fit();
        }
        indexByDepth(track);
        profile.tracks.push_back(std::move(track));
    };
    for (size_t c = 1; c < columns5.size(); ++c)
        addTrack(columns5[c], fileName, times, own.scaled(c));

    QString listError;
    const auto entries = listDataFiles(folder, &listError);
    for (const DataFileEntry& entry : entries.value_or(std::vector<DataFileEntry>{})) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.name));
        if (name == fileName)
            continue;
        const ModelFromName m = modelFromFileName(name);
        const ModelLayout* layout = m.named && m.error.isEmpty() ? findModelLayout(m.model) : nullptr;
        if (!layout)
            continue;
        const QString otherPath = QDir(folder).filePath(name);
        const std::vector<ValueColumn>& columns = valueColumns(layout->model);
        std::optional<ClockMapping> otherMapping;
        if (clock == RecordClock::Computer) {
            QString error;
            otherMapping = clockMappingFor(otherPath, &error);
            if (!otherMapping) {
                // Said only of a file that recorded during the segment even uncorrected, as the
                // subtitles say it.
                ColumnCollector uncorrected(columns);
                SampleSelection span;
                span.from = profile.start;
                span.to = profile.end;
                if (readSamples(otherPath, *layout, span, uncorrected).ok && !uncorrected.times.empty())
                    load.notes << error;
                continue;
            }
        }
        ColumnCollector other(columns);
        SampleSelection span;
        span.from = profile.start;
        span.to = profile.end;
        span.clock = otherMapping ? &*otherMapping : nullptr;
        if (!readSamples(otherPath, *layout, span, other).ok || other.times.empty())
            continue;
        other.sort();
        for (size_t c = 0; c < columns.size(); ++c)
            addTrack(columns[c], name, other.times, other.scaled(c));
    }
    load.ok = true;
    return load;
}

ReducedTrack reduceTrack(const DepthTrack& track, double top, double bottom, int rows) {
    ReducedTrack r;
    r.rows = std::max(rows, 0);
    if (r.rows == 0 || !(bottom > top))
        return r;
    const double perRow = static_cast<double>(r.rows) / (bottom - top);
    const auto rowOf = [&](size_t i) -> std::optional<int> {
        const double at = (track.depths[i] - top) * perRow;
        if (!(at >= 0) || at >= r.rows)
            return std::nullopt;
        return static_cast<int>(at);
    };
    const auto directionOf = [&](size_t i) {
        return track.kinds[i] == PassKind::Down ? ReducedTrack::Down
               : track.kinds[i] == PassKind::Up ? ReducedTrack::Up
                                                : ReducedTrack::Rest;
    };
    std::vector<unsigned char> used(static_cast<size_t>(r.rows), 0);
    const size_t maxPoints = static_cast<size_t>(r.rows) * ReducedTrack::kMaxPointsPerRow;
    size_t points = 0;
    bool any = false;
    bool open = false; // the last stroke takes the next sample of its pass
    int openPass = -2;
    for (size_t i = 0; i < track.depths.size(); ++i) {
        const std::optional<int> row = rowOf(i);
        if (!row) {
            open = false; // out of view: the line breaks
            continue;
        }
        const double v = track.values[i];
        used[static_cast<size_t>(*row)] = 1;
        r.lowest = any ? std::min(r.lowest, v) : v;
        r.highest = any ? std::max(r.highest, v) : v;
        any = true;
        if (r.banded)
            continue;
        const int pass = track.passes.empty() ? -1 : track.passes[i];
        if (!open || pass != openPass) {
            r.strokes.push_back(ReducedTrack::Stroke{directionOf(i), {}});
            open = true;
            openPass = pass;
        }
        std::vector<ReducedTrack::Point>& stroke = r.strokes.back().points;
        if (!stroke.empty() && stroke.back().row == *row) {
            ReducedTrack::Point& p = stroke.back();
            p.min = std::min(p.min, v);
            p.max = std::max(p.max, v);
            p.last = v;
        } else if (++points > maxPoints) {
            r.banded = true;
            r.strokes = {};
        } else {
            stroke.push_back(ReducedTrack::Point{*row, v, v, v, v});
        }
    }
    r.filledRows = static_cast<int>(std::count(used.begin(), used.end(), 1));
    if (!r.banded)
        return r;

    // Which bins of the values shown each direction's samples fill, row by row.
    constexpr int kBins = ReducedTrack::kBandBins;
    const double binWidth = r.highest > r.lowest ? (r.highest - r.lowest) / kBins : 0;
    const auto binOf = [&](double v) {
        return binWidth > 0 ? std::clamp(static_cast<int>((v - r.lowest) / binWidth), 0, kBins - 1) : 0;
    };
    std::vector<std::bitset<kBins>> filled(static_cast<size_t>(r.rows) * 3);
    for (size_t i = 0; i < track.depths.size(); ++i)
        if (const std::optional<int> row = rowOf(i))
            filled[static_cast<size_t>(directionOf(i)) * static_cast<size_t>(r.rows) +
                   static_cast<size_t>(*row)]
                .set(static_cast<size_t>(binOf(track.values[i])));
    for (const ReducedTrack::Direction d : {ReducedTrack::Rest, ReducedTrack::Down, ReducedTrack::Up})
        for (int row = 0; row < r.rows; ++row) {
            const std::bitset<kBins>& bins =
                filled[static_cast<size_t>(d) * static_cast<size_t>(r.rows) + static_cast<size_t>(row)];
            for (int b = 0; b < kBins;) {
                if (!bins.test(static_cast<size_t>(b))) {
                    ++b;
                    continue;
                }
                int end = b;
                while (end + 1 < kBins && bins.test(static_cast<size_t>(end + 1)))
                    ++end;
                // The run's values: its bins' span, the last bin closed at the highest value.
                const double from = r.lowest + b * binWidth;
                const double to = end + 1 == kBins ? r.highest : r.lowest + (end + 1) * binWidth;
                r.strokes.push_back(ReducedTrack::Stroke{d, {ReducedTrack::Point{row, from, to, from, to}}});
                b = end + 1;
            }
        }
    return r;
}

namespace {
std::optional<size_t> nearestByDepth(const DepthTrack& track, const std::vector<size_t>& byDepth,
                                     double depth, double reach) {
    if (byDepth.empty())
        return std::nullopt;
    const auto it = std::lower_bound(byDepth.begin(), byDepth.end(), depth,
                                     [&](size_t i, double d) { return track.depths[i] < d; });
    std::optional<size_t> best;
    double bestDistance = reach;
    const auto consider = [&](std::vector<size_t>::const_iterator at) {
        const double distance = std::abs(track.depths[*at] - depth);
        if (distance <= bestDistance && (!best || distance < bestDistance)) {
            best = *at;
            bestDistance = distance;
        }
    };
    if (it != byDepth.begin()) {
        // The first sample at the nearest shallower depth.
        auto first = std::lower_bound(byDepth.begin(), it, track.depths[*std::prev(it)],
                                      [&](size_t i, double d) { return track.depths[i] < d; });
        consider(first);
    }
    if (it != byDepth.end())
        consider(it);
    return best;
}
} // namespace

std::vector<DepthReading> readingsAt(const DepthProfile& profile, double depth, double reach) {
    std::vector<DepthReading> out;
    for (const DepthTrack& track : profile.tracks)
        out.push_back(DepthReading{nearestByDepth(track, track.downByDepth, depth, reach),
                                   nearestByDepth(track, track.upByDepth, depth, reach)});
    return out;
}

QString depthReadoutText(const DepthProfile& profile, const std::vector<DepthReading>& readings,
                         double depth) {
    const int depthDecimals = valueColumns(5).front().decimals;
    QString text =
        columnLabel(valueColumns(5).front()) + QLatin1Char(' ') + QString::number(depth, 'f', depthDecimals);
    for (const PassKind kind : {PassKind::Down, PassKind::Up}) {
        text += QStringLiteral("  ") + passKindLabel(kind) + QStringLiteral("：");
        for (size_t t = 0; t < profile.tracks.size() && t < readings.size(); ++t) {
            const DepthTrack& track = profile.tracks[t];
            const std::optional<size_t>& at = kind == PassKind::Down ? readings[t].down : readings[t].up;
            text +=
                (t == 0 ? QString() : QStringLiteral("  ")) + columnLabel(track.column) + QLatin1Char(' ') +
                (at ? QString::number(track.values[*at], 'f', track.column.decimals) : QStringLiteral("—"));
        }
    }
    return text;
}

std::vector<double> depthTicks(double top, double bottom, int heightPx, int spacingPx) {
    std::vector<double> ticks;
    if (!(bottom > top) || heightPx <= 0 || spacingPx <= 0)
        return ticks;
    const double wanted = (bottom - top) * spacingPx / heightPx;
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double step = power;
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= wanted)
            break;
    }
    for (double d = std::ceil(top / step) * step; d <= bottom && ticks.size() < 1000; d += step)
        ticks.push_back(std::abs(d) < step * 1e-9 ? 0.0 : d);
    return ticks;
}
