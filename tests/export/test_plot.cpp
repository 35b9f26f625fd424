// The plot of a segment: the per-pixel reduction, the visible span, the readout and the
// state the view binds to.
#include "export/page/segment_plot.h"
#include "shell/define.h"
#include "shell/models.h"
#include "store/clock_log.h"
#include "store/data_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <random>

namespace {
SegmentSeries randomSeries(size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    SegmentSeries s;
    s.columns = valueColumns(7);
    s.values.resize(3);
    qint64 t = 1741564800000LL;
    for (size_t i = 0; i < n; ++i) {
        t += 1 + static_cast<qint64>(rng() % 900); // uneven steps, several samples per column
        s.times.push_back(t);
        for (auto& column : s.values)
            column.push_back(static_cast<double>(static_cast<int>(rng() % 20001) - 10000) / 100);
    }
    s.start = s.times.front();
    s.end = s.times.back() + 1;
    return s;
}

struct SpanCase {
    const char* label;
    double fromFraction, toFraction; // of the series' extent; beyond 0..1 reaches outside
    int pixels;
};
void PrintTo(const SpanCase& c, std::ostream* os) {
    *os << c.label;
}
class Reduction : public testing::TestWithParam<SpanCase> {};

// Every pixel column holds exactly the minimum and maximum of the raw samples in its span.
TEST_P(Reduction, ColumnsHoldTheRawExtremes) {
    const SpanCase& c = GetParam();
    const SegmentSeries s = randomSeries(5000, 7);
    const double extent = static_cast<double>(s.end - s.start);
    const qint64 from = s.start + static_cast<qint64>(extent * c.fromFraction);
    const qint64 to = s.start + static_cast<qint64>(extent * c.toFraction);
    const ReducedSeries r = reduceSeries(s, from, to, c.pixels);
    ASSERT_EQ(r.filled.size(), static_cast<size_t>(c.pixels));
    size_t seen = 0;
    for (int p = 0; p < c.pixels; ++p) {
        const qint64 lo = columnStart(from, to, c.pixels, p), hi = columnStart(from, to, c.pixels, p + 1);
        for (size_t col = 0; col < 3; ++col) {
            double mn = std::numeric_limits<double>::infinity(), mx = -mn;
            size_t count = 0;
            for (size_t i = 0; i < s.times.size(); ++i) {
                if (s.times[i] >= lo && s.times[i] < hi) {
                    mn = std::min(mn, s.values[col][i]);
                    mx = std::max(mx, s.values[col][i]);
                    ++count;
                }
            }
            ASSERT_EQ(r.filled[static_cast<size_t>(p)] != 0, count > 0) << "pixel " << p;
            if (count == 0)
                continue;
            EXPECT_EQ(r.min[col][static_cast<size_t>(p)], mn) << "pixel " << p << " column " << col;
            EXPECT_EQ(r.max[col][static_cast<size_t>(p)], mx) << "pixel " << p << " column " << col;
            if (col == 0)
                seen += count;
        }
    }
    // The columns together cover exactly the samples of [from, to).
    size_t inSpan = 0;
    for (qint64 t : s.times)
        inSpan += t >= from && t < to ? 1 : 0;
    EXPECT_EQ(seen, inSpan);
}
INSTANTIATE_TEST_SUITE_P(
    Spans, Reduction,
    testing::Values(SpanCase{"whole_segment", 0, 1, 640}, SpanCase{"one_column", 0, 1, 1},
                    SpanCase{"odd_width", 0.1, 0.9, 7}, SpanCase{"zoomed_in_sparse_columns", 0.5, 0.502, 300},
                    SpanCase{"reaching_outside", -0.5, 0.3, 200}, SpanCase{"entirely_after", 1.5, 2, 50}),
    [](const testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.label); });

// ---- the pyramid and the samples read back ----

struct Sample {
    qint64 time;
    double gamma;
    bool operator==(const Sample&) const = default;
};
void PrintTo(const Sample& s, std::ostream* os) {
    *os << s.time << ":" << s.gamma;
}

// A model 3 file (gamma, 100 ms a sample) of three segments. The second is uneven: records of
// 1 to 40 samples, pauses up to 2.5 s, records that overlap the one before or go back minutes
// (a clock set back: still the same segment), and among them a malformed line, an
// undecodable payload and an empty line.
class PyramidFile : public testing::Test {
  protected:
    static constexpr qint64 kSegment2 = 1741597200000LL;

    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("31-3.txt"));
        std::mt19937 rng(11);
        QByteArray file = record(kSegment2 - 3600000, {1, 2, 3});
        qint64 t = kSegment2;
        for (int r = 0; r < 900; ++r) {
            std::vector<int> values(1 + rng() % 40);
            for (int& v : values)
                v = static_cast<int>(rng() % 65536);
            file += record(t, values);
            const qint64 duration = static_cast<qint64>(values.size()) * 100;
            switch (r % 97) {
            case 13:
                file += "not a record\n";
                break;
            case 41:
                file += QByteArray::number(t + duration) + " !!!!\n";
                break;
            case 60:
                file += "\n";
                break;
            }
            if (r % 150 == 149)
                t -= r == 149 ? 1200000 : 300000; // back twenty minutes (before the first), then five
            else
                t += duration + static_cast<qint64>(rng() % 2600) - 1000;
        }
        file += record(t + 3600000, {9, 9});
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }

    static QByteArray record(qint64 time, const std::vector<int>& values) {
        QByteArray payload;
        for (const int v : values) {
            payload += char(v & 0xFF);
            payload += char(v >> 8);
        }
        return QByteArray::number(time) + ' ' + payload.toBase64() + '\n';
    }

    // Every sample of segment 2 as the export reads it, in file order.
    std::vector<Sample> samples() const {
        struct Collect : SampleSink {
            std::vector<Sample> all;
            bool sample(qint64 time, const SlotValues& v) override {
                all.push_back({time, static_cast<double>(v[SlotGamma])});
                return true;
            }
        } collect;
        SampleSelection selection;
        selection.segment = 2;
        EXPECT_TRUE(readSamples(m_path, *findModelLayout(3), selection, collect).ok);
        return collect.all;
    }
    static std::vector<Sample> sortedByTime(std::vector<Sample> v) {
        std::stable_sort(v.begin(), v.end(),
                         [](const Sample& a, const Sample& b) { return a.time < b.time; });
        return v;
    }
    static std::vector<Sample> of(const SegmentSeries& s) {
        std::vector<Sample> v;
        for (size_t i = 0; i < s.times.size(); ++i)
            v.push_back({s.times[i], s.values[0][i]});
        return v;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

// Every bin of every level holds exactly the count and extremes of the samples in its time, with
// bins that had to double (a small cap) and grow in front (the records that go back).
TEST_F(PyramidFile, EveryBinHoldsItsSamples) {
    const std::vector<Sample> all = samples();
    ASSERT_GT(all.size(), 10000u);
    for (const qint64 cap : {qint64{64}, qint64{1} << 18}) {
        const PyramidLoad load = loadSegmentPyramid(m_path, 2, RecordClock::Instrument, cap);
        ASSERT_TRUE(load.ok) << load.error.toStdString();
        const SegmentPyramid& p = *load.pyramid;
        EXPECT_EQ(p.samples, static_cast<qint64>(all.size()));
        const auto [lo, hi] =
            std::minmax_element(all.begin(), all.end(), [](auto& a, auto& b) { return a.time < b.time; });
        EXPECT_EQ(p.start, lo->time);
        EXPECT_EQ(p.end, hi->time + 100);
        EXPECT_LT(p.start, kSegment2); // the bins grew in front of the first record
        EXPECT_LE(p.levels.front().bins(), cap);
        EXPECT_EQ(p.levels.back().bins(), 1);
        for (const PyramidLevel& level : p.levels) {
            std::vector<std::uint32_t> counts(level.counts.size(), 0);
            std::vector<qint64> mins(level.counts.size(), std::numeric_limits<qint64>::max());
            std::vector<qint64> maxs(level.counts.size(), std::numeric_limits<qint64>::min());
            for (const Sample& s : all) {
                const qint64 bin = (s.time - p.origin) / level.binMs;
                ASSERT_GE(s.time, p.origin);
                ASSERT_LT(bin, level.bins());
                ++counts[static_cast<size_t>(bin)];
                mins[static_cast<size_t>(bin)] = std::min(mins[static_cast<size_t>(bin)], qint64(s.gamma));
                maxs[static_cast<size_t>(bin)] = std::max(maxs[static_cast<size_t>(bin)], qint64(s.gamma));
            }
            EXPECT_EQ(level.counts, counts) << "bins of " << level.binMs << " ms, cap " << cap;
            for (size_t b = 0; b < counts.size(); ++b) {
                if (counts[b] == 0)
                    continue;
                ASSERT_EQ(level.min[b], mins[b]) << "bin " << b << " of " << level.binMs << " ms";
                ASSERT_EQ(level.max[b], maxs[b]) << "bin " << b << " of " << level.binMs << " ms";
            }
        }
    }
}

// Columns of whole bins give exactly what the samples themselves give; the level chosen for a
// view keeps a column at least two bins wide, and a view too narrow for any needs the samples.
TEST_F(PyramidFile, ReductionFromBinsMatchesTheSamples) {
    const PyramidLoad load = loadSegmentPyramid(m_path, 2, RecordClock::Instrument, 512);
    ASSERT_TRUE(load.ok);
    const SegmentPyramid& p = *load.pyramid;
    const SeriesRead whole = readSegmentWindow(p, p.start, p.end, 1 << 20);
    ASSERT_TRUE(whole.ok) << whole.error.toStdString();
    for (const int level : {0, 2, 5}) {
        const qint64 w = p.levels[static_cast<size_t>(level)].binMs;
        const int pixels = 37;
        const qint64 from = p.origin + 3 * w, to = from + pixels * 2 * w;
        const ReducedSeries bins = reducePyramid(p, level, from, to, pixels);
        const ReducedSeries exact = reduceSeries(whole.series, from, to, pixels);
        EXPECT_EQ(bins.filled, exact.filled) << "level " << level;
        EXPECT_EQ(bins.min, exact.min) << "level " << level;
        EXPECT_EQ(bins.max, exact.max) << "level " << level;
    }
    const qint64 w0 = p.levels.front().binMs;
    EXPECT_EQ(pyramidLevelFor(p, p.start, p.start + 100 * w0, 100), -1);
    EXPECT_EQ(pyramidLevelFor(p, p.start, p.start + 200 * w0, 100), 0);
    EXPECT_EQ(pyramidLevelFor(p, p.start, p.start + 800 * w0, 100), 2);
}

// The samples read back are those of the window, in time order (file order among equal times),
// and the one nearest to any time is the one the whole series gives.
TEST_F(PyramidFile, ReadBackGivesTheWindowAndTheNearestSample) {
    const std::vector<Sample> all = sortedByTime(samples());
    const PyramidLoad load = loadSegmentPyramid(m_path, 2, RecordClock::Instrument, 256);
    ASSERT_TRUE(load.ok);
    const SegmentPyramid& p = *load.pyramid;
    std::mt19937 rng(5);
    for (int k = 0; k < 20; ++k) {
        const qint64 from =
            p.start - 1000 + static_cast<qint64>(rng() % static_cast<std::uint32_t>(p.end - p.start));
        const qint64 to = from + static_cast<qint64>(rng() % 400000);
        const SeriesRead window = readSegmentWindow(p, from, to, 1 << 20);
        ASSERT_TRUE(window.ok) << window.error.toStdString();
        std::vector<Sample> expected;
        for (const Sample& s : all)
            if (s.time >= from && s.time < to)
                expected.push_back(s);
        ASSERT_EQ(of(window.series), expected) << "window " << from << " to " << to;
    }
    EXPECT_FALSE(readSegmentWindow(p, p.start, p.end, 1000).ok); // more than the limit

    SegmentSeries series;
    series.columns = valueColumns(3);
    series.values.resize(1);
    for (const Sample& s : all) {
        series.times.push_back(s.time);
        series.values[0].push_back(s.gamma);
    }
    for (int k = 0; k < 300; ++k) {
        const qint64 time =
            p.start - 5000 + static_cast<qint64>(rng() % static_cast<std::uint32_t>(p.end - p.start + 10000));
        const SeriesRead around = readSamplesAround(p, time);
        ASSERT_TRUE(around.ok);
        const qint64 i = nearestSample(around.series, time);
        const qint64 j = nearestSample(series, time);
        ASSERT_GE(i, 0);
        EXPECT_EQ(around.series.times[static_cast<size_t>(i)], series.times[static_cast<size_t>(j)]) << time;
        EXPECT_EQ(around.series.values[0][static_cast<size_t>(i)], series.values[0][static_cast<size_t>(j)])
            << time;
    }
}

// A file rewritten after the plot opened (a trim, here its first line gone) is not read as if
// it were the one the pyramid was built from.
TEST_F(PyramidFile, ARewrittenFileIsNotReadBack) {
    const PyramidLoad load = loadSegmentPyramid(m_path, 2);
    ASSERT_TRUE(load.ok);
    const SegmentPyramid& p = *load.pyramid;
    ASSERT_TRUE(readSamplesAround(p, p.start + 60000).ok);
    QFile f(m_path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.mid(bytes.indexOf('\n') + 1));
    f.close();
    for (const qint64 t : {p.start, p.start + 60000, p.end - 1}) {
        const SeriesRead around = readSamplesAround(p, t);
        EXPECT_FALSE(around.ok) << t;
    }
    EXPECT_FALSE(readSegmentWindow(p, p.start, p.end, 1 << 20).ok);
}

TEST(PlotWindow, ZoomKeepsTheAnchorAndStaysInside) {
    PlotWindow w;
    w.reset(0, 100000, 1000);
    w.zoom(0.5, 0.25); // the time at a quarter of the width stays there
    EXPECT_EQ(w.from(), 12500);
    EXPECT_EQ(w.to(), 62500);
    w.zoom(0.001, 0.5); // never narrower than the minimum
    EXPECT_EQ(w.to() - w.from(), 1000);
    w.zoom(1000, 0.5); // never wider than the segment
    EXPECT_EQ(w.from(), 0);
    EXPECT_EQ(w.to(), 100000);
    w.zoom(0.1, 1);
    EXPECT_EQ(w.to(), 100000);
    w.pan(-100); // clamped at the start, width kept
    EXPECT_EQ(w.from(), 0);
    EXPECT_EQ(w.to(), 10000);
    w.pan(0.5);
    EXPECT_EQ(w.from(), 5000);
    EXPECT_EQ(w.timeAt(0.5), 10000);
}

TEST(PlotSeries, NearestSampleReadoutAndTicks) {
    SegmentSeries s;
    s.columns = valueColumns(5);
    s.times = {1000, 2000, 4000};
    s.values = {{12.345, 0.5, 3}, {40, 41, 42}};
    EXPECT_EQ(nearestSample(s, 0), 0);
    EXPECT_EQ(nearestSample(s, 1500), 0); // a tie goes to the earlier sample
    EXPECT_EQ(nearestSample(s, 1501), 1);
    EXPECT_EQ(nearestSample(s, 9000), 2);
    EXPECT_EQ(nearestSample(SegmentSeries{}, 0), -1);
    const QTimeZone shanghai(QByteArrayLiteral("Asia/Shanghai"));
    EXPECT_EQ(readoutText(s, 0, shanghai), QStringLiteral("08:00:01.000  深度 12.345  速度 40"));
    EXPECT_EQ(readoutText(s, 1, QTimeZone::utc()), QStringLiteral("00:00:02.000  深度 0.500  速度 41"));

    // 12 hours over 480 pixels, a tick every 90 pixels or more: every 3 hours, on the hour.
    const qint64 nine = 1741597200000LL; // 09:00 UTC
    std::vector<TimeTick> ticks =
        timeTicks(nine - 60000, nine + 12 * 3600000 + 60000, 480, 90, QTimeZone::utc());
    std::vector<std::string> labels;
    for (const TimeTick& t : ticks)
        labels.push_back(t.label.toStdString());
    EXPECT_EQ(labels, (std::vector<std::string>{"09:00:00", "12:00:00", "15:00:00", "18:00:00", "21:00:00"}));
    // In a zone half an hour off UTC the ticks still fall on the local hour.
    ticks = timeTicks(nine, nine + 4 * 3600000, 400, 90, QTimeZone(QByteArrayLiteral("Asia/Kolkata")));
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().label, QStringLiteral("15:00:00"));
    ticks = timeTicks(nine, nine + 2000, 400, 90, QTimeZone::utc());
    EXPECT_EQ(ticks.at(1).label, QStringLiteral("09:00:00.500"));
    ticks = timeTicks(nine, nine + 30 * 86400000LL, 400, 90, QTimeZone::utc());
    EXPECT_EQ(ticks.at(0).label, QStringLiteral("03-13")); // weeks counted from the epoch
    EXPECT_EQ(ticks.size(), 4u);                           // 03-13, 03-20, 03-27, 04-03
}

// The state the view binds to, over a real data file in a documents folder of its own.
class PlotState : public testing::Test {
  protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(m_docs.isValid());
        QDir().mkpath(dataFolderPath(m_docs.path()));
        // Segment 1: one record; segment 2: three records of model 5 (40 samples each)
        // whose depths rise 0, 1, 2, ... and whose speeds fall 200, 199, ...
        QByteArray file = "1741597000000 AQAQAAEs\n";
        for (int r = 0; r < 3; ++r) {
            QByteArray payload;
            for (int k = 0; k < 40; ++k) {
                const int i = r * 40 + k;
                payload += char(0);
                payload += char(0);
                payload += char(i >> 8);
                payload += char(i & 0xFF);
                payload += char(0);
                payload += char(200 - i);
            }
            file += QByteArray::number(1741597200000LL + r * 40000) + ' ' + payload.toBase64() + '\n';
        }
        QFile f(dataFolderPath(m_docs.path()) + QStringLiteral("/77-5.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }

    // Opens and waits until the load has been applied.
    void openAndWait(SegmentPlotState& plot, const QString& name, int segment) {
        QSignalSpy loaded(&plot, &SegmentPlotState::loadedChanged);
        ASSERT_TRUE(plot.open(name, segment));
        EXPECT_TRUE(plot.loading());
        EXPECT_EQ(plot.message(), QStringLiteral("正在读取…"));
        ASSERT_TRUE(loaded.wait(10000) || !plot.loading());
        ASSERT_FALSE(plot.loading());
    }

    QTemporaryDir m_docs;
};

TEST_F(PlotState, LoadsTheSegmentOffThreadAndLabelsIt) {
    SegmentPlotState plot;
    plot.setDocuments(m_docs.path());
    plot.setClock(Clock::fixed(0, QTimeZone::utc()));
    EXPECT_FALSE(plot.canOpen(QStringLiteral("sub_250101_000000.ass")));
    EXPECT_FALSE(plot.canOpen(QStringLiteral("77-9.txt")));
    EXPECT_FALSE(plot.open(QStringLiteral("notes.txt"), 1));
    openAndWait(plot, QStringLiteral("77-5.txt"), 2);
    ASSERT_TRUE(plot.ready());
    EXPECT_EQ(plot.title(), QStringLiteral("77-5.txt  #2"));
    EXPECT_EQ(plot.chartLabels(), (QStringList{QStringLiteral("深度"), QStringLiteral("速度")}));
    EXPECT_EQ(plot.sampleCount(), 120);
    EXPECT_EQ(plot.sampleCountText(), QStringLiteral("120 个读数"));
    EXPECT_EQ(plot.spanText(), QStringLiteral("2025-03-10 09:00:00 — 2025-03-10 09:02:00"));
    EXPECT_TRUE(plot.exportEnabled());
    EXPECT_EQ(plot.suggestedFile().fileName(), QStringLiteral("77-5_2"));

    const ReducedSeries& r = plot.reduced(60);
    EXPECT_EQ(r.min[0].front(), 0.0);
    EXPECT_EQ(r.max[0].back(), 119.0);
    EXPECT_EQ(r.max[1].front(), 200.0);

    plot.pointAt(0.5);
    EXPECT_EQ(plot.readout(), QStringLiteral("09:01:00.000  深度 60.000  速度 140"));
    EXPECT_DOUBLE_EQ(plot.pointerFraction(), 0.5);
    plot.zoom(0.5, 0.5); // the pointer's sample stays under the pointer
    EXPECT_DOUBLE_EQ(plot.pointerFraction(), 0.5);
    plot.pan(0.5);
    EXPECT_DOUBLE_EQ(plot.pointerFraction(), 0.0);
    plot.clearPointer();
    EXPECT_TRUE(plot.readout().isEmpty());
    EXPECT_EQ(plot.pointerFraction(), -1);
}

// Closing lets go of the segment; a load still running when the view closed is never shown.
TEST_F(PlotState, CloseForgetsTheSegment) {
    SegmentPlotState plot;
    plot.setDocuments(m_docs.path());
    openAndWait(plot, QStringLiteral("77-5.txt"), 2);
    ASSERT_TRUE(plot.ready());
    plot.pointAt(0.5);
    QSignalSpy loaded(&plot, &SegmentPlotState::loadedChanged);
    plot.close();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(plot.ready());
    EXPECT_FALSE(plot.loading());
    EXPECT_EQ(plot.sampleCount(), 0);
    EXPECT_EQ(plot.title(), QString());
    EXPECT_EQ(plot.message(), QString());
    EXPECT_TRUE(plot.chartLabels().isEmpty());
    EXPECT_TRUE(plot.readout().isEmpty());

    ASSERT_TRUE(plot.open(QStringLiteral("77-5.txt"), 2));
    plot.close();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(plot.ready());
    EXPECT_EQ(plot.sampleCount(), 0);
}

// A segment of more samples than are read back for a view: the whole of it is drawn from the
// pyramid, a narrow view from the samples; the readout is the exact sample either way.
TEST_F(PlotState, WideViewsFromThePyramidNarrowOnesAndTheReadoutFromTheFile) {
    // Four hours of model 3, 120 samples a record: 144,000 samples, gamma = sample number.
    QByteArray file;
    const qint64 start = 1741597200000LL;
    for (int r = 0; r < 1200; ++r) {
        QByteArray payload;
        for (int k = 0; k < 120; ++k) {
            const int v = (r * 120 + k) % 65536;
            payload += char(v & 0xFF);
            payload += char(v >> 8);
        }
        file += QByteArray::number(start + r * 12000) + ' ' + payload.toBase64() + '\n';
    }
    QFile f(dataFolderPath(m_docs.path()) + QStringLiteral("/88-3.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();

    SegmentPlotState plot;
    plot.setDocuments(m_docs.path());
    plot.setClock(Clock::fixed(0, QTimeZone::utc()));
    openAndWait(plot, QStringLiteral("88-3.txt"), 1);
    ASSERT_TRUE(plot.ready());
    EXPECT_EQ(plot.sampleCountText(), QStringLiteral("144000 个读数"));
    const ReducedSeries& whole = plot.reduced(200);
    EXPECT_FALSE(plot.reducedExactly());
    EXPECT_EQ(whole.min[0].front(), 0.0);
    EXPECT_EQ(*std::max_element(whole.max[0].begin(), whole.max[0].end()), 65535.0);

    // An hour and 100 ms in is sample 36,001; the pointer lands on the nearest.
    plot.pointAt(3600100.0 / (4 * 3600000.0));
    EXPECT_EQ(plot.readout(), QStringLiteral("10:00:00.100  伽玛 36001"));

    plot.zoom(0.01, 0.25);
    const ReducedSeries& narrow = plot.reduced(200);
    EXPECT_TRUE(plot.reducedExactly());
    EXPECT_EQ(narrow.min[0].front(), static_cast<double>((plot.viewFrom() - start + 99) / 100 % 65536));
    EXPECT_DOUBLE_EQ(plot.pointerFraction(), static_cast<double>(start + 3600100 - plot.viewFrom()) /
                                                 (plot.viewTo() - plot.viewFrom()));

    // The file rewritten under the open plot: no readout rather than another sample.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(file.mid(file.indexOf('\n') + 1));
    f.close();
    plot.pointAt(0.5);
    EXPECT_TRUE(plot.readout().isEmpty());
    EXPECT_EQ(plot.pointerFraction(), -1);
}

TEST_F(PlotState, MissingSegmentAndEmptySegmentSayWhy) {
    SegmentPlotState plot;
    plot.setDocuments(m_docs.path());
    openAndWait(plot, QStringLiteral("77-5.txt"), 3);
    EXPECT_FALSE(plot.ready());
    EXPECT_EQ(plot.message(), QStringLiteral("无法读取此段"));
    EXPECT_FALSE(plot.exportEnabled());

    QFile f(dataFolderPath(m_docs.path()) + QStringLiteral("/78-5.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1741597000000 !!!!\n");
    f.close();
    openAndWait(plot, QStringLiteral("78-5.txt"), 1);
    EXPECT_EQ(plot.message(), QStringLiteral("此段没有可显示的读数"));
}

TEST_F(PlotState, OnTheComputersClockTheSegmentMovesByTheClockLog) {
    SegmentPlotState plot;
    plot.setDocuments(m_docs.path());
    plot.setClock(Clock::fixed(0, QTimeZone::utc()));
    openAndWait(plot, QStringLiteral("77-5.txt"), 2);
    const qint64 recordedStart = plot.viewFrom();
    // Without a clock log the plot says why.
    QSignalSpy reloaded(&plot, &SegmentPlotState::loadedChanged);
    plot.setComputerClock(true);
    ASSERT_TRUE(reloaded.wait(10000) || !plot.loading());
    EXPECT_FALSE(plot.ready());
    EXPECT_EQ(plot.message(), QStringLiteral("此文件没有时钟记录，无法按电脑时钟校正"));

    // An instrument 2 s ahead: the same segment, two seconds earlier.
    QFile log(dataFolderPath(m_docs.path()) + QStringLiteral("/77-5.clock"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(clockLogLine({1741597000000LL, 1741597002000LL}));
    log.close();
    openAndWait(plot, QStringLiteral("77-5.txt"), 2);
    ASSERT_TRUE(plot.ready());
    EXPECT_EQ(plot.viewFrom(), recordedStart - 2000);
    EXPECT_EQ(plot.sampleCount(), 120);
    EXPECT_EQ(plot.spanText(), QStringLiteral("2025-03-10 08:59:58 — 2025-03-10 09:01:58"));
    // The sample under the pointer is read back on the same clock.
    plot.pointAt(0);
    EXPECT_EQ(plot.readout(), QStringLiteral("08:59:58.000  深度 0.000  速度 200"));

    QSignalSpy finished(&plot, &SegmentPlotState::exportFinished);
    const QString target = m_docs.filePath(QStringLiteral("out.csv"));
    plot.exportCsv(QUrl::fromLocalFile(target));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(plot.exportStatus(), QStringLiteral("已导出 120 行（按电脑时钟校正）：") + target);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("time,depth,speed\n2025-03-10T08:59:58.000+00:00,"));
}

TEST_F(PlotState, ExportsTheSegmentAsTheCommandLineDoes) {
    SegmentPlotState plot;
    plot.setDocuments(m_docs.path());
    const QTimeZone shanghai(QByteArrayLiteral("Asia/Shanghai"));
    plot.setClock(Clock::fixed(0, shanghai));
    openAndWait(plot, QStringLiteral("77-5.txt"), 2);
    const QString target = m_docs.filePath(QStringLiteral("out.csv"));
    QSignalSpy finished(&plot, &SegmentPlotState::exportFinished);
    plot.exportCsv(QUrl::fromLocalFile(target));
    EXPECT_FALSE(plot.exportEnabled()); // one export at a time
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(plot.exportStatus(), QStringLiteral("已导出 120 行：") + target);

    ExportOptions options;
    options.zone = shanghai;
    options.selection.segment = 2;
    QByteArray expected;
    ASSERT_TRUE(exportDataFile(dataFolderPath(m_docs.path()) + QStringLiteral("/77-5.txt"), options,
                               [&](std::string_view b) {
                                   expected.append(b.data(), static_cast<qsizetype>(b.size()));
                                   return true;
                               })
                    .ok);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), expected);
    EXPECT_TRUE(expected.startsWith("time,depth,speed\n2025-03-10T17:00:00.000+08:00,0.000,200\n"));

    plot.exportCsv(QUrl::fromLocalFile(m_docs.filePath(QStringLiteral("no/such/folder/x.csv"))));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(plot.exportStatus().startsWith(QStringLiteral("导出失败：")));
}
} // namespace
