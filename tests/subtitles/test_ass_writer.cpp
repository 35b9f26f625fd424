/*
 * Checks the subtitle text from single values up to the finished file. linesOf puts one
 * SubtitleItem through a new DialogueText, and the line tests compare its output with literal
 * text. The offset and local date formatters are instead compared with getTimePeriod and
 * formatLocal over many inputs. The file tests call generateAssFile in a temporary folder, where a
 * pinned or hand-driven clock decides the file name, so even the test about waiting for the next
 * second takes no real time.
 */
#include "shell/utf8.h"
#include "subtitle_test_util.h"
#include "subtitles/ass_text.h"

#include <gtest/gtest.h>

#include <random>

using namespace subtest;

namespace {
// The offsets in the lines are counted from first, the time of the first item. append returns a
// begin and end position in out; text, when given, receives that slice, which is the text field of
// the Style0 line without its newline.
std::string linesOf(const SubtitleItem& item, qint64 first, const Clock& clock, std::string* text = nullptr) {
    DialogueText writer(clock, first);
    std::string out;
    const auto [begin, end] = writer.append(out, item);
    if (text)
        *text = out.substr(begin, end - begin);
    return out;
}

TEST(DialogueLines, TheDescribedExample) {
    // 2025-03-01 10:00:05 UTC, five seconds after the first item.
    SubtitleItem item(1740823205000LL);
    // In slot order: depth, speed, gamma, heading, pitch, roll. Depth is in thousandths and the
    // three angles in hundredths, so the two 12345s print as 12.3 and 123.45. The absent gamma
    // prints as #, and it moves to the end of the second line.
    item.values = {12345, 40, kAbsentValue, 12345, -1234, 4567};
    std::string text;
    EXPECT_EQ(linesOf(item, item.time - 5000, Clock::fixed(0, QTimeZone::utc()), &text),
              "Dialogue: 0,00:00:05.000,00:00:06.000,Style0,,,,,,2025-03-01 10:00:05 深度12.3 速度40\n"
              "Dialogue: 0,00:00:05.000,00:00:06.000,Style1,,,,,,方位123.45 俯仰-12.34 横滚45.67 伽玛#\n");
    EXPECT_EQ(text, "2025-03-01 10:00:05 深度12.3 速度40");
}

TEST(DialogueLines, LocalTimeAndLongOffsets) {
    // The date is the item's local time in the clock's zone; offsets beyond 99 hours widen.
    const SubtitleItem item(kT0 + 360000000);
    // 360000000 ms is 100 hours, or 4 days and 4 hours: 1 March 10:00 becomes 5 March 14:00, and
    // the hour field takes three digits instead of wrapping.
    EXPECT_EQ(linesOf(item, kT0, pinnedClock()),
              "Dialogue: 0,100:00:00.000,100:00:01.000,Style0,,,,,,2025-03-05 14:00:00 深度# 速度#\n"
              "Dialogue: 0,100:00:00.000,100:00:01.000,Style1,,,,,,方位# 俯仰# 横滚# 伽玛#\n");
}

// One stored integer and the text it must give after its slot's label.
struct ValueCase {
    int slot;
    qint64 value;
    const char* shown;
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ValueCase.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << "slot " << c.slot << " value "
        << (c.value == kAbsentValue ? std::string("absent") : std::to_string(c.value));
}
class ValueText : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueText, FixedPointOfTheExactBinaryValue) {
    const ValueCase& c = GetParam();
    SubtitleItem item(kT0);
    // The other five slots keep the absent value of a new item.
    item.values[c.slot] = c.value;
    // Indexed by slot number, which is not the order of display. Heading has no leading space
    // because it opens the text of the second line.
    static const char* const labels[] = {" 深度", " 速度", " 伽玛", "方位", " 俯仰", " 横滚"};
    const std::string lines = linesOf(item, kT0, pinnedClock());
    const std::string expected = std::string(labels[c.slot]) + c.shown;
    // The value ends at a space or the end of its line.
    const size_t at = lines.find(expected);
    ASSERT_NE(at, std::string::npos) << lines;
    // The search alone would accept extra digits: "12.3" is also found at the start of "12.34".
    // The character that follows shows that the number has ended.
    const char after = lines[at + expected.size()];
    EXPECT_TRUE(after == ' ' || after == '\n') << lines;
}

// Depth is rounded from the double, not from the integer. 12350 becomes 12.35, whose nearest
// double is slightly low, so it prints 12.3; rounding the thousandths themselves would give 12.4.
// An exact tie such as 0.25 goes away from zero, where ties-to-even would give 0.2. 65535996 shows
// the carry running through to 65536.0.
INSTANTIATE_TEST_SUITE_P(
    Slots, ValueText,
    testing::Values(ValueCase{SlotDepth, 250, "0.3"}, // 0.25 exactly: a tie, away from zero
                    ValueCase{SlotDepth, -250, "-0.3"},
                    ValueCase{SlotDepth, 12350, "12.3"}, // the double nearest 12.35 lies below it
                    ValueCase{SlotDepth, -12350, "-12.3"}, ValueCase{SlotDepth, 12950, "12.9"},
                    ValueCase{SlotDepth, 1050, "1.1"}, // the double nearest 1.05 lies above it
                    ValueCase{SlotDepth, 0, "0.0"}, ValueCase{SlotDepth, 65535996, "65536.0"},
                    ValueCase{SlotSpeed, 0, "0"}, ValueCase{SlotSpeed, 65535, "65535"},
                    ValueCase{SlotGamma, 4660, "4660"}, ValueCase{SlotHeading, 12345, "123.45"},
                    ValueCase{SlotHeading, 0, "0.00"}, ValueCase{SlotHeading, 115, "1.15"},
                    ValueCase{SlotPitch, -1234, "-12.34"}, ValueCase{SlotPitch, -99999, "-999.99"},
                    ValueCase{SlotRoll, 5, "0.05"}, ValueCase{SlotRoll, -5, "-0.05"},
                    ValueCase{SlotRoll, kAbsentValue, "#"}),
    SpelledName());

TEST(TimePeriod, SameTextAsTheSharedHelper) {
    // The hand-picked values sit on both sides of the second, minute, hour and 100-hour steps,
    // with two negative durations. The seed is constant, so a failure can be repeated.
    std::mt19937_64 rng(7);
    std::vector<qint64> durations{0,       1,       999,     1000,      59999,     60000,
                                  3599999, 3600000, 3723004, 359999999, 360000000, 31LL * 86400000 + 1000,
                                  -1,      -1000};
    for (int i = 0; i < 2000; ++i)
        durations.push_back(std::uniform_int_distribution<qint64>(0, 40LL * 86400000)(rng));
    for (qint64 d : durations) {
        std::string out;
        appendTimePeriod(out, d);
        EXPECT_EQ(out, getTimePeriod(d).toStdString()) << d;
    }
}

// The fast date text must equal QLocale's in every zone, across offset changes, going
// forward second by second (the writer's pattern) and jumping about.
TEST(LocalTimeText, SameTextAsFormatLocal) {
    // The mix covers half-hour and quarter-hour offsets, a daylight saving shift of only 30
    // minutes (Lord Howe) and zones with no shift in the tested years.
    const char* zones[] = {"UTC",
                           "Asia/Shanghai",
                           "Europe/Berlin",
                           "America/New_York",
                           "Australia/Lord_Howe",
                           "America/St_Johns",
                           "Asia/Kathmandu",
                           "Pacific/Chatham",
                           "Africa/Casablanca",
                           "Europe/Dublin"};
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    std::mt19937_64 rng(11);
    int zonesChecked = 0;
    for (const char* name : zones) {
        const QTimeZone zone{QByteArray(name)};
        // A zone missing from the system's database is skipped; the count checked at the end keeps
        // the test from passing with nearly all of them skipped.
        if (!zone.isValid())
            continue;
        ++zonesChecked;
        const Clock clock = Clock::fixed(0, zone);
        // One object serves all checks of a zone, so whatever it keeps from one call is put to the
        // test by the next.
        LocalTimeText text(zone);
        // ASSERT_EQ leaves just this lambda, which must therefore return void; the loops around it
        // go on after a mismatch.
        auto check = [&](qint64 ms) {
            std::string out;
            text.append(out, ms);
            ASSERT_EQ(out, formatLocal(ms, pattern, clock).toStdString()) << name << " at " << ms;
        };
        const QDateTime from(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
        const QDateTime to(QDate(2027, 1, 1), QTime(0, 0), QTimeZone::utc());
        // Seven instants around each offset change, from three seconds before to three seconds
        // after.
        for (const QTimeZone::OffsetData& t : zone.transitions(from, to)) {
            const qint64 at = t.atUtc.toMSecsSinceEpoch();
            for (qint64 ms = at - 3000; ms <= at + 3000; ms += 1000)
                check(ms);
        }
        // The half second must be dropped, not rounded up. A step of 7 hours and 1 second moves
        // through the hours of the day and shifts the seconds too.
        for (qint64 ms = from.toMSecsSinceEpoch() + 500; ms < to.toMSecsSinceEpoch();
             ms += 7 * 3600000 + 1000)
            check(ms);
        // Times before 1970 are negative, and there division toward zero would pick the wrong
        // second: -1500 ms belongs to second 58, not 59.
        for (int i = 0; i < 500; ++i) // 1900 to 2100, in random order
            check(std::uniform_int_distribution<qint64>(-2208988800000LL, 4102444800000LL)(rng));
    }
    EXPECT_GE(zonesChecked, 5);
}

TEST(HeaderAsset, AdvancedSubStationAlphaEndingAtTheEventsFormat) {
    QStringList console;
    const QByteArray header =
        loadAssHeader(QString::fromLatin1(kAssHeaderResource), [&](const QString& line) { console << line; });
    EXPECT_TRUE(console.isEmpty()) << console.join('\n').toStdString();
    // ffmpeg recognises the format only from this first line, so no byte-order mark either.
    EXPECT_TRUE(header.startsWith("[Script Info]\n"));
    EXPECT_FALSE(header.contains('\r'));
    EXPECT_TRUE(isValidUtf8(std::string_view(header.constData(), static_cast<size_t>(header.size()))));
    // The leading newline ties each match to the start of a line.
    for (const char* line : {"\nScriptType: v4.00+\n", "\nPlayResX: 1920\n", "\nPlayResY: 1080\n",
                             "\n[V4+ Styles]\n", "\nStyle: Style0,", "\nStyle: Style1,"})
        EXPECT_TRUE(header.contains(line)) << line;
    // Dialogue lines are appended straight after this text, so it must end with a newline. The ten
    // fields named here explain the six commas between the style name and the text.
    EXPECT_TRUE(header.endsWith(
        "\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"));
}

TEST(HeaderAsset, MissingAssetFallsBack) {
    QStringList console;
    // The fallback is a header too, so the caller still gets bytes to write; the one console line
    // is what tells the two cases apart.
    const QByteArray header = loadAssHeader(QStringLiteral(":/assets/no-such-header.ass"),
                                            [&](const QString& line) { console << line; });
    EXPECT_EQ(header, QByteArray("header of ass\n"));
    ASSERT_EQ(console.size(), 1);
    EXPECT_TRUE(console[0].contains(QLatin1String("no-such-header.ass")));
}

TEST(AssFile, OneItemGridIsHeaderTwoLinesAndAnEmptyLine) {
    Documents docs;
    Captured captured;
    const GenerateResult result =
        generateAssFile({SubtitleItem(kT0)}, docs.data(), pinnedClock(), captured.options());
    ASSERT_TRUE(result.written()) << result.reason.toStdString();
    EXPECT_EQ(result.path, docs.data(QString::fromLatin1(kPinnedFileName)));
    EXPECT_EQ(readFile(result.path),
              loadAssHeader(QString::fromLatin1(kAssHeaderResource), {}) +
                  "Dialogue: 0,00:00:00.000,00:00:01.000,Style0,,,,,,2025-03-01 10:00:00 深度# 速度#\n"
                  "Dialogue: 0,00:00:00.000,00:00:01.000,Style1,,,,,,方位# 俯仰# 横滚# 伽玛#\n"
                  "\n");
    EXPECT_TRUE(captured.console.isEmpty());
    // The listing includes hidden temporaries, so this also shows that none is left behind.
    EXPECT_EQ(docs.subtitleFiles(), QStringList{QString::fromLatin1(kPinnedFileName)});
}

// Two runs in the same second: the second never replaces the first's file, it waits for the next
// second and takes that name (the clock here moves only when the writer waits).
TEST(AssFile, ANameTakenWaitsForTheNextSecond) {
    Documents docs;
    const QByteArray earlier(100000, 'x');
    writeFile(docs.data(QString::fromLatin1(kPinnedFileName)), earlier);
    // Starting 250 ms into the taken second leaves 750 ms to the next one, the single wait
    // expected below. The clock and the sleep hook share this value.
    auto now = std::make_shared<qint64>(pinnedClock().now() + 250);
    const Clock clock{[now] { return *now; }, pinnedClock().zone};
    GenerateOptions options;
    QList<qint64> waits;
    // Moving the clock here stands in for sleeping; without it the time would stay in the second
    // whose name is taken.
    options.sleepMs = [&](qint64 ms) {
        waits.append(ms);
        *now += ms;
    };
    const GenerateResult result = generateAssFile({SubtitleItem(kT0)}, docs.data(), clock, options);
    ASSERT_TRUE(result.written()) << result.reason.toStdString();
    EXPECT_EQ(QFileInfo(result.path).fileName(), QStringLiteral("sub_250302_080911.ass"));
    EXPECT_EQ(waits, QList<qint64>{750});
    EXPECT_EQ(readFile(docs.data(QString::fromLatin1(kPinnedFileName))), earlier);
    EXPECT_EQ(docs.subtitleFiles(),
              (QStringList{QString::fromLatin1(kPinnedFileName), QStringLiteral("sub_250302_080911.ass")}));
}

TEST(AssFile, WriteFailureIsReported) {
    Documents docs;
    // A folder where the file should go: the open fails even for root.
    QDir().mkpath(docs.data(QString::fromLatin1(kPinnedFileName)));
    const GenerateResult result = generateAssFile({SubtitleItem(kT0)}, docs.data(), pinnedClock(), {});
    EXPECT_EQ(result.status, GenerateStatus::WriteFailed);
    EXPECT_TRUE(result.path.isEmpty());
    EXPECT_TRUE(result.reason.contains(QString::fromLatin1(kPinnedFileName))) << result.reason.toStdString();
    // The obstacle must survive: a failed run may not remove or replace what already bears the
    // name.
    EXPECT_TRUE(QFileInfo(docs.data(QString::fromLatin1(kPinnedFileName))).isDir());
}
} // namespace
