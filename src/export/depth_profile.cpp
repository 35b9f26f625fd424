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

// The depth at `time` from a series' samples either side of `after`, the first of its `n`
// samples at or after `time`.
template <class Times, class Depths>
std::optional<double> depthAround(const Times& times, const Depths& depths, size_t n, size_t after,
                                  qint64 time, qint64 reachMs) {
    if (n == 0)
        return std::nullopt;
    if (after < n && times[after] == time)
        return static_cast<double>(depths[after]);
    if (after == 0)
        return times[0] - time <= reachMs ? std::optional<double>(depths[0]) : std::nullopt;
    if (after == n)
        return time - times[n - 1] <= reachMs ? std::optional<double>(depths[n - 1]) : std::nullopt;
    const size_t before = after - 1;
    const qint64 t0 = times[before], t1 = times[after];
    if (std::min(time - t0, t1 - time) > reachMs)
        return std::nullopt;
    const double f = static_cast<double>(time - t0) / static_cast<double>(t1 - t0);
    const double d0 = depths[before], d1 = depths[after];
    return d0 + (d1 - d0) * f;
}

// The depth file's depth at the times of another file's samples. They come in time order, so
// each search starts where the last one ended; a sample from back in time (a damaged file)
// searches afresh.
class DepthLookup {
  public:
    DepthLookup(const TimeSeries& times, const ChunkedSeries<float>& depths)
        : m_times(times), m_depths(depths) {}
    std::optional<double> at(qint64 time) {
        const size_t n = m_times.size();
        if (m_after > 0 && m_times[m_after - 1] >= time) {
            m_after = lowerBound(0, m_after, time);
        } else {
            for (int steps = 0; m_after < n && m_times[m_after] < time; ++steps) {
                if (steps == 64) {
                    m_after = lowerBound(m_after, n, time);
                    break;
                }
                ++m_after;
            }
        }
        return depthAround(m_times, m_depths, n, m_after, time, kDepthReachMs);
    }

  private:
    size_t lowerBound(size_t lo, size_t hi, qint64 time) const {
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (m_times[mid] < time)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    const TimeSeries& m_times;
    const ChunkedSeries<float>& m_depths;
    size_t m_after = 0;
};

// One file's samples in the segment as a source and a track per value: the depth file's own
// (its depth is the source's depth, its other values the tracks) or another's (every value a
// track, at the depth `lookup` gives its time; samples with no depth near are left out).
class SourceCollector : public SampleSink {
  public:
    SourceCollector(const QString& name, const std::vector<ValueColumn>& columns,
                    const std::vector<Pass>& passes, DepthLookup* lookup, bool keepTimes)
        : m_passes(passes), m_lookup(lookup), m_keepTimes(keepTimes) {
        source.name = name;
        for (size_t c = lookup ? 0 : 1; c < columns.size(); ++c) {
            DepthTrack track;
            track.column = columns[c];
            track.source = name;
            track.unit = std::pow(10.0, columns[c].decimals);
            tracks.push_back(std::move(track));
        }
        if (!lookup) {
            m_depthColumn = columns.front();
            m_depthUnit = std::pow(10.0, m_depthColumn.decimals);
        }
    }
    bool sample(qint64 time, const SlotValues& values) override {
        std::optional<double> depth;
        if (m_lookup)
            depth = m_lookup->at(time);
        else
            depth = static_cast<double>(values[m_depthColumn.slot]) / m_depthUnit;
        if (!depth)
            return true;
        if (source.size() > 0 && time < m_lastTime)
            m_disordered = true;
        m_lastTime = time;
        if (m_keepTimes)
            times.push_back(time);
        source.first = source.size() == 0 ? time : std::min(source.first, time);
        source.last = source.size() == 0 ? time : std::max(source.last, time);
        addPass(source.size(), time);
        source.depths.push_back(static_cast<float>(*depth));
        for (DepthTrack& track : tracks)
            track.raw.push_back(values[track.column.slot]);
        if (!m_lookup)
            span.add(time, *depth);
        return true;
    }
    // Puts the samples in time order where the file had them out of it (a damaged file); false
    // when that needs their times and they were not kept.
    bool inOrder() {
        if (!m_disordered)
            return true;
        if (!m_keepTimes)
            return false;
        std::vector<size_t> order(times.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] < times[b]; });
        TimeSeries sortedTimes;
        ChunkedSeries<float> sortedDepths;
        source.runs.clear();
        for (size_t i : order) {
            addPass(sortedTimes.size(), times[i]);
            sortedTimes.push_back(times[i]);
            sortedDepths.push_back(source.depths[i]);
        }
        times = std::move(sortedTimes);
        source.depths = std::move(sortedDepths);
        for (DepthTrack& track : tracks) {
            RawSeries sorted;
            for (size_t i : order)
                sorted.push_back(track.raw[i]);
            track.raw = std::move(sorted);
        }
        m_disordered = false;
        return true;
    }

    DepthSource source;
    std::vector<DepthTrack> tracks;
    TimeSeries times; // when kept
    SpanSink span{valueColumns(5).front()};

  private:
    void addPass(size_t index, qint64 time) {
        const int pass = passAt(m_passes, time);
        if (source.runs.empty() || source.runs.back().pass != pass)
            source.runs.push_back(DepthSource::PassRun{index, pass});
    }
    const std::vector<Pass>& m_passes;
    DepthLookup* m_lookup;
    bool m_keepTimes;
    ValueColumn m_depthColumn{};
    double m_depthUnit = 1;
    bool m_disordered = false;
    qint64 m_lastTime = 0;
};

void addSource(DepthProfile& profile, SourceCollector& collected) {
    if (collected.source.size() == 0)
        return;
    const size_t index = profile.sources.size();
    collected.source.indexBlocks();
    profile.sources.push_back(std::move(collected.source));
    for (DepthTrack& track : collected.tracks) {
        track.sourceIndex = index;
        profile.tracks.push_back(std::move(track));
    }
}
} // namespace

void DepthSource::indexBlocks() {
    blocks.clear();
    blocks.reserve((size() + kBlock - 1) / kBlock);
    for (size_t from = 0; from < size(); from += kBlock) {
        std::pair<float, float> range{depths[from], depths[from]};
        for (size_t i = from + 1; i < std::min(size(), from + kBlock); ++i)
            range = {std::min(range.first, depths[i]), std::max(range.second, depths[i])};
        blocks.push_back(range);
    }
}

int DepthSource::passOf(size_t i) const {
    const auto after = std::upper_bound(runs.begin(), runs.end(), i,
                                        [](size_t index, const PassRun& run) { return index < run.start; });
    return after == runs.begin() ? -1 : std::prev(after)->pass;
}

std::optional<double> depthAt(const std::vector<qint64>& times, const std::vector<double>& depths,
                              qint64 time, qint64 reachMs) {
    const size_t after =
        static_cast<size_t>(std::lower_bound(times.begin(), times.end(), time) - times.begin());
    return depthAround(times, depths, std::min(times.size(), depths.size()), after, time, reachMs);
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
    SampleSelection selection;
    selection.segment = segment;
    selection.clock = mapping ? &*mapping : nullptr;
    // The passes as the file numbers them, on the clock asked for; found first, so that what
    // finding them takes is given back before the tracks take theirs.
    const auto passesOfSegment = [&] {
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
    };
    const auto setSpan = [&](const SpanSink& span) {
        profile.start = span.first;
        profile.end = span.last + layout5.intervalMs;
        profile.minDepth = span.minDepth;
        profile.maxDepth = span.maxDepth;
    };
    const auto readError = [&](const SampleReadResult& read) {
        return QStringLiteral("%1: %2").arg(fileName, read.error);
    };
    const QString noDepth = QStringLiteral("%1: segment %2 has no depth reading").arg(fileName).arg(segment);

    if (!withTracks) {
        // The time plot needs only the segment's span and depth range, which a month's segment
        // need not hold in memory for.
        SpanSink span(columns5.front());
        const SampleReadResult read = readSamples(path, layout5, selection, span);
        load.error = !read.ok ? readError(read) : !span.any ? noDepth : QString();
        if (!load.error.isEmpty())
            return load;
        setSpan(span);
        passesOfSegment();
        load.ok = true;
        return load;
    }

    passesOfSegment();
    // The depth file's own samples: its depth series (times kept, for the other files' depths)
    // and its other values.
    SourceCollector own(fileName, columns5, profile.passes, nullptr, true);
    const SampleReadResult read = readSamples(path, layout5, selection, own);
    own.inOrder();
    load.error = !read.ok ? readError(read) : !own.span.any ? noDepth : QString();
    if (!load.error.isEmpty())
        return load;
    setSpan(own.span);
    const TimeSeries ownTimes = std::move(own.times);
    addSource(profile, own);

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
        SampleSelection span;
        span.from = profile.start;
        span.to = profile.end;
        std::optional<ClockMapping> otherMapping;
        if (clock == RecordClock::Computer) {
            QString error;
            otherMapping = clockMappingFor(otherPath, &error);
            if (!otherMapping) {
                // Said only of a file that recorded during the segment even uncorrected, as the
                // subtitles say it.
                SpanSink any(columns.front());
                if (readSamples(otherPath, *layout, span, any).ok && any.any)
                    load.notes << error;
                continue;
            }
        }
        span.clock = otherMapping ? &*otherMapping : nullptr;
        // Its samples in time order, as files have them; a damaged file's are read again with
        // their times, to be put in order.
        DepthLookup lookup(ownTimes, profile.sources.front().depths);
        SourceCollector other(name, columns, profile.passes, &lookup, false);
        if (!readSamples(otherPath, *layout, span, other).ok)
            continue;
        if (!other.inOrder()) {
            DepthLookup again(ownTimes, profile.sources.front().depths);
            SourceCollector kept(name, columns, profile.passes, &again, true);
            if (!readSamples(otherPath, *layout, span, kept).ok || !kept.inOrder())
                continue;
            addSource(profile, kept);
            continue;
        }
        addSource(profile, other);
    }
    load.ok = true;
    return load;
}

namespace {
ReducedTrack::Direction directionOf(PassKind kind) {
    return kind == PassKind::Down ? ReducedTrack::Down
           : kind == PassKind::Up ? ReducedTrack::Up
                                  : ReducedTrack::Rest;
}

// Calls fn(sample, pass, kind) for every sample of `source`, in order.
template <class F> void forEachSample(const DepthProfile& profile, const DepthSource& source, F&& fn) {
    const size_t n = source.size();
    size_t i = 0;
    for (size_t r = 0; r <= source.runs.size(); ++r) {
        const size_t end = r < source.runs.size() ? source.runs[r].start : n;
        const int pass = r == 0 ? -1 : source.runs[r - 1].pass;
        const PassKind kind = profile.kindOfPass(pass);
        for (; i < end; ++i)
            fn(i, pass, kind);
    }
}
} // namespace

ReducedTrack reduceTrack(const DepthProfile& profile, size_t trackIndex, double top, double bottom,
                         int rows) {
    ReducedTrack r;
    r.rows = std::max(rows, 0);
    if (r.rows == 0 || !(bottom > top) || trackIndex >= profile.tracks.size())
        return r;
    const DepthTrack& track = profile.tracks[trackIndex];
    const DepthSource& source = profile.sourceOf(track);
    const double perRow = static_cast<double>(r.rows) / (bottom - top);
    const auto rowOf = [&](size_t i) -> std::optional<int> {
        const double at = (static_cast<double>(source.depths[i]) - top) * perRow;
        if (!(at >= 0) || at >= r.rows)
            return std::nullopt;
        return static_cast<int>(at);
    };
    std::vector<unsigned char> used(static_cast<size_t>(r.rows), 0);
    const size_t maxPoints = static_cast<size_t>(r.rows) * ReducedTrack::kMaxPointsPerRow;
    size_t points = 0;
    bool any = false;
    bool open = false; // the last stroke takes the next sample of its pass
    int openPass = -2;
    forEachSample(profile, source, [&](size_t i, int pass, PassKind kind) {
        const std::optional<int> row = rowOf(i);
        if (!row) {
            open = false; // out of view: the line breaks
            return;
        }
        const double v = track.value(i);
        used[static_cast<size_t>(*row)] = 1;
        r.lowest = any ? std::min(r.lowest, v) : v;
        r.highest = any ? std::max(r.highest, v) : v;
        any = true;
        if (r.banded)
            return;
        if (!open || pass != openPass) {
            r.strokes.push_back(ReducedTrack::Stroke{directionOf(kind), {}});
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
    });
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
    forEachSample(profile, source, [&](size_t i, int, PassKind kind) {
        if (const std::optional<int> row = rowOf(i))
            filled[static_cast<size_t>(directionOf(kind)) * static_cast<size_t>(r.rows) +
                   static_cast<size_t>(*row)]
                .set(static_cast<size_t>(binOf(track.value(i))));
    });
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
// The samples of `source` nearest to `depth` within `reach`, on the way down and on the way up:
// of the nearest shallower one and the nearest one at or below it, the nearer (the shallower
// when both are as near); of samples at one depth, the earliest. A month's segment holds
// millions of samples: one pass over the blocks of their depths, into those that could hold a
// nearer one.
DepthReading nearestSamples(const DepthProfile& profile, const DepthSource& source, double depth,
                            double reach) {
    struct Candidates {
        std::optional<size_t> above, below;
        double aboveDepth = 0, belowDepth = 0;
        std::optional<size_t> pick(double depth, double reach) const {
            std::optional<size_t> best;
            double bestDistance = reach;
            if (above && depth - aboveDepth <= reach) {
                best = above;
                bestDistance = depth - aboveDepth;
            }
            if (below && belowDepth - depth <= bestDistance && (!best || belowDepth - depth < bestDistance))
                best = below;
            return best;
        }
    } down, up;
    const bool indexed =
        source.blocks.size() == (source.size() + DepthSource::kBlock - 1) / DepthSource::kBlock;
    for (size_t r = 0; r < source.runs.size(); ++r) {
        const int pass = source.runs[r].pass;
        const PassKind kind = profile.kindOfPass(pass);
        if (kind != PassKind::Down && kind != PassKind::Up)
            continue;
        Candidates& c = kind == PassKind::Down ? down : up;
        const size_t end = r + 1 < source.runs.size() ? source.runs[r + 1].start : source.size();
        for (size_t from = source.runs[r].start; from < end;) {
            const size_t block = from / DepthSource::kBlock;
            const size_t to = std::min(end, (block + 1) * DepthSource::kBlock);
            if (indexed) {
                // Only a depth shallower than `depth` and deeper than the shallower candidate, or
                // one at or below `depth` and shallower than the deeper one, changes them.
                const double shallowest = source.blocks[block].first, deepest = source.blocks[block].second;
                const bool couldAbove = shallowest < depth && (!c.above || deepest > c.aboveDepth);
                const bool couldBelow = deepest >= depth && (!c.below || shallowest < c.belowDepth);
                if (!couldAbove && !couldBelow) {
                    from = to;
                    continue;
                }
            }
            source.depths.forEachRun(from, to, [&](const float* d, size_t first, size_t count) {
                for (size_t k = 0; k < count; ++k) {
                    const double v = d[k];
                    if (v < depth) {
                        if (!c.above || v > c.aboveDepth) {
                            c.above = first + k;
                            c.aboveDepth = v;
                        }
                    } else if (!c.below || v < c.belowDepth) {
                        c.below = first + k;
                        c.belowDepth = v;
                    }
                }
            });
            from = to;
        }
    }
    return DepthReading{down.pick(depth, reach), up.pick(depth, reach)};
}
} // namespace

std::vector<DepthReading> readingsAt(const DepthProfile& profile, double depth, double reach) {
    std::vector<DepthReading> bySource;
    for (const DepthSource& source : profile.sources)
        bySource.push_back(nearestSamples(profile, source, depth, reach));
    std::vector<DepthReading> out;
    for (const DepthTrack& track : profile.tracks)
        out.push_back(bySource[track.sourceIndex]);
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
                (at ? QString::number(track.value(*at), 'f', track.column.decimals) : QStringLiteral("—"));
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
