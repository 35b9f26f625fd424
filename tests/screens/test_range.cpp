/*
 * Checks how the page turns its file list into a default time range, and how calendar fields
 * become instants that are accepted or refused as a range. Each test builds its own page on a
 * clock fixed at 0 in kZone, and expected values are worked out in that same zone.
 */
#include "shell/page/home_state.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {
const QTimeZone kZone(QByteArrayLiteral("Asia/Shanghai"));

QVariantMap values(int y1, int mo1, int d1, int h1, int mi1, int s1, int y2, int mo2, int d2, int h2, int mi2,
                   int s2) {
    return {{"year1", y1}, {"month1", mo1}, {"day1", d1}, {"hour1", h1}, {"minute1", mi1}, {"second1", s1},
            {"year2", y2}, {"month2", mo2}, {"day2", d2}, {"hour2", h2}, {"minute2", mi2}, {"second2", s2}};
}

TEST(RangeDialog, DefaultsAreTheTwoHoursBeforeTheLatestEnd) {
    TempServices env(Clock::fixed(0, kZone));
    MyHomePageState page(env.services);
    const qint64 end = QDateTime(QDate(2025, 3, 1), QTime(1, 15, 30), kZone).toMSecsSinceEpoch();
    // The latest end sits in the middle, so taking the first or last entry would fail.
    page.files = {MyFileInfo{QStringLiteral("a-5.txt"), 1, end - 5000, 10, 1},
                  MyFileInfo{QStringLiteral("b-7.txt"), 1, end, 10, 1},
                  MyFileInfo{QStringLiteral("sub_1.ass"), 0, 0, 10, 0}};
    // Two hours before 01:15:30 on 1 March crosses both midnight and the month, giving 23:15:30 on
    // 28 February.
    EXPECT_EQ(page.rangeDefaults(), values(2025, 2, 28, 23, 15, 30, 2025, 3, 1, 1, 15, 30));
    const auto [from, to] = page.rangeBounds(page.rangeDefaults());
    EXPECT_EQ(to - from, 7200000);
}

TEST(RangeDialog, NoFilesGiveTheEpochInLocalTime) {
    TempServices env(Clock::fixed(0, kZone));
    MyHomePageState page(env.services);
    // Instant 0 is 08:00 in this zone, eight hours ahead of UTC.
    EXPECT_EQ(page.rangeDefaults(), values(1970, 1, 1, 6, 0, 0, 1970, 1, 1, 8, 0, 0));
    EXPECT_TRUE(page.rangeAcceptable(page.rangeDefaults()));
}

TEST(RangeDialog, DayCarriesOverAndEndMustBeLater) {
    TempServices env(Clock::fixed(0, kZone));
    MyHomePageState page(env.services);
    // February 2025 has 28 days, so day 31 runs three days over, to 3 March.
    EXPECT_EQ(page.rangeTime(2025, 2, 31, 0, 0, 0),
              QDateTime(QDate(2025, 3, 3), QTime(0, 0), kZone).toMSecsSinceEpoch());
    EXPECT_EQ(page.rangeTime(2025, 4, 31, 12, 0, 0),
              QDateTime(QDate(2025, 5, 1), QTime(12, 0), kZone).toMSecsSinceEpoch());
    EXPECT_FALSE(page.rangeAcceptable(values(2025, 3, 1, 0, 0, 0, 2025, 3, 1, 0, 0, 0)));
    EXPECT_FALSE(page.rangeAcceptable(values(2025, 3, 1, 0, 0, 1, 2025, 3, 1, 0, 0, 0)));
    // The start carries over to 3 March 00:00:00, one second before the end.
    EXPECT_TRUE(page.rangeAcceptable(values(2025, 2, 31, 0, 0, 0, 2025, 3, 3, 0, 0, 1)));
}
} // namespace
