// Recording segments of a file.
#include "store_test_util.h"

#include "store/summary.h"

namespace {
constexpr qint64 T = 1741597200000LL;                                 // 2025-03-10 09:00:00 UTC
// The clock's day decides how a time is printed: the time alone for the same day, month and day
// added within the same year, the full date for another year.
const Clock kClock = Clock::fixed(1741618800000LL, QTimeZone::utc()); // 15:00 the same day

// A payload that is not valid base64, such as "!!!!", makes a record that still has a time but
// adds no bytes.
QByteArray rec(qint64 t, const char* payload = kTen) {
    return QByteArray::number(t) + ' ' + payload + '\n';
}

// One file and what its summary must be. The name matters as well as the content, since the model
// is taken from it; lines and durations run in parallel, newest segment first, with durations in
// ms; messages counts the console lines printed.
struct SegCase {
    const char* label;
    const char* name;
    QByteArray content;
    QStringList lines;
    QList<qint64> durations;
    int messages;
};
void PrintTo(const SegCase& c, std::ostream* os) {
    *os << c.label;
}

class Segments : public StoreDir, public testing::WithParamInterface<SegCase> {};
TEST_P(Segments, NewestFirst) {
    const SegCase& c = GetParam();
    write(QString::fromUtf8(c.name), c.content);
    ConsoleCapture console;
    const SummaryResult r = summarizeFile(path(QString::fromUtf8(c.name)),
                                          modelFromNameSecondPiece(QString::fromUtf8(c.name)), kClock);
    EXPECT_TRUE(r.exists);
    // Holds even for the cases whose content stops parsing midway: that is reported by a console
    // message only, while error stays empty and the segments already closed are returned.
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.durations, c.durations);
    EXPECT_EQ(console.lines().size(), c.messages) << console.lines().join('|').toStdString();
}
// A record joins the open segment if it starts at most 3000 ms after that segment's end. With ten
// bytes lasting 1000 ms, a start at T + 4000 leaves a pause of 3000 and joins, while T + 4001
// splits. An undecodable payload lasts 25000 ms, which moves the same limit to T + 28000. Without
// a model each byte counts 1 ms: the first record ends at T + 10, the one at T + 3010 just joins,
// and the total is 3020. A segment is emitted when the next one opens or the file ends, so a parse
// failure loses the one still open.
INSTANTIATE_TEST_SUITE_P(
    Files, Segments,
    testing::Values(
        SegCase{"two_segments",
                "1-7.txt",
                rec(T) + rec(T + 1000) + rec(T + 2000) + rec(T + 10000),
                {"09:00:10     09:00:11     #2 1s 10", "09:00:00     09:00:03     #1 3s 30"},
                {1000, 3000},
                0},
        SegCase{"pause_3000_joins",
                "1-7.txt",
                rec(T) + rec(T + 4000),
                {"09:00:00     09:00:05     #1 5s 20"},
                {5000},
                0},
        SegCase{"pause_3001_splits",
                "1-7.txt",
                rec(T) + rec(T + 4001),
                {"09:00:04     09:00:05     #2 1s 10", "09:00:00     09:00:01     #1 1s 10"},
                {1000, 1000},
                0},
        SegCase{"undecodable_lasts_25s",
                "1-7.txt",
                rec(T, "!!!!") + rec(T + 28000),
                {"09:00:00     09:00:29     #1 29s 10"},
                {29000},
                0},
        SegCase{"undecodable_then_too_late",
                "1-7.txt",
                rec(T, "!!!!") + rec(T + 28001),
                {"09:00:28     09:00:29     #2 1s 10", "09:00:00     09:00:25     #1 25s 0"},
                {1000, 25000},
                0},
        SegCase{"empty", "1-7.txt", "", {}, {}, 0},
        SegCase{"blank_and_one_word_lines_skipped",
                "1-7.txt",
                "\n" + rec(T) + "\t\n" + QByteArray::number(T + 500) + "\n" + rec(T + 1000) + "\n",
                {"09:00:00     09:00:02     #1 2s 20"},
                {2000},
                0},
        // A line of spaces has several (empty) words; its first does not parse.
        SegCase{"spaces_only_line_stops", "1-7.txt", rec(T) + "   \n" + rec(T + 1000), {}, {}, 1},
        SegCase{"further_words_ignored",
                "1-7.txt",
                QByteArray::number(T) + " " + kTen + " 7 x\n",
                {"09:00:00     09:00:01     #1 1s 10"},
                {1000},
                0},
        SegCase{"parse_failure_stops_open_segment_dropped",
                "1-7.txt",
                rec(T) + rec(T + 10000) + "abc " + kTen + "\n" + rec(T + 20000),
                {"09:00:00     09:00:01     #1 1s 10"},
                {1000},
                1},
        SegCase{"no_model_counts_bytes",
                "notes.txt",
                rec(T) + rec(T + 3010),
                {"09:00:00     09:00:03     #1 3s 20"},
                {3020},
                0},
        SegCase{"other_year_and_day",
                "1-7.txt",
                rec(1000000000000LL) + rec(T - 86400000),
                {"03-09 09:00:00     03-09 09:00:01     #2 1s 10",
                 "2001-09-09 01:46:40     2001-09-09 01:46:41     #1 1s 10"},
                {1000, 1000},
                0},
        // S stays 0 while times are not beyond 3000 ms after E = 0: no segment opens.
        SegCase{"times_near_zero_open_nothing", "1-7.txt", rec(0) + rec(1000) + rec(-5000), {}, {}, 0},
        // Beyond any calendar date: formatting fails, nothing is emitted, nothing overflows.
        SegCase{"extreme_times",
                "1-7.txt",
                rec(std::numeric_limits<qint64>::min()) + rec(std::numeric_limits<qint64>::max()),
                {},
                {},
                1},
        SegCase{"subtitle_file",
                "sub_250101_120000.ass",
                rec(T),
                {QStringLiteral("此文件内容不予以显示")},
                {0},
                0}),
    [](const testing::TestParamInfo<SegCase>& info) { return std::string(info.param.label); });

// Each write to 1-7.txt replaces the content before it, so the summaries below are independent of
// each other. The model is passed directly as 7 instead of being taken from the name.
TEST_F(StoreDir, SummarySplitsAtLineFeedsOnlyAndNeedsUtf8) {
    // CR LF: each payload keeps its CR, fails to decode and counts 25000 ms with no bytes.
    write(QStringLiteral("1-7.txt"), fixture(QStringLiteral("crlf-7.txt")));
    SummaryResult r = summarizeFile(path(QStringLiteral("1-7.txt")), 7, kClock);
    // The second record starts 2 s after the first, well inside the first one's 25 s, so both
    // share a segment. Its end is the second start plus 25 s, giving 27 s and not 50.
    EXPECT_EQ(r.lines, QStringList{"2001-09-09 01:46:40     2001-09-09 01:47:07     #1 27s 0"});
    EXPECT_EQ(r.durations, QList<qint64>{27000});

    // Lone CR: without a line feed the whole file is one line; its second word (the first
    // payload, a CR and the next time) does not decode.
    write(QStringLiteral("1-7.txt"), fixture(QStringLiteral("cr-7.txt")));
    r = summarizeFile(path(QStringLiteral("1-7.txt")), 7, kClock);
    // Only the first time is read as a record, so the segment is 25 s long, 2 s shorter than with
    // CR LF.
    EXPECT_EQ(r.lines, QStringList{"2001-09-09 01:46:40     2001-09-09 01:47:05     #1 25s 0"});

    // Capture starts only here, so the console check below sees just the message for the file that
    // is not UTF-8.
    ConsoleCapture console;
    write(QStringLiteral("1-7.txt"), fixture(QStringLiteral("latin1-7.txt")));
    r = summarizeFile(path(QStringLiteral("1-7.txt")), 7, kClock);
    EXPECT_TRUE(r.exists);
    // An unreadable file differs from a missing one: exists stays true and error is set. The same
    // text goes to the console, once.
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_EQ(console.lines(), QStringList{r.error});

    r = summarizeFile(path(QStringLiteral("gone-7.txt")), 7, kClock);
    EXPECT_FALSE(r.exists);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("dir-7.txt"))));
    // A folder counts as missing even when its name looks like that of a data file.
    EXPECT_FALSE(summarizeFile(path(QStringLiteral("dir-7.txt")), 7, kClock).exists);
}

} // namespace
