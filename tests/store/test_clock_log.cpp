// The clock log: its lines, the offset and drift read from it, and the mapping of record times
// to the computer's clock.
#include "store_test_util.h"

#include "store/clock_log.h"

#include <cmath>
#include <limits>

namespace {

constexpr qint64 T0 = 1756728000000LL; // 2025-09-01 12:00:00 UTC
constexpr qint64 kMinute = 60000, kHour = 3600000, kDay = 86400000;

// Pairs every `step` from `from` for `span`, of a clock `offset` ahead at `from` that gains
// `ppm` parts per million.
std::vector<ClockPair> pairsOf(qint64 from, qint64 span, qint64 step, qint64 offset, double ppm) {
    std::vector<ClockPair> pairs;
    for (qint64 t = from; t <= from + span; t += step)
        pairs.push_back({t, t + offset + std::llround(static_cast<double>(t - from) * ppm / 1e6)});
    return pairs;
}

std::vector<ClockPair> joined(std::vector<ClockPair> a, const std::vector<ClockPair>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using ClockLog = StoreDir;

TEST_F(ClockLog, LinesReadBackSkippingDamageAndATornEnd) {
    EXPECT_EQ(clockLogName(10001, 5), QStringLiteral("10001-5.clock"));
    EXPECT_EQ(clockLogNameFor(QStringLiteral("10001-5.txt")), QStringLiteral("10001-5.clock"));
    EXPECT_EQ(clockLogNameFor(QStringLiteral("sub_250901_120000.ass")), QString());
    EXPECT_EQ(clockLogLine({T0, T0 + 5000}), QByteArray("1756728000000 1756728005000\n"));

    write(QStringLiteral("1-5.clock"),
          clockLogLine({T0, T0 + 5000}) + "garbage\n" + "17 x\n" +
              "9223372036854775807 -9223372036854775808\n" + QByteArray(300, '9') + "\n" +
              clockLogLine({T0 + kMinute, T0 + kMinute + 5001}) + "1756728120000 17567");
    const ClockLogRead read = readClockLog(path(QStringLiteral("1-5.clock")));
    EXPECT_TRUE(read.exists);
    EXPECT_TRUE(read.error.isEmpty());
    EXPECT_EQ(read.pairs, (std::vector<ClockPair>{{T0, T0 + 5000}, {T0 + kMinute, T0 + kMinute + 5001}}));
    EXPECT_EQ(read.skipped, 5);
    EXPECT_FALSE(readClockLog(path(QStringLiteral("2-5.clock"))).exists);
}

TEST_F(ClockLog, AppendsGoThroughTheStoreUnderTheLock) {
    std::optional<AppendResult> result;
    services().files.appendClockPair(QStringLiteral("1-5.clock"), {T0, T0 + 5000}, nullptr, {});
    services().files.appendClockPair(QStringLiteral("1-5.clock"), {T0 + kMinute, T0 + kMinute + 4990},
                                     nullptr, {});
    services().queue.waitForIdle();
    EXPECT_EQ(read(QStringLiteral("1-5.clock")), QByteArray("1756728000000 1756728005000\n"
                                                            "1756728060000 1756728064990\n"));
    // A clock log is no data file: the file list leaves it out.
    EXPECT_FALSE(isListedFileName(QStringLiteral("1-5.clock")));
}

TEST(ClockEstimates, OffsetNowAndDriftFromTheLastWeek) {
    EXPECT_FALSE(estimateClock({}, T0).known());

    // Under an hour of pairs: the offset is known, the drift not yet.
    ClockEstimate e = estimateClock(pairsOf(T0, 30 * kMinute, kMinute, 5000, 50), T0 + 30 * kMinute);
    EXPECT_EQ(e.pairs, 31);
    EXPECT_NEAR(e.offsetMs, 5090, 1);
    EXPECT_FALSE(e.driftMsPerDay);

    // A simulated day, sampled as an instrument visited for a few minutes twice: +50 ppm is
    // 4320 ms a day.
    const auto visits = joined(pairsOf(T0, 5 * kMinute, kMinute, 5000, 50),
                               pairsOf(T0 + kDay, 5 * kMinute, kMinute, 5000 + 4320, 50));
    e = estimateClock(visits, T0 + kDay + 5 * kMinute);
    ASSERT_TRUE(e.driftMsPerDay);
    EXPECT_NEAR(*e.driftMsPerDay, 4320, 432);
    // Carried on to a later "now" by the drift: half a day more gains about 2160 ms.
    const ClockEstimate later = estimateClock(visits, T0 + kDay + 5 * kMinute + kDay / 2);
    EXPECT_NEAR(later.offsetMs - e.offsetMs, 2160, 20);
    // The order the pairs come in does not matter.
    std::vector<ClockPair> shuffled(visits.rbegin(), visits.rend());
    EXPECT_EQ(estimateClock(shuffled, T0 + kDay).offsetMs, estimateClock(visits, T0 + kDay).offsetMs);
}

TEST(ClockEstimates, AJumpStartsANewLineAndAStrayReadingIsNotOne) {
    // A day at +50 ppm, then the clock is set 5 s back and runs on at -20 ppm for two hours.
    const auto before = pairsOf(T0, kDay, 10 * kMinute, 5000, 50);
    const auto after = pairsOf(T0 + kDay + kMinute, 2 * kHour, kMinute, 0, -20);
    const ClockEstimate e = estimateClock(joined(before, after), T0 + kDay + kMinute + 2 * kHour);
    EXPECT_EQ(e.pairs, static_cast<qint64>(after.size()));
    EXPECT_NEAR(e.offsetMs, -144, 2);
    ASSERT_TRUE(e.driftMsPerDay);
    EXPECT_NEAR(*e.driftMsPerDay, -1728, 173);

    // One status line handled 3 s late in the middle of a steady stretch.
    auto steady = pairsOf(T0, 2 * kHour, kMinute, 5000, 50);
    steady[60].computer += 3000;
    const ClockEstimate kept = estimateClock(steady, T0 + 2 * kHour);
    EXPECT_EQ(kept.pairs, static_cast<qint64>(steady.size()) - 1);
    ASSERT_TRUE(kept.driftMsPerDay);
    EXPECT_NEAR(*kept.driftMsPerDay, 4320, 100);
}

TEST(ClockMappingTest, PiecewiseLinearInsideCarriedOnByTheDriftOutside) {
    EXPECT_FALSE(ClockMapping::from({}));
    // Two hours at +50 ppm from 5 s ahead, pairs every ten minutes.
    const auto pairs = pairsOf(T0, 2 * kHour, 10 * kMinute, 5000, 50);
    const auto mapping = ClockMapping::from(pairs);
    ASSERT_TRUE(mapping);
    for (const ClockPair& p : pairs)
        EXPECT_EQ(mapping->toComputer(p.instrument), p.computer);
    // Halfway between two pairs.
    EXPECT_EQ(mapping->toComputer(T0 + 5000 + 5 * kMinute + 15), T0 + 5 * kMinute);
    // After the last pair and before the first: the drift goes on (50 ppm of an hour is 180 ms).
    const qint64 lastOffset = pairs.back().offset();
    EXPECT_NEAR(mapping->toComputer(T0 + 3 * kHour + lastOffset + 180), T0 + 3 * kHour, 1);
    EXPECT_NEAR(mapping->toComputer(T0 - kHour + 5000 - 180), T0 - kHour, 1);
    // The inverse, inside and outside.
    for (const qint64 c : {T0 - kHour, T0 + 7 * kMinute, T0 + 3 * kHour})
        EXPECT_NEAR(mapping->toComputer(mapping->toInstrument(c)), c, 1) << c - T0;
    EXPECT_NEAR(mapping->offsetAt(T0 + 5000), 5000, 1);
    ASSERT_TRUE(mapping->driftMsPerDayAt(T0));
    EXPECT_NEAR(*mapping->driftMsPerDayAt(T0), 4320, 1);

    // A record time beyond any date (damage) maps without overflowing, in order, the clock
    // still ahead.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max(), kMin = std::numeric_limits<qint64>::min();
    EXPECT_LT(mapping->toComputer(kMin), mapping->toComputer(T0));
    EXPECT_GT(mapping->toComputer(kMax), mapping->toComputer(T0 + 3 * kHour));
    EXPECT_GT(mapping->offsetAt(kMax), 0);

    // Without a known drift (a single pair), outside is the pair's offset.
    const auto single = ClockMapping::from({{T0, T0 + 5000}});
    EXPECT_EQ(single->toComputer(T0 + 5000 + kDay), T0 + kDay);
    EXPECT_FALSE(single->driftMsPerDayAt(T0));
}

TEST(ClockMappingTest, EachSideOfAJumpKeepsItsOwnOffset) {
    // 5 s ahead until the clock is set right at noon plus an hour.
    const auto ahead = pairsOf(T0, kHour, 10 * kMinute, 5000, 0);
    const auto right = pairsOf(T0 + kHour + kMinute, kHour, 10 * kMinute, 0, 0);
    const auto mapping = ClockMapping::from(joined(ahead, right));
    EXPECT_EQ(mapping->toComputer(T0 + 5000 + 30 * kMinute), T0 + 30 * kMinute);
    EXPECT_EQ(mapping->toComputer(T0 + 90 * kMinute), T0 + 90 * kMinute);
    // Set back 90 s: instrument times of the 90 s before the reset come again after it; a time of
    // the new clock maps by the new pairs.
    const auto back = ClockMapping::from(
        joined(pairsOf(T0, kHour, kMinute, 90000, 0), pairsOf(T0 + kHour + kMinute, kHour, kMinute, 0, 0)));
    EXPECT_EQ(back->toComputer(T0 + kHour + 10 * kMinute), T0 + kHour + 10 * kMinute);
    EXPECT_EQ(back->toComputer(T0 + 90000 + 10 * kMinute), T0 + 10 * kMinute);
}

} // namespace
