// The one time grammar of every command line, in two zones and across both daylight-saving
// changes of one of them; the shifts of --offset; the zone names of --tz.
#include "shell/time_grammar.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <limits>

namespace {

// 2025-09-01 12:00:00 UTC: 20:00 in Shanghai (UTC+8 all year), 14:00 in Berlin (summer time).
constexpr qint64 kNoonUtc = 1756728000000LL;
// Berlin in 2025: at 01:00 UTC on 30 March the clocks go from 02:00 to 03:00; at 01:00 UTC on
// 26 October from 03:00 back to 02:00, so 02:00 to 03:00 comes twice.
constexpr qint64 kSpringChangeUtc = 1743296400000LL;
constexpr qint64 kAutumnChangeUtc = 1761440400000LL;
// 02:30 on the autumn day lies this far before the change when read at +02:00 (00:30 UTC), and
// this far after it when read at +01:00 (01:30 UTC).
constexpr qint64 kHalfHour = 1800000;
// Marks a refusal in both tables below. Zero and negative numbers are real results here ("0" is a
// shift, "@-1000" a time), so the marker has to be a value that no case expects.
constexpr qint64 kRefused = std::numeric_limits<qint64>::min();

struct TimeCase {
    const char* name;
    const char* zone;
    const char* text;
    qint64 utcMs;              // kRefused: refused
    // Only looked for inside the message, so the wording around it may change without breaking the
    // case.
    const char* errorHas = ""; // a piece of the refusal's message
};
void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeGrammar : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeGrammar, ReadsEveryFormInTheGivenZone) {
    const TimeCase& c = GetParam();
    const QTimeZone zone(QByteArray(c.zone));
    // Stops here if the system does not know the zone; otherwise a machine without zone data would
    // look like a fault in the parser.
    ASSERT_TRUE(zone.isValid()) << c.zone << " (is tzdata installed?)";
    QString error;
    const auto ms = parseTimeText(QString::fromUtf8(c.text), zone, &error);
    if (c.utcMs == kRefused) {
        // An assertion rather than an expectation: if the text was accepted after all, there is no
        // refusal message worth checking.
        ASSERT_FALSE(ms) << *ms;
        // The message has to stay on one line, whatever text was refused.
        EXPECT_FALSE(error.contains(QLatin1Char('\n'))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorHas))) << error.toStdString();
    } else {
        // Guards the dereference below and shows the parser's own reason when a good text is
        // refused.
        ASSERT_TRUE(ms) << error.toStdString();
        // The printed difference helps to find the cause: 3600000 ms off, for instance, points to
        // the wrong side of a clock change.
        EXPECT_EQ(*ms, c.utcMs) << *ms - c.utcMs << " ms off";
    }
}

// An offset or Z in the text overrides the zone: 07:00-05:00 and 17:30+05:30 are both 12:00 UTC.
// That is also why 02:30 in the Berlin gap is refused when bare but accepted as 02:30+01:00, which
// is 01:30 UTC, half an hour after the change. The empty first argument leaves the test names
// without a prefix.
INSTANTIATE_TEST_SUITE_P(
    , TimeGrammar,
    testing::Values(
        // Every form, in a zone without daylight saving.
        TimeCase{"ShanghaiMinutes", "Asia/Shanghai", "2025-09-01 20:00", kNoonUtc},
        TimeCase{"ShanghaiMinutesWithT", "Asia/Shanghai", "2025-09-01T20:00", kNoonUtc},
        TimeCase{"ShanghaiSeconds", "Asia/Shanghai", "2025-09-01 20:00:00", kNoonUtc},
        TimeCase{"ShanghaiMillis", "Asia/Shanghai", "2025-09-01T20:00:00.250", kNoonUtc + 250},
        TimeCase{"ShanghaiTenths", "Asia/Shanghai", "2025-09-01T20:00:00.5", kNoonUtc + 500},
        TimeCase{"ShanghaiUtc", "Asia/Shanghai", "2025-09-01T12:00:00Z", kNoonUtc},
        TimeCase{"ShanghaiUtcMinutes", "Asia/Shanghai", "2025-09-01 12:00Z", kNoonUtc},
        TimeCase{"ShanghaiWestOffset", "Asia/Shanghai", "2025-09-01T07:00:00-05:00", kNoonUtc},
        TimeCase{"ShanghaiHalfHourOffset", "Asia/Shanghai", "2025-09-01T17:30:00.250+05:30", kNoonUtc + 250},
        TimeCase{"ShanghaiEpoch", "Asia/Shanghai", "@1756728000000", kNoonUtc},
        TimeCase{"ShanghaiEpochBefore1970", "Asia/Shanghai", "@-1000", -1000},
        // The same forms where the zone keeps daylight saving.
        TimeCase{"BerlinSummer", "Europe/Berlin", "2025-09-01 14:00", kNoonUtc},
        TimeCase{"BerlinSummerMillis", "Europe/Berlin", "2025-09-01T14:00:00.250", kNoonUtc + 250},
        TimeCase{"BerlinUtc", "Europe/Berlin", "2025-09-01T12:00:00Z", kNoonUtc},
        TimeCase{"BerlinOffset", "Europe/Berlin", "2025-09-01T20:00+08:00", kNoonUtc},
        TimeCase{"BerlinEpoch", "Europe/Berlin", "@1756728000000", kNoonUtc},
        TimeCase{"BerlinWinter", "Europe/Berlin", "2025-01-15 13:00", 1736942400000LL},
        // Spring: the last moments before the gap, its end, and a time inside it.
        TimeCase{"BerlinBeforeTheGap", "Europe/Berlin", "2025-03-30 01:59:58", kSpringChangeUtc - 2000},
        TimeCase{"BerlinAfterTheGap", "Europe/Berlin", "2025-03-30 03:00", kSpringChangeUtc},
        TimeCase{"BerlinInTheGap", "Europe/Berlin", "2025-03-30 02:30", kRefused,
                 "on 2025-03-30 the clocks went forward from 02:00 to 03:00"},
        TimeCase{"BerlinGapStart", "Europe/Berlin", "2025-03-30T02:00:00.000", kRefused,
                 "does not exist in Europe/Berlin"},
        TimeCase{"BerlinInTheGapWithOffset", "Europe/Berlin", "2025-03-30T02:30+01:00",
                 kSpringChangeUtc + kHalfHour},
        TimeCase{"BerlinInTheGapInUtc", "Europe/Berlin", "2025-03-30T00:59:58Z", kSpringChangeUtc - 2000},
        // Autumn: a time that comes twice is the first unless an offset picks the second.
        TimeCase{"BerlinRepeatedIsFirst", "Europe/Berlin", "2025-10-26 02:30", kAutumnChangeUtc - kHalfHour},
        TimeCase{"BerlinRepeatedSummerOffset", "Europe/Berlin", "2025-10-26T02:30+02:00",
                 kAutumnChangeUtc - kHalfHour},
        TimeCase{"BerlinRepeatedWinterOffset", "Europe/Berlin", "2025-10-26T02:30+01:00",
                 kAutumnChangeUtc + kHalfHour},
        TimeCase{"BerlinAfterTheRepeat", "Europe/Berlin", "2025-10-26 03:00",
                 kAutumnChangeUtc + 2 * kHalfHour},
        // Not times.
        TimeCase{"DateAlone", "Asia/Shanghai", "2025-09-01", kRefused, "is not a time such as"},
        TimeCase{"NoSuchDay", "Asia/Shanghai", "2025-02-29 00:00", kRefused, "there is no day 2025-02-29"},
        TimeCase{"HourOutOfRange", "Asia/Shanghai", "2025-09-01 24:00", kRefused, "hours run 00-23"},
        TimeCase{"OffsetOutOfRange", "Asia/Shanghai", "2025-09-01T12:00+24:00", kRefused, "not an offset"},
        TimeCase{"OffsetWithoutColon", "Asia/Shanghai", "2025-09-01T12:00+0800", kRefused, "is not a time"},
        TimeCase{"OneDigitMonth", "Asia/Shanghai", "2025-9-01 12:00", kRefused, "is not a time"},
        TimeCase{"FourDecimals", "Asia/Shanghai", "2025-09-01 12:00:00.1234", kRefused, "is not a time"},
        TimeCase{"EpochNotANumber", "Asia/Shanghai", "@12x", kRefused, "is not a time"},
        TimeCase{"Words", "Asia/Shanghai", "yesterday", kRefused, "\"yesterday\" is not a time"},
        TimeCase{"Empty", "Asia/Shanghai", "", kRefused, "is not a time"}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

TEST(TimeGrammarHelp, LinesFitTheHelpTexts) {
    // Checked line by line, so a longer help text is fine as long as each line stays within 78
    // characters.
    for (const QString& line : timeGrammarHelp().split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 78) << line.toStdString();
}

struct ShiftCase {
    const char* text;
    qint64 ms; // kRefused: refused
};
// The quotes make blanks and the empty text visible in a failure report.
void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}
class Shift : public testing::TestWithParam<ShiftCase> {};
TEST_P(Shift, ReadsSecondsUnitsAndClockReadings) {
    QString error;
    const auto ms = parseShiftText(QString::fromUtf8(GetParam().text), &error);
    if (GetParam().ms == kRefused) {
        EXPECT_FALSE(ms) << *ms;
        EXPECT_TRUE(error.contains(QStringLiteral("is not a shift"))) << error.toStdString();
        // A refused text has no value, so the comparison and the round trip below must not be
        // reached.
        return;
    }
    // The round trip ties parser and printer together: 5400000 is printed as "1h30m", which has to
    // read back as 5400000. A change to one of them usually needs a matching change to the other.
    ASSERT_TRUE(ms) << error.toStdString();
    EXPECT_EQ(*ms, GetParam().ms);
    // What the suggestions print reads back as the same shift.
    EXPECT_EQ(parseShiftText(shiftText(*ms)), *ms) << shiftText(*ms).toStdString();
}
// A bare number counts seconds, and a leading sign covers the whole shift: "-00:00:03.2" is -3200.
// Units add up from large to small, so "1m2.5s" is 60000 + 2500 = 62500 while "30m1h" is refused.
// Blanks are accepted around the text but not inside it, and minutes in a clock reading stop below
// 60.
INSTANTIATE_TEST_SUITE_P(
    , Shift,
    testing::Values(ShiftCase{"2.4", 2400}, ShiftCase{"-2.5", -2500}, ShiftCase{"+3", 3000},
                    ShiftCase{"0", 0}, ShiftCase{"1h30m", 5400000}, ShiftCase{"-8h", -28800000},
                    ShiftCase{"90s", 90000}, ShiftCase{"1m2.5s", 62500}, ShiftCase{"14h", 50400000},
                    ShiftCase{"-00:00:03.2", -3200}, ShiftCase{"01:30:00", 5400000},
                    ShiftCase{" -8h ", -28800000}, ShiftCase{"", kRefused}, ShiftCase{"h", kRefused},
                    ShiftCase{"-", kRefused}, ShiftCase{"1.2345", kRefused}, ShiftCase{"8 h", kRefused},
                    ShiftCase{"1:60:00", kRefused}, ShiftCase{"--3", kRefused}, ShiftCase{"30m1h", kRefused},
                    ShiftCase{"soon", kRefused}));

TEST(ShiftWords, TextsForMessages) {
    EXPECT_EQ(shiftText(-28800000), QStringLiteral("-8h"));
    EXPECT_EQ(shiftText(5400000), QStringLiteral("1h30m"));
    EXPECT_EQ(shiftText(2400), QStringLiteral("2.4s"));
    // Zero still gets a unit, so the text is never empty.
    EXPECT_EQ(shiftText(0), QStringLiteral("0s"));
    EXPECT_EQ(durationWords(5400000), QStringLiteral("1 h 30 min"));
    // Unlike shiftText, durationWords drops the sign: it gives a length, and the sentence around
    // it has to say in which direction.
    EXPECT_EQ(durationWords(-45000), QStringLiteral("45 s"));
    EXPECT_EQ(durationWords(2400), QStringLiteral("2.4 s"));
    // The 59 seconds are left out: beside days and hours they no longer matter to the reader.
    EXPECT_EQ(durationWords(2 * 86400000LL + 3 * 3600000 + 59000), QStringLiteral("2 days 3 h"));
}

TEST(Zones, NamesAndHeaders) {
    QString error;
    EXPECT_TRUE(zoneFromName(QStringLiteral("UTC"), &error));
    EXPECT_TRUE(zoneFromName(QStringLiteral("Asia/Shanghai"), &error));
    // A well-formed but unknown name has to be refused, with a message that quotes it. All three
    // calls share `error`, so it is checked right after the call that fails.
    EXPECT_FALSE(zoneFromName(QStringLiteral("Mars/Olympus"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("\"Mars/Olympus\" is not a time zone"))) << error.toStdString();

    const QTimeZone berlin("Europe/Berlin");
    // The offset shown is the one in force at the given time, not a fixed property of the zone: in
    // September Berlin is at +02:00.
    EXPECT_EQ(zoneHeaderText(berlin, {kNoonUtc}), QStringLiteral("Europe/Berlin (UTC+02:00)"));
    // Two times one millisecond apart, on either side of the spring change, so both offsets have
    // to be listed, the earlier one first.
    EXPECT_EQ(zoneHeaderText(berlin, {kSpringChangeUtc - 1, kSpringChangeUtc}),
              QStringLiteral("Europe/Berlin (UTC+01:00, UTC+02:00)"));
    // For UTC the offset would add nothing, so the name stands alone.
    EXPECT_EQ(zoneHeaderText(QTimeZone::utc(), {kNoonUtc}), QStringLiteral("UTC"));
    // The argument is in seconds: 12600 is 3 * 3600 + 30 * 60. The minus applies to hours and
    // minutes together, giving -03:30; rounding down to whole hours first would wrongly give -04.
    EXPECT_EQ(utcOffsetText(-12600), QStringLiteral("UTC-03:30"));
}

} // namespace
