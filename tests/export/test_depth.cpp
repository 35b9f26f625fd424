// Values against depth: the depth at a sample's time, the tracks of the instruments that
// recorded during a model 5 segment, their reduction to pixel rows per pass, the shared depth
// window and the readings at a depth.
#include "subtitles/subtitle_test_util.h"

#include "export/depth_profile.h"
#include "store/clock_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

using namespace subtest;

namespace {
constexpr qint64 kT0 = 1741608000000LL; // 2025-03-10 12:00:00 UTC

// A profile of one track of values with two decimals: sample i at depths[i], in pass passes[i]
// (passes in time order), the passes of the kinds given.
DepthProfile oneTrack(const std::vector<double>& depths, const std::vector<double>& values,
                      const std::vector<int>& passes, const std::vector<PassKind>& kinds) {
    DepthProfile p;
    for (const PassKind kind : kinds)
        p.passes.push_back(Pass{.kind = kind});
    DepthSource source;
    DepthTrack track;
    track.column = ValueColumn{"value", "值", SlotGamma, 2};
    track.unit = 100;
    for (size_t i = 0; i < depths.size(); ++i) {
        if (source.runs.empty() || source.runs.back().pass != passes[i])
            source.runs.push_back(DepthSource::PassRun{i, passes[i]});
        source.depths.push_back(static_cast<float>(depths[i]));
        track.raw.push_back(std::llround(values[i] * 100));
    }
    p.sources.push_back(std::move(source));
    p.tracks.push_back(std::move(track));
    return p;
}

// A cast of 180 s: 30 s at 1 m, down at 0.5 m/s to 21 m, 40 s there, up at 0.5 m/s, 30 s at 1 m.
double castDepth(int s) {
    if (s < 30)
        return 1;
    if (s < 70)
        return 1 + 0.5 * (s - 30);
    if (s < 110)
        return 21;
    if (s < 150)
        return 21 - 0.5 * (s - 110);
    return 1;
}

void writeCast(const Documents& docs) {
    QByteArray file;
    for (int r = 0; r < 180; r += 10) {
        QByteArray payload;
        for (int s = r; s < r + 10; ++s)
            payload += depthSample(castDepth(s), 100 + s);
        file += QByteArray::number(kT0 + r * 1000) + ' ' + payload.toBase64() + '\n';
    }
    writeFile(docs.data(QStringLiteral("56-5.txt")), file);
}

// Gamma ten times a second from 250 ms into the cast, its value the tenth of a second it has.
void writeGamma(const Documents& docs, const QString& name, qint64 from, int samples) {
    QByteArray payload;
    for (int k = 0; k < samples; ++k) {
        payload += static_cast<char>(k & 0xFF);
        payload += static_cast<char>(k >> 8);
    }
    writeFile(docs.data(name), QByteArray::number(from) + ' ' + payload.toBase64() + '\n');
}

TEST(DepthAt, InterpolatesBetweenSamplesWithinReach) {
    const std::vector<qint64> t{1000, 2000, 6000};
    const std::vector<double> d{10, 12, 20};
    EXPECT_EQ(depthAt(t, d, 2000, 3000), 12);
    EXPECT_EQ(depthAt(t, d, 1250, 3000), 10.5);
    EXPECT_EQ(depthAt(t, d, 4000, 3000), 16); // 2 s from either side
    EXPECT_EQ(depthAt(t, d, 4000, 1500), std::nullopt);
    EXPECT_EQ(depthAt(t, d, 0, 1000), 10);
    EXPECT_EQ(depthAt(t, d, -1, 1000), std::nullopt);
    EXPECT_EQ(depthAt(t, d, 9000, 3000), 20);
    EXPECT_EQ(depthAt({}, {}, 0, 1000), std::nullopt);
}

TEST(DepthProfile, TracksOfEveryInstrumentAtTheDepthOfTheirTime) {
    Documents docs;
    writeCast(docs);
    writeGamma(docs, QStringLiteral("60-3.txt"), kT0 + 50250, 20); // 50.25 s to 52.15 s
    writeGamma(docs, QStringLiteral("61-3.txt"), kT0 - 600000, 5); // ten minutes before: not in it
    const DepthProfileLoad load = loadDepthProfile(docs.data(), QStringLiteral("56-5.txt"), 1);
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    const DepthProfile& p = load.profile;
    EXPECT_EQ(p.start, kT0);
    EXPECT_EQ(p.end, kT0 + 180000);
    EXPECT_EQ(p.minDepth, 1);
    EXPECT_EQ(p.maxDepth, 21);
    ASSERT_EQ(p.passes.size(), 5u);
    EXPECT_EQ(p.passes[1].kind, PassKind::Down);
    // Without the tracks: the same span, depths and passes.
    const DepthProfileLoad bare = loadDepthProfile(docs.data(), QStringLiteral("56-5.txt"), 1,
                                                   RecordClock::Instrument, PassOptions{}, false);
    ASSERT_TRUE(bare.ok);
    EXPECT_TRUE(bare.profile.tracks.empty());
    EXPECT_EQ(bare.profile.start, p.start);
    EXPECT_EQ(bare.profile.end, p.end);
    EXPECT_EQ(bare.profile.minDepth, p.minDepth);
    EXPECT_EQ(bare.profile.maxDepth, p.maxDepth);
    ASSERT_EQ(bare.profile.passes.size(), 5u);
    EXPECT_EQ(bare.profile.passes[3].start, p.passes[3].start);

    ASSERT_EQ(p.tracks.size(), 2u); // speed, then the gamma that fell in the segment
    const DepthTrack& speed = p.tracks[0];
    EXPECT_STREQ(speed.column.name, "speed");
    EXPECT_EQ(speed.size(), 180u);
    EXPECT_EQ(p.sourceOf(speed).depths[50], 11);
    EXPECT_EQ(p.kindOf(p.sourceOf(speed), 50), PassKind::Down);
    EXPECT_EQ(p.kindOf(p.sourceOf(speed), 130), PassKind::Up);

    const DepthTrack& gamma = p.tracks[1];
    EXPECT_EQ(gamma.source, QStringLiteral("60-3.txt"));
    ASSERT_EQ(gamma.size(), 20u);
    // 50.25 s lies a quarter of the way from 11.0 m (50 s) to 11.5 m (51 s).
    EXPECT_DOUBLE_EQ(p.sourceOf(gamma).depths[0], 11.125);
    EXPECT_DOUBLE_EQ(p.sourceOf(gamma).depths[10], 11.625);
    EXPECT_EQ(gamma.value(10), 10);
    EXPECT_EQ(p.kindOf(p.sourceOf(gamma), 0), PassKind::Down);

    // Readings at 11.62 m: gamma's down sample at 11.625 m, nothing of gamma on the way up;
    // speed has 11.5 m and 12 m, both beyond the reach.
    const std::vector<DepthReading> r = readingsAt(p, 11.62, 0.05);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].down, size_t{10});
    EXPECT_EQ(r[1].up, std::nullopt);
    EXPECT_EQ(r[0].down, std::nullopt);
    const std::vector<DepthReading> at11 = readingsAt(p, 11, 0.1);
    EXPECT_EQ(at11[0].down, size_t{50});
    EXPECT_EQ(at11[0].up, size_t{130});
    EXPECT_EQ(depthReadoutText(p, at11, 11),
              QStringLiteral("深度 11.000  下行：速度 150  伽玛 —  上行：速度 230  伽玛 —"));
}

// A damaged file may hold its records out of time order, the depth file as another: the
// profile is the one its records in order give, sample for sample.
TEST(DepthProfile, RecordsOutOfOrderGiveTheProfileOfTheRecordsInOrder) {
    const auto reversedLines = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = f.readAll().split('\n');
        lines.removeAll(QByteArray());
        std::reverse(lines.begin(), lines.end());
        writeFile(path, lines.join('\n') + '\n');
    };
    const auto writeBoth = [](const Documents& docs) {
        writeCast(docs);
        writeGamma(docs, QStringLiteral("60-3.txt"), kT0 + 50250, 20);
        writeGamma(docs, QStringLiteral("60-3.txt.more"), kT0 + 90250, 20);
        QFile more(docs.data(QStringLiteral("60-3.txt.more")));
        EXPECT_TRUE(more.open(QIODevice::ReadOnly));
        QFile gamma(docs.data(QStringLiteral("60-3.txt")));
        EXPECT_TRUE(gamma.open(QIODevice::Append));
        gamma.write(more.readAll());
        more.remove();
    };
    Documents ordered, damaged;
    writeBoth(ordered);
    writeBoth(damaged);
    reversedLines(damaged.data(QStringLiteral("56-5.txt")));
    reversedLines(damaged.data(QStringLiteral("60-3.txt")));

    const DepthProfileLoad a = loadDepthProfile(ordered.data(), QStringLiteral("56-5.txt"), 1);
    const DepthProfileLoad b = loadDepthProfile(damaged.data(), QStringLiteral("56-5.txt"), 1);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    ASSERT_EQ(a.profile.tracks.size(), 2u);
    ASSERT_EQ(b.profile.tracks.size(), 2u);
    EXPECT_EQ(a.profile.tracks[1].size(), 40u);
    for (size_t t = 0; t < 2; ++t) {
        const DepthTrack& x = a.profile.tracks[t];
        const DepthTrack& y = b.profile.tracks[t];
        ASSERT_EQ(x.size(), y.size()) << "track " << t;
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x.value(i), y.value(i)) << "track " << t << ", sample " << i;
            EXPECT_EQ(a.profile.sourceOf(x).depths[i], b.profile.sourceOf(y).depths[i])
                << "track " << t << ", sample " << i;
            EXPECT_EQ(a.profile.kindOf(a.profile.sourceOf(x), i), b.profile.kindOf(b.profile.sourceOf(y), i));
        }
    }
}

TEST(DepthProfile, ComputersClockAndWhatIsLeftOut) {
    Documents docs;
    writeCast(docs);
    writeGamma(docs, QStringLiteral("60-3.txt"), kT0 + 50250, 20);
    const auto load = [&] {
        return loadDepthProfile(docs.data(), QStringLiteral("56-5.txt"), 1, RecordClock::Computer);
    };
    DepthProfileLoad noLog = load();
    EXPECT_FALSE(noLog.ok);
    EXPECT_TRUE(noLog.noClockLog);
    // The depth instrument ran 2 s ahead, the gamma instrument was right: gamma's 52.25 s on the
    // computer's clock is the depth instrument's 54.25 s, at 13.125 m. The gamma file without a
    // log is left out first.
    writeFile(docs.data(QStringLiteral("56-5.clock")), clockLogLine({kT0 - 100000, kT0 - 98000}));
    DepthProfileLoad left = load();
    ASSERT_TRUE(left.ok) << left.error.toStdString();
    EXPECT_EQ(left.profile.tracks.size(), 1u);
    ASSERT_EQ(left.notes.size(), 1);
    EXPECT_TRUE(left.notes[0].startsWith(QStringLiteral("60-3.txt has no clock log")));
    writeFile(docs.data(QStringLiteral("60-3.clock")), clockLogLine({kT0 - 100000, kT0 - 100000}));
    const DepthProfileLoad both = load();
    ASSERT_TRUE(both.ok);
    EXPECT_EQ(both.profile.start, kT0 - 2000);
    ASSERT_EQ(both.profile.tracks.size(), 2u);
    const DepthSource& gamma = both.profile.sourceOf(both.profile.tracks[1]);
    EXPECT_EQ(gamma.first, kT0 + 50250);
    EXPECT_DOUBLE_EQ(gamma.depths[0], 12.125);
    // The passes too are on the computer's clock.
    EXPECT_EQ(both.profile.passes[1].start,
              loadDepthProfile(docs.data(), QStringLiteral("56-5.txt"), 1).profile.passes[1].start - 2000);

    // Not a depth file, or a segment it lacks.
    EXPECT_FALSE(loadDepthProfile(docs.data(), QStringLiteral("60-3.txt"), 1).ok);
    EXPECT_EQ(loadDepthProfile(docs.data(), QStringLiteral("56-5.txt"), 2).error,
              QStringLiteral("56-5.txt: segment 2 has no depth reading"));
}

TEST(DepthWindow, ZoomKeepsTheAnchorPanStaysInside) {
    DepthWindow w;
    w.reset(0, 100, 1);
    w.zoom(0.5, 0.2); // the depth a fifth down stays there
    EXPECT_DOUBLE_EQ(w.top(), 10);
    EXPECT_DOUBLE_EQ(w.bottom(), 60);
    EXPECT_DOUBLE_EQ(w.depthAt(0.2), 20);
    EXPECT_DOUBLE_EQ(w.fractionOf(20), 0.2);
    w.pan(10); // clamped at the bottom, the span kept
    EXPECT_DOUBLE_EQ(w.top(), 50);
    EXPECT_DOUBLE_EQ(w.bottom(), 100);
    w.zoom(1e-9, 0.5);
    EXPECT_DOUBLE_EQ(w.bottom() - w.top(), 1);
    w.zoom(1e9, 0.5);
    EXPECT_DOUBLE_EQ(w.top(), 0);
    EXPECT_DOUBLE_EQ(w.bottom(), 100);
}

// Each pass is its own stroke; a row holds the range of its pass's samples there; samples out
// of view break the stroke.
TEST(ReduceTrack, StrokesPerPassThroughTheRows) {
    // Pass 0 down through 0..3 m (two samples in the first row), pass 1 up through 3..0 m.
    const DepthProfile t = oneTrack({0.1, 0.2, 1.5, 2.5, 2.5, 1.5, 0.5}, {5, 7, 6, 9, 1, 2, 3},
                                    {0, 0, 0, 0, 1, 1, 1}, {PassKind::Down, PassKind::Up});
    const ReducedTrack r = reduceTrack(t, 0, 0, 3, 3);
    ASSERT_EQ(r.strokes.size(), 2u);
    EXPECT_EQ(r.strokes[0].direction, ReducedTrack::Down);
    ASSERT_EQ(r.strokes[0].points.size(), 3u);
    EXPECT_EQ(r.strokes[0].points[0].row, 0);
    EXPECT_EQ(r.strokes[0].points[0].min, 5);
    EXPECT_EQ(r.strokes[0].points[0].max, 7);
    EXPECT_EQ(r.strokes[0].points[0].last, 7);
    EXPECT_EQ(r.strokes[1].direction, ReducedTrack::Up);
    EXPECT_EQ(r.strokes[1].points.back().row, 0);
    EXPECT_EQ(r.filledRows, 3);
    EXPECT_EQ(r.lowest, 1);
    EXPECT_EQ(r.highest, 9);
    // Zoomed to 1..2 m: one sample of each pass, a stroke each.
    const ReducedTrack zoomed = reduceTrack(t, 0, 1, 2, 10);
    ASSERT_EQ(zoomed.strokes.size(), 2u);
    EXPECT_EQ(zoomed.strokes[0].points[0].row, 5);
    EXPECT_EQ(zoomed.lowest, 2);
    EXPECT_EQ(zoomed.highest, 6);
    EXPECT_TRUE(reduceTrack(t, 0, 5, 6, 10).strokes.empty());
}

// Days at a mooring: the depth goes up and down through the same rows all the time. The
// reduction stays the size of the chart; drawn, it covers every sample's value in its row and
// direction, and nothing where no sample lies (the gap between two value ranges stays a gap).
TEST(ReduceTrack, ADenseTrackIsBandedToTheChartsSize) {
    constexpr int kSamples = 200000, kRows = 50;
    std::vector<double> depths, values;
    std::vector<int> passes;
    for (int i = 0; i < kSamples; ++i) {
        depths.push_back(5 + 4 * std::sin(i * 0.37)); // 1..9 m, a new row almost every sample
        // Two value ranges with a gap between them: 0..10 and 90..100.
        values.push_back(((i % 2 == 0 ? 0 : 9000) + (i * 7919) % 1000) / 100.0);
        passes.push_back(i < kSamples / 2 ? 0 : 1);
    }
    const DepthProfile t = oneTrack(depths, values, passes, {PassKind::Surface, PassKind::Down});
    const ReducedTrack r = reduceTrack(t, 0, 0, 10, kRows);
    EXPECT_TRUE(r.banded);
    EXPECT_LE(r.strokes.size(), static_cast<size_t>(3 * kRows * ReducedTrack::kBandBins / 2));
    EXPECT_EQ(r.lowest, 0);
    EXPECT_EQ(r.highest, 99.99);
    const double bin = (r.highest - r.lowest) / ReducedTrack::kBandBins;
    std::map<std::pair<int, int>, std::vector<std::pair<double, double>>> spans;
    for (const ReducedTrack::Stroke& stroke : r.strokes) {
        ASSERT_EQ(stroke.points.size(), 1u);
        const ReducedTrack::Point& p = stroke.points[0];
        spans[{stroke.direction, p.row}].push_back({p.min, p.max});
        // Nothing drawn in the gap, but for the bin that holds 10 and the one that holds 90.
        EXPECT_FALSE(p.min > 10 + bin && p.max < 90 - bin) << p.row << ": " << p.min << ".." << p.max;
    }
    std::set<int> rowsWithSamples;
    for (int i = 0; i < kSamples; ++i) {
        const size_t k = static_cast<size_t>(i);
        const int row = static_cast<int>(t.sources[0].depths[k] * kRows / 10);
        rowsWithSamples.insert(row);
        const int d = t.kindOf(t.sources[0], k) == PassKind::Down ? ReducedTrack::Down : ReducedTrack::Rest;
        const auto& row_spans = spans[{d, row}];
        EXPECT_TRUE(std::any_of(row_spans.begin(), row_spans.end(),
                                [&](const auto& s) { return s.first <= values[k] && values[k] <= s.second; }))
            << "sample " << i;
        if (testing::Test::HasFailure())
            break;
    }
    EXPECT_EQ(r.filledRows, static_cast<int>(rowsWithSamples.size()));
    // Zoomed in far enough, the samples in view are strokes again.
    const ReducedTrack zoomed = reduceTrack(t, 0, 5, 5.01, kRows);
    EXPECT_FALSE(zoomed.banded);
    EXPECT_FALSE(zoomed.strokes.empty());
}

// The readout's search against the plain way of finding the nearest sample: the samples of each
// direction ordered by depth (earlier first at one depth), the nearest shallower one and the
// nearest one at or below the pointer, the nearer of the two (the shallower when as near).
// Depths from a few values, so that many lie at one depth and at the pointer's, over blocks of
// every kind of pass.
TEST(ReadingsAt, FindsWhatASearchOfTheSortedDepthsFinds) {
    std::uint64_t seed = 7;
    const auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>(seed >> 40);
    };
    std::vector<double> depths, values;
    std::vector<int> passes;
    for (int i = 0; i < 5000; ++i) {
        // Every other pass a cast (a ramp, its blocks' ends at the depths looked for), the rest
        // scattered over 0 .. 49.875 m, all in steps of 1/8.
        depths.push_back(i / 150 % 2 == 0 ? i % 150 / 8.0 : next() % 400 / 8.0);
        values.push_back(i);
        passes.push_back(i / 150);
    }
    std::vector<PassKind> kinds;
    for (int k = 0; k <= passes.back(); ++k)
        kinds.push_back(std::vector<PassKind>{PassKind::Down, PassKind::Up,
                                              PassKind::Bottom}[static_cast<size_t>(next() % 3)]);
    DepthProfile p = oneTrack(depths, values, passes, kinds);
    p.sources[0].indexBlocks();

    const auto sortedSearch = [&](PassKind kind, double depth, double reach) -> std::optional<size_t> {
        std::vector<size_t> order;
        for (size_t i = 0; i < depths.size(); ++i)
            if (kinds[static_cast<size_t>(passes[i])] == kind)
                order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return depths[a] < depths[b]; });
        const auto below =
            std::find_if(order.begin(), order.end(), [&](size_t i) { return depths[i] >= depth; });
        std::optional<size_t> best;
        if (below != order.begin()) {
            const double shallower = depths[*std::prev(below)];
            const size_t first =
                *std::find_if(order.begin(), below, [&](size_t i) { return depths[i] == shallower; });
            if (depth - shallower <= reach)
                best = first;
        }
        if (below != order.end()) {
            const double distance = depths[*below] - depth;
            if (distance <= reach && (!best || distance < depth - depths[*best]))
                best = *below;
        }
        return best;
    };
    // At every depth the samples take and between them, above and below them all.
    for (int q = -16; q < 2 * 416; ++q) {
        const double depth = q / 2 / 8.0 + (q % 2 == 0 ? 0 : 0.03);
        const double reach = std::vector<double>{0.01, 0.0625, 0.5, 5}[static_cast<size_t>((q + 16) % 4)];
        const std::vector<DepthReading> r = readingsAt(p, depth, reach);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].down, sortedSearch(PassKind::Down, depth, reach))
            << "down at " << depth << " within " << reach;
        EXPECT_EQ(r[0].up, sortedSearch(PassKind::Up, depth, reach))
            << "up at " << depth << " within " << reach;
    }
}

// The compact series a long segment's samples are kept in give back every value as it went in:
// across their 64K pieces, and once a value no longer fits four bytes (a deep depth, a time
// 50 days on or before the first), those before it too.
TEST(SampleSeries, GiveBackEveryValueExactly) {
    const qint64 day = 86400000;
    const std::vector<std::vector<qint64>> cases{
        {0, 1, -1, std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min()},
        {5, 16777215000LL, -7},                                         // a depth a 32-bit value cannot hold
        {kT0, kT0 + 30 * day, kT0 + 49 * day, kT0 + 50 * day, kT0 + 1}, // a segment of 50 days
        {kT0, kT0 - 1, kT0 + 1000},                                     // out of order: one before the first
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        RawSeries raw;
        TimeSeries times;
        std::vector<qint64> expected;
        // Enough values for two pieces, the case's values among them (small values around the
        // values' cases, a second apart around the times').
        for (qint64 i = 0; i < 70000; ++i) {
            const qint64 filler = c < 2 ? i % 50000 : kT0 + i * 1000;
            const qint64 v =
                i % 1000 == 999 ? cases[c][static_cast<size_t>(i / 1000) % cases[c].size()] : filler;
            expected.push_back(v);
            raw.push_back(v);
            times.push_back(v);
        }
        ASSERT_EQ(raw.size(), expected.size());
        ASSERT_EQ(times.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(raw[i], expected[i]) << "case " << c << ", value " << i;
            ASSERT_EQ(times[i], expected[i]) << "case " << c << ", time " << i;
        }
    }
}

TEST(DepthTicks, RoundStepsAboutTheSpacing) {
    EXPECT_EQ(depthTicks(0.6, 21.4, 600, 60), (std::vector<double>{5, 10, 15, 20}));
    EXPECT_EQ(depthTicks(0.6, 21.4, 600, 25), (std::vector<double>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                                   12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
    EXPECT_EQ(depthTicks(-0.3, 1.2, 300, 100), (std::vector<double>{0, 0.5, 1}));
    EXPECT_TRUE(depthTicks(5, 5, 300, 60).empty());
}
} // namespace
