/*
 * Pins the exact text and numbers that the time, size and rounding helpers return, mostly as
 * tables of input and expected output. Each row is a small struct that runs as its own test: the
 * suite's TEST_P compares one helper's result with the row, and PrintTo shows the row in
 * GoogleTest's output. Helpers that depend on the current time get a Clock::fixed with an explicit
 * zone, so no result hangs on when or where the tests run. The last test checks the paths that a
 * Services object derives from its documents folder.
 */
#include "shell/define.h"
#include "store/services.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <stdexcept>

namespace {
// Local time zone of the fixed clocks: one with an offset so UTC-only mistakes show.
const QTimeZone kZone(QByteArrayLiteral("Asia/Shanghai"));

// Turns a wall-clock time in kZone into epoch milliseconds. 15:00 in Shanghai is 07:00 UTC, so a
// helper that read the fields in UTC would give another hour and, before 08:00 local, another
// date.
qint64 localMs(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), kZone).toMSecsSinceEpoch();
}

struct SpanCase {
    qint64 start, end;
    const char* text;
};
class CalcTimeSpan : public testing::TestWithParam<SpanCase> {};
TEST_P(CalcTimeSpan, Formats) {
    EXPECT_EQ(calcTimeSpan(GetParam().start, GetParam().end), QString::fromUtf8(GetParam().text));
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// struct; without it a failing case would be shown as raw bytes.
void PrintTo(const SpanCase& c, std::ostream* os) {
    *os << c.text;
}
// Part seconds are dropped, not rounded: 59999 ms is still "59s". Hours are the largest unit, so
// 90061000 ms, a day and 1h1m1s, reads "25h1m1s". A negative span is never split into minutes:
// -61000 ms stays "-61s".
INSTANTIATE_TEST_SUITE_P(Spans, CalcTimeSpan,
                         testing::Values(SpanCase{0, 59999, "59s"}, SpanCase{0, 60000, "1m0s"},
                                         SpanCase{0, 3599999, "59m59s"}, SpanCase{0, 3600000, "1h0m0s"},
                                         SpanCase{0, 90061000, "25h1m1s"}, SpanCase{1000, 0, "-1s"},
                                         SpanCase{0, 999, "0s"}, SpanCase{0, -61000, "-61s"}),
                         SpelledName());

struct PeriodCase {
    qint64 duration;
    const char* text;
};
class GetTimePeriod : public testing::TestWithParam<PeriodCase> {};
TEST_P(GetTimePeriod, Formats) {
    EXPECT_EQ(getTimePeriod(GetParam().duration), QString::fromUtf8(GetParam().text));
}
void PrintTo(const PeriodCase& c, std::ostream* os) {
    *os << c.text;
}
// 3723004 is 3600000 + 2 * 60000 + 3 * 1000 + 4. Hours are padded to two digits but may take more,
// and they don't wrap at a day: 360000000 ms is 100 hours.
INSTANTIATE_TEST_SUITE_P(Durations, GetTimePeriod,
                         testing::Values(PeriodCase{0, "00:00:00.000"}, PeriodCase{3723004, "01:02:03.004"},
                                         PeriodCase{360000000, "100:00:00.000"},
                                         PeriodCase{86399999, "23:59:59.999"}),
                         PrintedName());

struct BytesCase {
    qint64 size;
    const char* text;
};
class FormatBytes : public testing::TestWithParam<BytesCase> {};
TEST_P(FormatBytes, Formats) {
    EXPECT_EQ(formatBytes(GetParam().size), QString::fromUtf8(GetParam().text));
}
// Prints the size because the texts repeat: 0 and -5 both give "0 B", and 1024 and 1029 both give
// "1.00 KB".
void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.size;
}
// Zero and negative sizes give a bare "0 B" without decimals. 1152 / 1024 is exactly 1.125, a tie
// that goes up to 1.13. TB is the last unit, so 1024 to the fifth power stays "1024.00 TB".
INSTANTIATE_TEST_SUITE_P(Sizes, FormatBytes,
                         testing::Values(BytesCase{0, "0 B"}, BytesCase{-5, "0 B"}, BytesCase{1, "1.00 B"},
                                         BytesCase{1023, "1023.00 B"}, BytesCase{1024, "1.00 KB"},
                                         BytesCase{1152, "1.13 KB"}, BytesCase{1048576, "1.00 MB"},
                                         BytesCase{1126,
                                                   "1.10 KB"}, // 1.099609375: not a tie, rounds up normally
                                         BytesCase{1029, "1.00 KB"}, // 1.0048828125: below the tie
                                         BytesCase{1024LL * 1024 * 1024 * 1024 * 1024, "1024.00 TB"}),
                         SpelledName());

struct FixedCase {
    double value;
    int decimals;
    const char* text;
};
class FormatFixed : public testing::TestWithParam<FixedCase> {};
TEST_P(FormatFixed, RoundsExactValueTiesAwayFromZero) {
    EXPECT_EQ(formatFixed(GetParam().value, GetParam().decimals), QString::fromUtf8(GetParam().text));
}
void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << c.text;
}
// Rounding looks at the value the double really holds. 0.25 and 0.0625 are exact in binary, so
// they are true ties and go away from zero, where half-to-even would give 0.2 and 0.062. 12.35 is
// stored slightly below its decimal form, so it is no tie and becomes 12.3.
INSTANTIATE_TEST_SUITE_P(Values, FormatFixed,
                         testing::Values(FixedCase{0.25, 1, "0.3"}, FixedCase{-0.25, 1, "-0.3"},
                                         FixedCase{12.35, 1, "12.3"}, FixedCase{-12.34, 2, "-12.34"},
                                         FixedCase{100.0, 3, "100.000"}, FixedCase{-0.125, 3, "-0.125"},
                                         FixedCase{1048575.875, 3, "1048575.875"},
                                         FixedCase{0.0625, 3, "0.063"}, FixedCase{-0.0625, 3, "-0.063"},
                                         FixedCase{9.995, 2, "9.99"}, // the double below 9.995
                                         FixedCase{9.5, 0, "10"}, FixedCase{0.0, 1, "0.0"},
                                         FixedCase{-999.99, 2, "-999.99"}, FixedCase{99.995, 2, "100.00"}),
                         SpelledName());

struct ShortCase {
    qint64 time;
    const char* text;
};
class FormatTimeShort : public testing::TestWithParam<ShortCase> {};
TEST_P(FormatTimeShort, ComparesCalendarFields) {
    const Clock clock = Clock::fixed(localMs(2025, 3, 10, 15, 0, 0), kZone);
    EXPECT_EQ(formatTimeShort(GetParam().time, clock), QString::fromUtf8(GetParam().text));
}
void PrintTo(const ShortCase& c, std::ostream* os) {
    *os << c.text;
}
// The same day shows the time alone, another day of the same year adds month and day, and another
// year adds the year too. Elapsed hours don't count: 22:10:05 the evening before is under 24 hours
// away and still gets its date. Midnight of 10 March belongs to today, although in UTC it is still
// 9 March.
INSTANTIATE_TEST_SUITE_P(Times, FormatTimeShort,
                         testing::Values(ShortCase{localMs(2025, 3, 10, 9, 5, 7), "09:05:07"},
                                         ShortCase{localMs(2025, 3, 9, 22, 10, 5), "03-09 22:10:05"},
                                         ShortCase{localMs(2025, 3, 11, 0, 0, 1), "03-11 00:00:01"},
                                         ShortCase{localMs(2025, 12, 31, 23, 59, 59), "12-31 23:59:59"},
                                         ShortCase{localMs(2024, 12, 31, 23, 0, 0), "2024-12-31 23:00:00"},
                                         ShortCase{localMs(2025, 3, 10, 0, 0, 0), "00:00:00"}),
                         PrintedName());

// The limit is 100,000,000 days of 86400000 ms on either side of the epoch. The upper limit itself
// is accepted, and one millisecond beyond it on either side throws.
TEST(FormatTimeShortRange, FailsOutsideRepresentableDates) {
    const Clock clock = Clock::fixed(0, kZone);
    EXPECT_NO_THROW(formatTimeShort(8640000000000000LL, clock));
    EXPECT_THROW(formatTimeShort(8640000000000001LL, clock), std::out_of_range);
    EXPECT_THROW(formatTimeShort(-8640000000000001LL, clock), std::out_of_range);
}

// The 999 ms must be cut off; rounding would show 07:08:10. The compact form is year, month and
// day in two digits each, an underscore, then the time without colons.
TEST(NowFormats, UseTheClockAndZone) {
    const Clock clock = Clock::fixed(localMs(2025, 3, 1, 7, 8, 9, 999), kZone);
    EXPECT_EQ(formatTimeNowShort(clock), QStringLiteral("07:08:09"));
    EXPECT_EQ(formatTimeNowCompact(clock), QStringLiteral("250301_070809"));
}

struct NextCase {
    int hour, minute;
    qint64 expected;
};
class GetUnixTimestampMillis : public testing::TestWithParam<NextCase> {};
TEST_P(GetUnixTimestampMillis, NextOccurrence) {
    const Clock clock = Clock::fixed(localMs(2025, 3, 10, 10, 30, 40, 500), kZone);
    EXPECT_EQ(getUnixTimestampMillis(GetParam().hour, GetParam().minute, clock), GetParam().expected);
}
// Padding keeps the names apart: without it 1:11 and 11:1 would both read "At111". 10:30 gives
// "At1030".
void PrintTo(const NextCase& c, std::ostream* os) {
    *os << "At"
        << QStringLiteral("%1%2")
               .arg(c.hour, 2, 10, QLatin1Char('0'))
               .arg(c.minute, 2, 10, QLatin1Char('0'))
               .toStdString();
}
// The clock stands at 10:30:40.500. The running minute still counts as today, so 10:30 gives a
// moment 40.5 seconds in the past, while 10:29 and 0:00 have gone by and move on by 86400000 ms.
INSTANTIATE_TEST_SUITE_P(Slots, GetUnixTimestampMillis,
                         testing::Values(NextCase{10, 30, localMs(2025, 3, 10, 10, 30, 0)},
                                         NextCase{10, 29, localMs(2025, 3, 10, 10, 29, 0) + 86400000},
                                         NextCase{0, 0, localMs(2025, 3, 10, 0, 0, 0) + 86400000},
                                         NextCase{10, 31, localMs(2025, 3, 10, 10, 31, 0)},
                                         NextCase{23, 59, localMs(2025, 3, 10, 23, 59, 0)}),
                         PrintedName());

TEST(GetUnixTimestampMillisDst, AddsExactly24HoursNotOneCalendarDay) {
    // The evening before the spring-forward night in Berlin: tomorrow's 09:00 is only 23
    // hours after today's, but the rule adds 86400000 ms.
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    const qint64 now = QDateTime(QDate(2025, 3, 29), QTime(20, 0), berlin).toMSecsSinceEpoch();
    const qint64 todayNine = QDateTime(QDate(2025, 3, 29), QTime(9, 0), berlin).toMSecsSinceEpoch();
    // 20:00 is past nine, so the result moves on a day. 24 hours after 09:00 on 29 March is 10:00
    // on Berlin's clocks the next day, since the night skips an hour.
    EXPECT_EQ(getUnixTimestampMillis(9, 0, Clock::fixed(now, berlin)), todayNine + 86400000);
}

// Each Services has its own documents folder, so tests and vesk-cli never touch the user's.
TEST(DocumentsDirectory, TheServicesDocumentsFolderHoldsTheDataFolder) {
    Services services(QStringLiteral("/tmp/vesk-docs"), Clock::fixed(0, kZone));
    EXPECT_EQ(services.documents, QStringLiteral("/tmp/vesk-docs"));
    EXPECT_EQ(services.files.folder(), QStringLiteral("/tmp/vesk-docs/.vesk.data"));
    EXPECT_EQ(services.files.pathOf(QStringLiteral("1-7.txt")),
              QStringLiteral("/tmp/vesk-docs/.vesk.data/1-7.txt"));
    EXPECT_EQ(services.clock.now(), 0);
    // This call takes no Services, so the test asks only that it yields some folder and pins no
    // path.
    EXPECT_FALSE(getDocumentsDirectory().isEmpty());
}
} // namespace
