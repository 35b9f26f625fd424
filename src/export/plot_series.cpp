/*
 * Reduces one recording segment to a stack of min/max/count levels, each with bins twice as wide
 * as the one below, so that a long window can be drawn without the file. loadSegmentPyramid reads
 * the segment once through PyramidBuilder, which also notes byte stretches of the file as chunks.
 * pyramidLevelFor then picks a level for a window and reducePyramid turns it into pixel columns;
 * for finer windows readSegmentWindow reads the chunks back and reduceSeries does the same from
 * the samples. Windows are half-open, [from, to), in milliseconds, and the searches in a series
 * rely on ascending times.
 */
#include "export/plot_series.h"

#include <QDateTime>
#include <QFileInfo>

#include "shell/civil_date.h"
#include "shell/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {
__extension__ using Wide = __int128; // time spans times pixel counts exceed 64 bits

// Samples per stretch of the file index: the readout reads one or two stretches back.
constexpr qint64 kChunkSamples = 4096;

// The extremes of nothing: the minimum starts at the largest value and the maximum at the
// smallest, so merging an empty bin into another leaves the other unchanged.
constexpr qint64 kEmptyMin = std::numeric_limits<qint64>::max();
constexpr qint64 kEmptyMax = std::numeric_limits<qint64>::min();

// The sum is taken in 64 bits and stops at the 32-bit maximum, so a crowded bin can never wrap
// round to zero and pass for an empty one.
void addCount(std::uint32_t& count, std::uint64_t n) {
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count + n, UINT32_MAX));
}

// The finest level as the samples come, in file order: bins one sample interval wide at first,
// twice as wide whenever the segment would need more than the cap, and bins added in front for
// a time earlier than any before (a record out of order in a damaged file). A stretch of the
// file index for every few thousand samples.
class PyramidBuilder : public SampleSink {
  public:
    // The pyramid's columns must be set before this runs, since the array strides come from them.
    // A cap of at least 2 lets extendFront end: it needs room for one old bin and one new one. A
    // bin width of at least 1 keeps the divisions by it defined.
    PyramidBuilder(SegmentPyramid& pyramid, const ModelLayout& layout, qint64 maxBins)
        : m_p(pyramid), m_maxBins(std::max<qint64>(maxBins, 2)),
          m_binMs(std::max<qint64>(layout.intervalMs, 1)), m_columns(pyramid.columns.size()) {
        for (const ValueColumn& c : pyramid.columns)
            m_slots.push_back(c.slot);
    }

    bool sample(qint64 time, const SlotValues& values) override {
        add(time, values);
        return true;
    }
    bool samples(qint64 time, qint64 intervalMs, const SlotValues* values, qint64 count) override {
        for (qint64 k = 0; k < count; ++k)
            add(time + k * intervalMs, values[k]);
        return true;
    }
    // Has to come before the samples of its record, because add() credits each sample to the last
    // chunk. Chunks are only closed here, so they hold whole records and may run past
    // kChunkSamples by part of the last one.
    void record(qint64 time, qint64 begin, qint64 end) override {
        // A stretch holds only record lines that were read: a line skipped between two records
        // (however long) is never read back.
        if (m_p.chunks.empty() || m_p.chunks.back().samples >= kChunkSamples ||
            m_p.chunks.back().end != begin)
            m_p.chunks.push_back(SampleChunk{begin, end, time, 0, kEmptyMin, kEmptyMax});
        else
            m_p.chunks.back().end = end;
    }

    // The levels above the finest, and the extent.
    void finish(qint64 intervalMs) {
        PyramidLevel level;
        level.binMs = m_binMs;
        const size_t n = static_cast<size_t>(m_bins);
        // After a coarsening the vectors are longer than m_bins; the surplus is empty and is cut
        // off here, so that the level's size is its number of bins.
        m_counts.resize(n);
        m_min.resize(n * m_columns);
        m_max.resize(n * m_columns);
        m_counts.shrink_to_fit();
        m_min.shrink_to_fit();
        m_max.shrink_to_fit();
        level.counts = std::move(m_counts);
        level.min = std::move(m_min);
        level.max = std::move(m_max);
        m_p.origin = m_origin;
        m_p.levels.push_back(std::move(level));
        // Each round halves the bins, rounding up, until one is left: 5 bins give further levels
        // of 3, 2 and 1. A segment without samples keeps a single level of no bins.
        while (m_p.levels.back().bins() > 1) {
            const PyramidLevel& fine = m_p.levels.back();
            PyramidLevel coarse;
            coarse.binMs = fine.binMs * 2;
            const size_t bins = (fine.counts.size() + 1) / 2;
            coarse.counts.assign(bins, 0);
            coarse.min.assign(bins * m_columns, kEmptyMin);
            coarse.max.assign(bins * m_columns, kEmptyMax);
            for (size_t i = 0; i < fine.counts.size(); ++i)
                merge(coarse, i / 2, fine, i);
            // This may move the levels in memory, so `fine` must not be used after it.
            m_p.levels.push_back(std::move(coarse));
        }
        // The extent comes from the sample times, not from the bin edges, which can reach further
        // because of spare bins. The end is exclusive: one interval after the latest sample, held
        // at the limit if a damaged time is huge.
        if (m_p.samples > 0) {
            m_p.start = m_minTime;
            m_p.end = saturatingAdd(m_maxTime, intervalMs);
        }
        // Keeps the extent at least 1 ms long, also for a segment without samples.
        m_p.end = std::max(m_p.end, m_p.start + 1);
    }

  private:
    void merge(PyramidLevel& into, size_t to, const PyramidLevel& from, size_t i) const {
        addCount(into.counts[to], from.counts[i]);
        for (size_t c = 0; c < m_columns; ++c) {
            into.min[to * m_columns + c] =
                std::min(into.min[to * m_columns + c], from.min[i * m_columns + c]);
            into.max[to * m_columns + c] =
                std::max(into.max[to * m_columns + c], from.max[i * m_columns + c]);
        }
    }

    [[gnu::always_inline]] inline void add(qint64 t, const SlotValues& values) {
        // Consecutive samples mostly share a bin, so the bin of the last sample is remembered and
        // findBin runs only when the time leaves it. Once findBin returns, m_bin is a valid index.
        if (!(t >= m_binStart && t - m_binStart < m_binMs))
            findBin(t);
        const size_t i = static_cast<size_t>(m_bin);
        addCount(m_counts[i], 1);
        qint64* lo = m_min.data() + i * m_columns;
        qint64* hi = m_max.data() + i * m_columns;
        for (size_t c = 0; c < m_columns; ++c) {
            const qint64 v = values[m_slots[c]];
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
        ++m_p.samples;
        m_minTime = std::min(m_minTime, t);
        m_maxTime = std::max(m_maxTime, t);
        // Samples that come before any record belong to no chunk and are counted in the bins only.
        if (!m_p.chunks.empty()) {
            SampleChunk& chunk = m_p.chunks.back();
            ++chunk.samples;
            chunk.minTime = std::min(chunk.minTime, t);
            chunk.maxTime = std::max(chunk.maxTime, t);
        }
    }

    // Makes the bin for `t` exist and remembers it. The first sample's time becomes the origin; an
    // earlier time moves the origin back first, so the index below is not negative.
    void findBin(qint64 t) {
        if (m_bins == 0) {
            m_origin = t;
            resize(1);
        } else if (t < m_origin) {
            extendFront(t);
        }
        qint64 i = (t - m_origin) / m_binMs;
        // With a cap of 4, bins of 100 ms and an origin of 0, a time of 1000 gives index 10, then
        // 5 at 200 ms, then 2 at 400 ms, which fits.
        while (i >= m_maxBins) {
            coarsen();
            i = (t - m_origin) / m_binMs;
        }
        // Doubling keeps the number of growths small; the loop above has brought i below the cap,
        // so the capped size still has room for it.
        if (i >= m_bins)
            resize(std::min(std::max(i + 1, m_bins * 2), m_maxBins));
        m_bin = i;
        m_binStart = m_origin + i * m_binMs;
    }

    // Bins beyond the used ones are empty, so growing only appends empty bins.
    void resize(qint64 capacity) {
        const size_t n = static_cast<size_t>(capacity);
        // The vectors can already be long enough after a coarsening. Their tail was reset to empty
        // then, so raising m_bins is all that is needed.
        if (n > m_counts.size()) {
            m_counts.resize(n, 0);
            m_min.resize(n * m_columns, kEmptyMin);
            m_max.resize(n * m_columns, kEmptyMax);
        }
        m_bins = std::max(m_bins, capacity);
    }

    // Twice as wide: bins 2i and 2i + 1 become bin i.
    void coarsen() {
        // Works in place from the front: bin i is written from 2i and 2i + 1, which no earlier
        // round has overwritten. An odd last bin is carried over alone.
        const qint64 bins = (m_bins + 1) / 2;
        for (qint64 i = 0; i < bins; ++i) {
            const size_t to = static_cast<size_t>(i);
            // Summed apart from the array, because for bin 0 the target is also the first source.
            std::uint32_t count = 0;
            for (qint64 j = 2 * i; j < std::min(2 * i + 2, m_bins); ++j) {
                const size_t from = static_cast<size_t>(j);
                addCount(count, m_counts[from]);
                for (size_t c = 0; c < m_columns; ++c) {
                    const qint64 lo = m_min[from * m_columns + c], hi = m_max[from * m_columns + c];
                    if (j == 2 * i) {
                        m_min[to * m_columns + c] = lo;
                        m_max[to * m_columns + c] = hi;
                    } else {
                        m_min[to * m_columns + c] = std::min(m_min[to * m_columns + c], lo);
                        m_max[to * m_columns + c] = std::max(m_max[to * m_columns + c], hi);
                    }
                }
            }
            m_counts[to] = count;
        }
        // The bins behind the new end still hold old data. They must be emptied, since resize()
        // takes them back into use without touching them.
        std::fill(m_counts.begin() + bins, m_counts.end(), 0);
        std::fill(m_min.begin() + bins * static_cast<qint64>(m_columns), m_min.end(), kEmptyMin);
        std::fill(m_max.begin() + bins * static_cast<qint64>(m_columns), m_max.end(), kEmptyMax);
        m_bins = bins;
        m_binMs *= 2;
        // The remembered index belongs to the old width. A start at the largest time makes the
        // next sample search again.
        m_bin = -1;
        m_binStart = std::numeric_limits<qint64>::max();
    }

    // Room in front for `t`: at least as many bins as there are, so that a file going back in
    // time record by record costs few moves.
    void extendFront(qint64 t) {
        qint64 add = 0;
        for (;;) {
            // Bins from `t` to the origin, rounded up: an origin of 1000, a time of 750 and bins
            // of 100 ms need 3, which moves the origin to 700 if no more are added.
            const qint64 needed = (m_origin - t + m_binMs - 1) / m_binMs;
            add = std::max(needed, m_bins);
            if (m_bins + add <= m_maxBins)
                break;
            // Doubling does not fit but the needed bins do, so all the room left is used: with a
            // cap of 8, 6 bins and 1 needed, 2 are added. Failing that, the bins are made wider
            // and the need is worked out again.
            if (needed + m_bins <= m_maxBins) {
                add = m_maxBins - m_bins;
                break;
            }
            coarsen();
        }
        const size_t shift = static_cast<size_t>(add);
        m_counts.insert(m_counts.begin(), shift, 0);
        m_min.insert(m_min.begin(), shift * m_columns, kEmptyMin);
        m_max.insert(m_max.begin(), shift * m_columns, kEmptyMax);
        m_bins += add;
        // Moves back by whole bins, so the samples already counted stay in bins with the same
        // edges.
        m_origin -= add * m_binMs;
        m_bin = -1;
        m_binStart = std::numeric_limits<qint64>::max();
    }

    SegmentPyramid& m_p;
    const qint64 m_maxBins;
    qint64 m_binMs;
    const size_t m_columns;
    // The place of each column in a sample's values, in the order of the pyramid's columns.
    std::vector<int> m_slots;
    qint64 m_origin = 0;
    qint64 m_bins = 0; // bins in use; the vectors may hold more, empty
    std::vector<std::uint32_t> m_counts;
    // One row per bin: the entry of column c in bin i is at i * m_columns + c. The values are the
    // raw integers, before the division by the column's decimals.
    std::vector<qint64> m_min, m_max;
    qint64 m_bin = -1;
    qint64 m_binStart = std::numeric_limits<qint64>::max();
    qint64 m_minTime = std::numeric_limits<qint64>::max();
    qint64 m_maxTime = std::numeric_limits<qint64>::min();
};

// The samples of a window as they are read back, checked against what the pyramid holds.
class WindowCollector : public SampleSink {
  public:
    // Keeps references to the pyramid and the series, which must outlive it. Each divisor turns a
    // raw integer into its decimal value: 1234 with 2 decimals becomes 12.34.
    WindowCollector(const SegmentPyramid& pyramid, SegmentSeries& series, qint64 from, qint64 to)
        : m_pyramid(pyramid), m_series(series), m_from(from), m_to(to) {
        for (const ValueColumn& c : pyramid.columns)
            m_divisors.push_back(std::pow(10.0, c.decimals));
    }

    // The stretches [first, last] of the file index are read next.
    void expect(size_t first, size_t last) {
        m_next = first;
        m_last = last;
    }
    bool sample(qint64 time, const SlotValues& values) override {
        // Counted before the window is applied, because matches() compares with the sample counts
        // of whole chunks, which usually reach beyond the window.
        ++m_read;
        if (time < m_from || time >= m_to)
            return true;
        if (!m_series.times.empty() && time < m_series.times.back())
            m_sorted = false;
        m_series.times.push_back(time);
        for (size_t c = 0; c < m_series.columns.size(); ++c)
            m_series.values[c].push_back(static_cast<double>(values[m_series.columns[c].slot]) /
                                         m_divisors[c]);
        return true;
    }
    void record(qint64 time, qint64 begin, qint64 end) override {
        (void)end;
        // Only a record that begins where the next expected chunk begins is checked; those inside
        // a chunk pass by. If a chunk's start is not met, m_next stays behind and matches() fails.
        if (m_next <= m_last && begin == m_pyramid.chunks[m_next].begin) {
            if (time != m_pyramid.chunks[m_next].firstTime)
                m_changed = true;
            ++m_next;
        }
    }
    // Every stretch began where it did, and as many samples came as were read the first time.
    bool matches(qint64 expected) const { return !m_changed && m_next == m_last + 1 && m_read == expected; }
    bool sorted() const { return m_sorted; }
    void startRun() { m_read = 0; }

  private:
    const SegmentPyramid& m_pyramid;
    SegmentSeries& m_series;
    const qint64 m_from, m_to;
    std::vector<double> m_divisors;
    size_t m_next = 0, m_last = 0;
    qint64 m_read = 0;
    // Never reset: one chunk with another first time spoils the rest of the read as well.
    bool m_changed = false;
    bool m_sorted = true;
};

// Records out of order (a damaged file) would break the binary searches: sort by time,
// keeping the file order of equal times.
void sortByTime(SegmentSeries& s) {
    if (std::is_sorted(s.times.begin(), s.times.end()))
        return;
    // Sorts indices rather than values, so that the times and every column can be put in the same
    // order. Times 30, 10, 20 give the order 1, 2, 0.
    std::vector<size_t> order(s.times.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s.times[a] < s.times[b]; });
    auto permute = [&](auto& v) {
        // Reads from a copy, since writing in place would overwrite entries still to be moved.
        auto copy = v;
        for (size_t i = 0; i < order.size(); ++i)
            v[i] = copy[order[i]];
    };
    permute(s.times);
    for (auto& column : s.values)
        permute(column);
}
} // namespace

// The sample layout comes from the model in the file's name, so a renamed file may be refused. On
// each failure the pyramid stays unset and `ok` false; it is handed over only when complete.
PyramidLoad loadSegmentPyramid(const QString& path, qint64 segment, RecordClock clock, qint64 maxBins) {
    PyramidLoad load;
    const QString name = QFileInfo(path).fileName();
    const ModelFromName model = modelFromFileName(name);
    const ModelLayout* layout = model.named ? findModelLayout(model.model) : nullptr;
    if (!layout) {
        load.error = QStringLiteral("%1: no model with a sample layout").arg(name);
        return load;
    }
    auto pyramid = std::make_shared<SegmentPyramid>();
    SegmentPyramid& p = *pyramid;
    p.path = path;
    p.model = layout->model;
    p.columns = valueColumns(layout->model);
    // Computer time needs a clock mapping. Without one the load stops before reading samples
    // instead of falling back to the instrument's time, and noClockLog tells this failure from the
    // others.
    if (clock == RecordClock::Computer) {
        p.clock = clockMappingFor(path, &load.error);
        load.noClockLog = !p.clock;
        if (!p.clock)
            return load;
    }
    PyramidBuilder builder(p, *layout, maxBins);
    SampleSelection selection;
    selection.segment = segment;
    selection.clock = p.clock ? &*p.clock : nullptr;
    const SampleReadResult read = readSamples(path, *layout, selection, builder);
    p.counts = read.counts;
    if (!read.ok) {
        load.error = QStringLiteral("%1: %2").arg(name, read.error);
        return load;
    }
    if (read.counts.segments < segment) {
        load.error = QStringLiteral("%1: there is no segment %2").arg(name).arg(segment);
        return load;
    }
    builder.finish(layout->intervalMs);
    p.chunks.shrink_to_fit();
    load.pyramid = std::move(pyramid);
    load.ok = true;
    return load;
}

// The coarsest level with at least two bins per pixel, or -1 when even the finest is too coarse.
// At 10000 ms per pixel and levels of 1000, 2000, 4000 and 8000 ms, it is the third (index 2), as
// 2 * 8000 exceeds 10000.
int pyramidLevelFor(const SegmentPyramid& pyramid, qint64 from, qint64 to, int pixels) {
    if (pixels <= 0 || to <= from || pyramid.levels.empty())
        return -1;
    const double pixelMs = static_cast<double>(to - from) / pixels;
    int level = -1;
    for (size_t k = 0; k < pyramid.levels.size(); ++k) {
        if (static_cast<double>(pyramid.levels[k].binMs) * 2 > pixelMs)
            break;
        level = static_cast<int>(k);
    }
    return level;
}

namespace {
// The bins of `level` that meet [from, to): [first, last).
std::pair<qint64, qint64> binsMeeting(const SegmentPyramid& p, const PyramidLevel& level, qint64 from,
                                      qint64 to) {
    if (to <= from)
        return {0, 0};
    // Rounds down also for times before the origin, where plain division would round towards zero
    // and let a window ending just before the origin meet bin 0.
    const qint64 first = std::max<qint64>(0, floorDiv(from - p.origin, level.binMs));
    // The last millisecond inside the window decides: with an origin of 0 and bins of 100 ms,
    // [150, 300) meets bins 1 and 2, giving {1, 3}.
    const qint64 last = std::min(level.bins(), floorDiv(to - 1 - p.origin, level.binMs) + 1);
    // A window past the last bin would have its end before its start; this makes it an empty
    // range.
    return {first, std::max(first, last)};
}
} // namespace

// Whole bins are added up, so samples of the edge bins that lie outside the window count too. An
// invalid level, such as -1 from pyramidLevelFor, gives 0.
qint64 samplesNear(const SegmentPyramid& pyramid, int level, qint64 from, qint64 to) {
    if (level < 0 || level >= static_cast<int>(pyramid.levels.size()))
        return 0;
    const PyramidLevel& l = pyramid.levels[static_cast<size_t>(level)];
    const auto [first, last] = binsMeeting(pyramid, l, from, to);
    qint64 n = 0;
    for (qint64 i = first; i < last; ++i)
        n += l.counts[static_cast<size_t>(i)];
    return n;
}

// Picks the chunks whose time range meets the window, checks their total against `limit` before
// reading anything, then reads them and keeps the samples inside. On a failure part way the series
// may already hold samples from earlier runs, so `ok` must be checked first.
SeriesRead readSegmentWindow(const SegmentPyramid& pyramid, qint64 from, qint64 to, qint64 limit) {
    SeriesRead read;
    SegmentSeries& s = read.series;
    s.model = pyramid.model;
    s.columns = pyramid.columns;
    s.values.resize(s.columns.size());
    s.start = from;
    s.end = std::max(to, from + 1);
    const ModelLayout* layout = findModelLayout(pyramid.model);
    if (!layout) {
        read.error = QStringLiteral("model %1 has no sample layout").arg(pyramid.model);
        return read;
    }
    if (to <= from) {
        read.ok = true;
        return read;
    }
    // The stretches that hold a sample of the window, in runs of neighbours read in one go.
    std::vector<std::pair<size_t, size_t>> runs;
    qint64 total = 0;
    for (size_t i = 0; i < pyramid.chunks.size(); ++i) {
        const SampleChunk& c = pyramid.chunks[i];
        if (c.samples == 0 || c.minTime >= to || c.maxTime < from)
            continue;
        total += c.samples;
        // Neighbours in the index are joined only if their bytes also touch; otherwise the skipped
        // lines between them would be read.
        if (!runs.empty() && runs.back().second + 1 == i && pyramid.chunks[runs.back().second].end == c.begin)
            runs.back().second = i;
        else
            runs.emplace_back(i, i);
    }
    // The limit applies to the samples of whole chunks, which is what the read costs, not to the
    // fewer that fall in the window.
    if (total > limit) {
        read.error = QStringLiteral("%1 samples to read back, more than %2").arg(total).arg(limit);
        return read;
    }
    s.times.reserve(static_cast<size_t>(total));
    for (auto& column : s.values)
        column.reserve(static_cast<size_t>(total));
    WindowCollector collector(pyramid, s, from, to);
    for (const auto& [first, last] : runs) {
        qint64 expected = 0;
        for (size_t i = first; i <= last; ++i)
            expected += pyramid.chunks[i].samples;
        collector.expect(first, last);
        collector.startRun();
        SampleSelection selection;
        // The same mapping as in the first read, so that the times can be compared with those kept
        // in the chunks.
        selection.clock = pyramid.clock ? &*pyramid.clock : nullptr;
        const SampleReadResult r = readSampleLines(pyramid.path, *layout, pyramid.chunks[first].begin,
                                                   pyramid.chunks[last].end, selection, collector);
        if (!r.ok) {
            read.error = r.error;
            return read;
        }
        // The byte positions are only good for the file as it was indexed. A different count or
        // chunk start means that samples could come from the wrong places.
        if (!collector.matches(expected)) {
            read.error = QStringLiteral("the file has changed since the plot was opened");
            return read;
        }
    }
    if (!collector.sorted())
        sortByTime(s);
    read.ok = true;
    return read;
}

SeriesRead readSamplesAround(const SegmentPyramid& pyramid, qint64 time) {
    SeriesRead read;
    if (pyramid.levels.empty() || pyramid.samples == 0) {
        read.series.columns = pyramid.columns;
        read.series.values.resize(pyramid.columns.size());
        read.ok = true;
        return read;
    }
    const PyramidLevel& l = pyramid.levels.front();
    // A time outside the bins is treated as in the first or last one, so the search for neighbours
    // starts from a valid index.
    const qint64 bin = std::clamp<qint64>(floorDiv(time - pyramid.origin, l.binMs), 0, l.bins() - 1);
    // The latest sample at or before `time` is in its bin or the last one before it that has
    // any; the earliest at or after, in its bin or the first one after it that has any.
    qint64 first = bin, last = bin;
    // Needed even if the bin itself has samples, as they may all be later than `time`. With bins
    // of 100 ms, an origin of 0, a time of 450 and samples nearest in bins 2 and 7, the window
    // read is [200, 800).
    for (qint64 i = bin - 1; i >= 0; --i) {
        if (l.counts[static_cast<size_t>(i)] > 0) {
            first = i;
            break;
        }
    }
    for (qint64 i = bin + 1; i < l.bins(); ++i) {
        if (l.counts[static_cast<size_t>(i)] > 0) {
            last = i;
            break;
        }
    }
    // A bin holds a few hundred samples at most, unless a damaged file piles them up.
    constexpr qint64 kLimit = qint64{1} << 22;
    return readSegmentWindow(pyramid, pyramid.origin + first * l.binMs, pyramid.origin + (last + 1) * l.binMs,
                             kLimit);
}

// Each column ends where the next begins, with no gap or overlap: 10 ms over 3 pixels start at 0,
// 3 and 6, and p = 3 gives 10, the window's end.
qint64 columnStart(qint64 from, qint64 to, int pixels, int p) {
    return from + static_cast<qint64>(static_cast<Wide>(to - from) * p / pixels);
}

// The lowest and highest value per pixel column, in one walk over the ascending times. A column
// without samples keeps filled at 0, and its zeros in min and max are not readings.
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

// Like reduceSeries but from the bins, whose extremes are merged as integers and divided at the
// end. Edge bins count whole, so values just outside the window can show in it.
ReducedSeries reducePyramid(const SegmentPyramid& pyramid, int level, qint64 from, qint64 to, int pixels) {
    ReducedSeries r;
    r.from = from;
    r.to = to;
    r.pixels = std::max(pixels, 0);
    const size_t columns = pyramid.columns.size();
    const size_t n = static_cast<size_t>(r.pixels);
    r.filled.assign(n, 0);
    r.min.assign(columns, std::vector<double>(n, 0));
    r.max.assign(columns, std::vector<double>(n, 0));
    if (r.pixels == 0 || to <= from || level < 0 || level >= static_cast<int>(pyramid.levels.size()))
        return r;
    const PyramidLevel& l = pyramid.levels[static_cast<size_t>(level)];
    std::vector<qint64> lo(n * columns, kEmptyMin), hi(n * columns, kEmptyMax);
    const auto [first, last] = binsMeeting(pyramid, l, from, to);
    for (qint64 i = first; i < last; ++i) {
        const size_t b = static_cast<size_t>(i);
        if (l.counts[b] == 0)
            continue;
        const qint64 start = pyramid.origin + i * l.binMs;
        // A bin goes entirely to the column its start falls in: in [1000, 2000) over 100 pixels, a
        // start of 1034 gives column 3. One that began before the window goes to column 0.
        const size_t p = start <= from ? 0
                                       : std::min(n - 1, static_cast<size_t>(static_cast<Wide>(start - from) *
                                                                             r.pixels / (to - from)));
        r.filled[p] = 1;
        for (size_t c = 0; c < columns; ++c) {
            lo[p * columns + c] = std::min(lo[p * columns + c], l.min[b * columns + c]);
            hi[p * columns + c] = std::max(hi[p * columns + c], l.max[b * columns + c]);
        }
    }
    for (size_t c = 0; c < columns; ++c) {
        // The division the samples' values take, so that an extreme is the sample's own value.
        const double divisor = std::pow(10.0, pyramid.columns[c].decimals);
        for (size_t p = 0; p < n; ++p) {
            if (!r.filled[p])
                continue;
            r.min[c][p] = static_cast<double>(lo[p * columns + c]) / divisor;
            r.max[c][p] = static_cast<double>(hi[p * columns + c]) / divisor;
        }
    }
    return r;
}

// The index of the sample closest in time, or -1 for an empty series. For times 100 and 200, 160
// gives 1 and 150 gives 0.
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

// An index out of range, such as the -1 nearestSample returns for an empty series, gives an empty
// text.
QString readoutText(const SegmentSeries& series, qint64 index, const QTimeZone& zone) {
    if (index < 0 || index >= static_cast<qint64>(series.times.size()))
        return QString();
    const size_t i = static_cast<size_t>(index);
    QString text =
        QDateTime::fromMSecsSinceEpoch(series.times[i], zone).toString(QStringLiteral("HH:mm:ss.zzz"));
    for (size_t c = 0; c < series.columns.size(); ++c) {
        text += QStringLiteral("  ") + columnLabel(series.columns[c]) + QLatin1Char(' ') +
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
    // The widest step is the fallback when even it is closer than the spacing asked for. Otherwise
    // the smallest that fits is taken: an hour over 600 pixels with 80 wanted needs 480000 ms, so
    // ticks come every 600000 ms, 100 pixels apart.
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
    // Division rounds towards zero, so a positive time lands at or before the start and may need
    // one step more: 1250 with a step of 500 gives 1000, then 1500. A negative one is already
    // rounded up.
    qint64 first = localFrom / step * step;
    if (first < localFrom)
        first += step;
    const QString pattern = step < 1000       ? QStringLiteral("HH:mm:ss.zzz")
                            : step < 86400000 ? QStringLiteral("HH:mm:ss")
                                              : QStringLiteral("MM-dd");
    // Steps in local time and converts back for each tick; a tick exactly at `to` is left out.
    for (qint64 local = first; local - offset < to; local += step) {
        const qint64 t = local - offset;
        ticks.push_back(TimeTick{t, QDateTime::fromMSecsSinceEpoch(t, zone).toString(pattern)});
    }
    return ticks;
}
