// The clock log as the instrument session keeps it: a pair at connect, one a minute, one at a
// read; and a simulated instrument whose clock runs fast has its drift read back from a
// simulated day of visits. Time is a variable the test moves: nothing sleeps.
#include "test_support.h"

#include "link/instrument_session.h"
#include "sim/sim_instrument.h"
#include "store/services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

constexpr qint64 T0 = 1756728000000LL; // 2025-09-01 12:00:00 UTC
constexpr qint64 kSecond = 1000, kMinute = 60000, kDay = 86400000;

class ClockRecording : public testing::Test {
  protected:
    ClockRecording()
        : env(Clock{[this] { return now; }, QTimeZone::utc()}),
          session(talk, device, env.services.files, env.services.clock) {}

    void SetUp() override {
        SimConfig config;
        config.serial = 10001;
        config.model = 5;
        config.clockOffsetMs = 5000;
        config.clockDriftPpm = 50; // gains 4.32 s a day
        sim = std::make_unique<SimInstrument>(config, [this] { return now; });
        device.serialNumber = 10001; // as after its "info" reply
        device.model = 5;
    }

    // Status lines every ten seconds for `span`, starting now.
    void statusLinesFor(qint64 span) {
        for (const qint64 end = now + span; now <= end; now += 10 * kSecond)
            session.handleLine(QString::fromLatin1(sim->statusLine()).trimmed());
        now -= 10 * kSecond;
    }
    // The log as written, once the queued appends (and the reads before them) are done.
    ClockLogRead written() {
        env.services.queue.waitForIdle();
        QCoreApplication::processEvents();
        return readClockLog(env.pathOf(QStringLiteral("10001-5.clock")));
    }
    static std::vector<qint64> computerTimes(const std::vector<ClockPair>& pairs) {
        std::vector<qint64> times;
        for (const ClockPair& p : pairs)
            times.push_back(p.computer);
        return times;
    }

    qint64 now = T0;
    TempServices env;
    TalkClass talk;
    DeviceClass device;
    InstrumentSession session;
    std::unique_ptr<SimInstrument> sim;
};

TEST_F(ClockRecording, APairAtConnectOneAMinuteAndOneAtARead) {
    statusLinesFor(3 * kMinute); // 12:00:00 to 12:03:00
    now += 5 * kSecond;
    session.download().readData(); // 12:03:05
    now += 5 * kSecond;
    statusLinesFor(20 * kSecond); // 12:03:10 (the read's pair) to 12:03:30
    session.clockLog().instrumentChanged();
    now += 10 * kSecond;
    statusLinesFor(0); // 12:03:40, connected again

    const ClockLogRead log = written();
    EXPECT_EQ(log.skipped, 0);
    EXPECT_EQ(computerTimes(log.pairs),
              (std::vector<qint64>{T0, T0 + kMinute, T0 + 2 * kMinute, T0 + 3 * kMinute,
                                   T0 + 3 * kMinute + 10 * kSecond, T0 + 3 * kMinute + 40 * kSecond}));
    for (const ClockPair& p : log.pairs)
        EXPECT_EQ(p.offset(), 5000 + std::llround(static_cast<double>(p.computer - T0) * 50e-6));
    // Lines of another instrument do not count for this one; without a serial number no log is named.
    device.serialNumber = 0;
    statusLinesFor(2 * kMinute);
    EXPECT_EQ(written().pairs.size(), log.pairs.size());
}

TEST_F(ClockRecording, ADriftIsRecoveredFromASimulatedDayOfVisits) {
    // Two visits of five minutes a day apart, and a third the next morning.
    for (const qint64 start : {T0, T0 + kDay, T0 + kDay + 18 * 3600000LL}) {
        now = start;
        session.clockLog().instrumentChanged();
        statusLinesFor(5 * kMinute);
    }
    const ClockLogRead log = written();
    ASSERT_EQ(log.pairs.size(), 18u);
    const ClockEstimate fromLog = estimateClock(log.pairs, now);
    ASSERT_TRUE(fromLog.driftMsPerDay);
    EXPECT_NEAR(*fromLog.driftMsPerDay, 4320, 432); // within 10 %
    EXPECT_NEAR(fromLog.offsetMs, sim->deviceTime() - now, 20);

    // The session's own estimate (its log's week and the pairs since), carried on to now.
    now += kDay / 2;
    const ClockEstimate live = session.clockLog().estimate();
    ASSERT_TRUE(live.driftMsPerDay);
    EXPECT_NEAR(*live.driftMsPerDay, 4320, 432);
    EXPECT_NEAR(live.offsetMs, sim->deviceTime() - now, 50);
}

TEST_F(ClockRecording, TheEstimateOfAnInstrumentConnectedAgainIncludesItsOldLog) {
    now = T0;
    statusLinesFor(5 * kMinute);
    written();
    // Connected again a day later: the log is read back, so the drift is known at once.
    now = T0 + kDay;
    session.clockLog().instrumentChanged();
    EXPECT_FALSE(session.clockLog().estimate().known());
    statusLinesFor(0);
    written();
    const ClockEstimate e = session.clockLog().estimate();
    EXPECT_EQ(e.pairs, 7);
    ASSERT_TRUE(e.driftMsPerDay);
    EXPECT_NEAR(*e.driftMsPerDay, 4320, 432);
}

} // namespace
