// The command line's time argument and progress text, with the clock and zone pinned.
#include "args.h"
#include "download_run.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

struct TimeCase {
    const char* name;
    const char* text;
    qint64 utcMs; // -1: refused
};
void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.name;
}

// 2025-09-01 12:00:00 UTC is 20:00:00 in Shanghai (UTC+8, no daylight saving).
constexpr qint64 kNoonUtc = 1756728000000LL;
constexpr qint64 kDay = 86400000LL;

class CliTime : public testing::TestWithParam<TimeCase> {};

TEST_P(CliTime, ParsesInTheClocksZoneUnlessItNamesOne) {
    const Clock clock = Clock::fixed(0, QTimeZone("Asia/Shanghai"));
    ASSERT_TRUE(clock.zone.isValid());
    QString error;
    const auto ms = parseCliTime(QString::fromUtf8(GetParam().text), clock, &error);
    if (GetParam().utcMs < 0) {
        EXPECT_FALSE(ms) << *ms;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(QLatin1Char('\n')));
    } else {
        ASSERT_TRUE(ms) << error.toStdString();
        EXPECT_EQ(*ms, GetParam().utcMs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , CliTime,
    testing::Values(TimeCase{"SpaceForm", "2025-09-01 20:00:00", kNoonUtc},
                    TimeCase{"IsoLocal", "2025-09-01T20:00:00", kNoonUtc},
                    TimeCase{"IsoWithoutSeconds", "2025-09-01T20:00", kNoonUtc},
                    TimeCase{"DateAloneIsLocalMidnight", "2025-09-02", kNoonUtc + 4 * 3600000},
                    TimeCase{"Utc", "2025-09-01T12:00:00Z", kNoonUtc},
                    TimeCase{"OffsetWithColon", "2025-09-01T07:00:00-05:00", kNoonUtc},
                    TimeCase{"OffsetWithoutColon", "2025-09-01T17:30:00+0530", kNoonUtc},
                    TimeCase{"OffsetHoursOnly", "2025-09-01T14:00:00+02", kNoonUtc},
                    TimeCase{"SpaceFormWithZone", "2025-09-01 12:00:00Z", kNoonUtc},
                    TimeCase{"DayBeyondTheMonthCarriesOver", "2025-09-31T20:00:00", kNoonUtc + 30 * kDay},
                    TimeCase{"DayBeyondTheMonthWithZone", "2025-09-31T12:00:00Z", kNoonUtc + 30 * kDay},
                    TimeCase{"NextDay", "2025-09-02T20:00:00", kNoonUtc + kDay},
                    TimeCase{"HourOutOfRange", "2025-09-01T24:00:00", -1},
                    TimeCase{"MonthOutOfRange", "2025-13-01", -1}, TimeCase{"DayZero", "2025-09-00", -1},
                    TimeCase{"OffsetOutOfRange", "2025-09-01T12:00:00+24:00", -1},
                    TimeCase{"ZoneWithoutTime", "2025-09-01Z", -1},
                    TimeCase{"FractionalSeconds", "2025-09-01T12:00:00.5", -1},
                    TimeCase{"Words", "yesterday", -1}, TimeCase{"Empty", "", -1}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

TEST(CliProgress, CountWithTheRingSizeAsUpperBound) {
    EXPECT_EQ(downloadProgressText(120, 4096), QStringLiteral("downloading: 120 of at most 4096 records"));
    EXPECT_EQ(downloadProgressText(0, 300), QStringLiteral("downloading: 0 of at most 300 records"));
    // Before the "info" reply the ring size is unknown.
    EXPECT_EQ(downloadProgressText(7, 0), QStringLiteral("downloading: 7 records"));
}

} // namespace
