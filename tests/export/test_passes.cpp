// Passes found from depth on profiles drawn leg by leg: a clean cast, a pause on the way down, a
// slow noisy log with spikes, the simulator's casts and its swell; a segment without depth; and
// statistics per segment. The command line lists them and exports and subtitles one pass.
#include "cli_run.h"
#include "subtitles/subtitle_test_util.h"

#include "export/passes.h"
#include "export/statistics.h"
#include "sim/sim_instrument.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <random>

using namespace subtest;

namespace {
constexpr qint64 kT0 = 1756713600000LL; // 2025-09-01 08:00:00 UTC

// A depth profile: from `startDepth`, legs of `seconds` each ending at `depth` (linear), one
// sample a second.
struct Leg {
    double seconds;
    double depth;
};
struct Profile {
    double startDepth;
    std::vector<Leg> legs;
    double noise = 0;                                // standard deviation of added noise
    std::vector<std::pair<int, double>> spikes = {}; // (second, added depth)
};

std::vector<double> depths(const Profile& p) {
    std::vector<double> out;
    double at = p.startDepth;
    for (const Leg& leg : p.legs) {
        const int n = static_cast<int>(leg.seconds);
        for (int k = 0; k < n; ++k)
            out.push_back(at + (leg.depth - at) * k / n);
        at = leg.depth;
    }
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0, p.noise > 0 ? p.noise : 1);
    for (double& d : out)
        d = std::max(0.0, d + (p.noise > 0 ? noise(rng) : 0));
    for (const auto& [second, add] : p.spikes)
        out[static_cast<size_t>(second)] += add;
    return out;
}

// Records of ten samples, back to back from `start`.
QByteArray depthRecords(qint64 start, const std::vector<double>& d) {
    QByteArray file;
    for (size_t i = 0; i < d.size(); i += 10) {
        QByteArray payload;
        for (size_t k = i; k < std::min(d.size(), i + 10); ++k)
            payload += depthSample(d[k], 40);
        file += QByteArray::number(start + static_cast<qint64>(i) * 1000) + ' ' + payload.toBase64() + '\n';
    }
    return file;
}

struct Expected {
    PassKind kind;
    double startSecond; // where the pass should start, from the first sample
};

struct PassCase {
    const char* label;
    std::vector<double> depth;
    std::vector<Expected> passes;
    double tolerance; // seconds a boundary may lie off
};
void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.label;
}

// The simulator's casts over 40 minutes, sampled as the simulator records them.
std::vector<double> simulatorCasts() {
    std::vector<double> d;
    for (qint64 s = 0; s < 2400; ++s)
        d.push_back(std::round(SimInstrument::castDepthAt(kT0 + s * 1000) * 100) / 100);
    return d;
}

// The simulator's default swell around 15 m: no cast at all.
std::vector<double> simulatorSwell() {
    SimConfig config;
    config.records = 200;
    config.startTime = kT0;
    SimInstrument sim(config);
    std::vector<double> d;
    for (qint64 r = 0; r < 200; ++r) {
        const QByteArray p = sim.payload(r);
        for (qsizetype k = 0; k + 6 <= p.size(); k += 6) {
            const auto* b = reinterpret_cast<const unsigned char*>(p.constData() + k);
            d.push_back(static_cast<double>(quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]) / (b[0] + 1));
        }
    }
    return d;
}

const Profile kClean{0.5, {{30, 0.5}, {100, 50.5}, {60, 50.5}, {125, 0.5}, {30, 0.5}}};

class PassDetection : public testing::TestWithParam<PassCase> {};

TEST_P(PassDetection, KindsAndBoundaries) {
    const PassCase& c = GetParam();
    Documents docs;
    const QString path = docs.data(QStringLiteral("7-5.txt"));
    writeFile(path, depthRecords(kT0, c.depth));
    const PassList list = filePasses(path);
    ASSERT_TRUE(list.ok) << list.error.toStdString();
    std::vector<PassKind> kinds;
    for (const Pass& p : list.passes)
        kinds.push_back(p.kind);
    std::vector<PassKind> expected;
    for (const Expected& e : c.passes)
        expected.push_back(e.kind);
    ASSERT_EQ(kinds, expected);
    for (size_t i = 0; i < c.passes.size(); ++i) {
        const Pass& p = list.passes[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.number, static_cast<qint64>(i) + 1);
        EXPECT_EQ(p.segment, 1);
        EXPECT_NEAR(static_cast<double>(p.start - kT0) / 1000, c.passes[i].startSecond, c.tolerance);
        // The passes tile the segment.
        if (i + 1 < list.passes.size()) {
            EXPECT_EQ(p.end, list.passes[i + 1].start);
        }
    }
    EXPECT_EQ(list.passes.front().start, kT0);
    EXPECT_EQ(list.passes.back().end, kT0 + static_cast<qint64>(c.depth.size()) * 1000);
}

using K = PassKind;
INSTANTIATE_TEST_SUITE_P(
    Profiles, PassDetection,
    testing::Values(
        PassCase{"clean_down_bottom_up",
                 depths(kClean),
                 {{K::Surface, 0}, {K::Down, 30}, {K::Bottom, 130}, {K::Up, 190}, {K::Surface, 315}},
                 8},
        // A 40 s stop at 20 m is part of the way down, not a bottom.
        PassCase{
            "pause_on_the_way_down",
            depths({0.5, {{30, 0.5}, {40, 20.5}, {40, 20.5}, {60, 50.5}, {60, 50.5}, {125, 0.5}, {30, 0.5}}}),
            {{K::Surface, 0}, {K::Down, 30}, {K::Bottom, 170}, {K::Up, 230}, {K::Surface, 355}},
            8},
        // A borehole logged slowly (6 m/min down, 4.8 m/min up) by a sensor with 10 cm of noise
        // and three spikes of 3 m.
        PassCase{"noisy_slow_log_with_spikes",
                 depths({0.3,
                         {{60, 0.3}, {300, 30.3}, {90, 30.3}, {375, 0.3}, {60, 0.3}},
                         0.1,
                         {{100, 3.0}, {420, -3.0}, {600, 3.0}}}),
                 {{K::Surface, 0}, {K::Down, 60}, {K::Bottom, 360}, {K::Up, 450}, {K::Surface, 825}},
                 12},
        PassCase{"simulator_casts",
                 simulatorCasts(),
                 {{K::Surface, 0},
                  {K::Down, 60},
                  {K::Bottom, 190},
                  {K::Up, 490},
                  {K::Surface, 623},
                  {K::Down, 1260},
                  {K::Bottom, 1390},
                  {K::Up, 1690},
                  {K::Surface, 1823}},
                 8},
        // Its swell (4 m over ten minutes, chop of 30 cm) goes nowhere: one still pass.
        PassCase{"simulator_swell", simulatorSwell(), {{K::Surface, 0}}, 0},
        PassCase{"one_sample", {12.0}, {{K::Surface, 0}}, 0}),
    [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.label); });

TEST(Passes, SegmentsWithoutDepthAndFilesOfOtherModels) {
    Documents docs;
    const QString path = docs.data(QStringLiteral("7-5.txt"));
    // Segment 1 a clean cast; segment 2 only records that do not decode; segment 3 a cast again.
    QByteArray file = depthRecords(kT0, depths(kClean));
    file += QByteArray::number(kT0 + 3600000) + " !!!!\n";
    file += depthRecords(kT0 + 7200000, depths(kClean));
    writeFile(path, file);
    const PassList list = filePasses(path);
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(list.segments, 3);
    EXPECT_EQ(list.segmentsWithoutDepth, std::vector<qint64>{2});
    ASSERT_EQ(list.passes.size(), 10u);
    EXPECT_EQ(list.passes[5].number, 6);
    EXPECT_EQ(list.passes[5].segment, 3);
    EXPECT_EQ(list.passes[5].start, kT0 + 7200000);

    writeFile(docs.data(QStringLiteral("8-7.txt")), record(kT0, "00 00 01 00 00 02 00 00 03 00"));
    const PassList other = filePasses(docs.data(QStringLiteral("8-7.txt")));
    EXPECT_FALSE(other.ok);
    EXPECT_TRUE(other.noDepth);
    EXPECT_EQ(other.error,
              QStringLiteral("8-7.txt records no depth (model 7); passes come from a model 5 file"));
}

TEST(Passes, TighterOptionsSplitMore) {
    // At 0.6 m/min the slow log is not moving for the default threshold, but is for 0.005 m/s.
    const std::vector<double> slow = depths({0.3, {{60, 0.3}, {600, 6.3}, {60, 6.3}}});
    std::vector<qint64> t;
    for (size_t i = 0; i < slow.size(); ++i)
        t.push_back(kT0 + static_cast<qint64>(i) * 1000);
    EXPECT_EQ(detectPasses(t, slow, 1000).size(), 1u);
    PassOptions sensitive;
    sensitive.minRate = 0.005;
    const std::vector<Pass> passes = detectPasses(t, slow, 1000, sensitive);
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[1].kind, PassKind::Down);
    EXPECT_NEAR(passes[1].meanRate, 0.01, 0.001);
    EXPECT_NEAR(passes[1].maxDepth, 6.3, 0.05);
}

TEST(Statistics, PerSegmentCountMinMaxMean) {
    Documents docs;
    const QString path = docs.data(QStringLiteral("9-5.txt"));
    writeFile(path, record(kT0, "01 00 10 00 01 2C 00 00 00 07 00 05") + // 2048.000/300, 7.000/5
                        record(kT0 + 60000, "02 00 00 0A 00 01"));       // 3.333/1
    const FileStatistics s = fileStatistics(path);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.segments.size(), 2u);
    const ValueStatistics& depth = s.segments[0].values[0];
    EXPECT_EQ(depth.count, 2);
    EXPECT_EQ(depth.min, 7000);
    EXPECT_EQ(depth.max, 2048000);
    EXPECT_DOUBLE_EQ(depth.mean(3), 1027.5);
    EXPECT_EQ(s.segments[0].values[1].max, 300);
    EXPECT_EQ(s.segments[0].first, kT0);
    EXPECT_EQ(s.segments[0].last, kT0 + 1000);
    EXPECT_EQ(s.segments[1].segment, 2);
    EXPECT_EQ(s.segments[1].values[0].min, 3333);
    EXPECT_EQ(statisticsLine(s.columns, s.segments[0]),
              QStringLiteral("深度 2 个读数，最小 7.000，最大 2048.000，平均 1027.5000；"
                             "速度 2 个读数，最小 5，最大 300，平均 152.5"));
    // One segment alone.
    const FileStatistics one = fileStatistics(path, 2);
    ASSERT_EQ(one.segments.size(), 1u);
    EXPECT_EQ(one.segments[0].values[1].count, 1);
}

// In UTC, as the expected times are written.
CliRun runCli(const QString& documents, const QStringList& args) {
    return runVeskCli(documents, args, QStringLiteral("UTC"));
}

TEST(CliPasses, ListExportAndSubtitlesOfOnePass) {
    Documents docs;
    QByteArray file = depthRecords(kT0, depths(kClean));
    file += QByteArray::number(kT0 + 3600000) + " !!!!\n";
    writeFile(docs.data(QStringLiteral("7-5.txt")), file);
    const QString documents = docs.services().documents;

    CliRun run =
        runCli(documents, {QStringLiteral("summary"), QStringLiteral("7-5.txt"), QStringLiteral("--passes")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8) << run.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Times in UTC"));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("   3        1  bottom   2025-09-01 08:02:")))
        << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral("50.500 - 50.500")));
    EXPECT_EQ(lines[7], QStringLiteral("segment 2 has no depth reading: no passes"));

    // --pass 3 exports exactly the bottom: every row in it, the pass's own range.
    run = runCli(documents, {QStringLiteral("summary"), QStringLiteral("7-5.txt"), QStringLiteral("--passes"),
                             QStringLiteral("--json")});
    const QJsonArray passes = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(passes.size(), 5);
    const qint64 start = passes[2].toObject().value(QStringLiteral("startTime")).toInteger();
    const qint64 end = passes[2].toObject().value(QStringLiteral("endTime")).toInteger();
    run = runCli(documents, {QStringLiteral("export"), QStringLiteral("7-5.txt"), QStringLiteral("--pass=3"),
                             QStringLiteral("--utc")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const CliRun ranged =
        runCli(documents, {QStringLiteral("export"), QStringLiteral("7-5.txt"), QStringLiteral("--utc"),
                           QStringLiteral("--from=@%1").arg(start), QStringLiteral("--to=@%1").arg(end)});
    EXPECT_EQ(run.out, ranged.out);
    EXPECT_EQ(run.out.count(QLatin1Char('\n')) - 1, (end - start) / 1000);

    // subtitles --pass 3: one entry per second of the pass.
    const QString ass = docs.data(QStringLiteral("pass3.ass"));
    run = runCli(documents, {QStringLiteral("subtitles"), QStringLiteral("--pass"), QStringLiteral("3"),
                             QStringLiteral("--output"), ass});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(readFile(ass).count(",Style0,"), (end - start) / 1000);

    // Errors: a pass the file lacks, a file of another model, --pass with a range.
    run =
        runCli(documents, {QStringLiteral("export"), QStringLiteral("7-5.txt"), QStringLiteral("--pass=6")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("7-5.txt has no pass 6 (it has 5)")))
        << run.err.toStdString();
    writeFile(docs.data(QStringLiteral("8-7.txt")), record(kT0, "00 00 01 00 00 02 00 00 03 00"));
    run =
        runCli(documents, {QStringLiteral("summary"), QStringLiteral("8-7.txt"), QStringLiteral("--passes")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              QStringLiteral("vesk-cli summary: 8-7.txt records no depth (model 7); passes come from a "
                             "model 5 file\n"));
    run = runCli(documents,
                 {QStringLiteral("subtitles"), QStringLiteral("--pass=1"), QStringLiteral("--from=@0")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--pass gives the range; leave out --from")));

    run =
        runCli(documents, {QStringLiteral("summary"), QStringLiteral("7-5.txt"), QStringLiteral("--stats")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("  depth          345        0.500       50.500      ")))
        << run.out.toStdString();
}
} // namespace
