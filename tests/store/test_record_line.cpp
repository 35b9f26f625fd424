// The record-line reader's rules, each read at block sizes that put every terminator, CR LF
// pair and multi-byte character across a block edge, line by line and block by block.
// (tests/shell/test_fast_reader.cpp pins the data files' own rule against a plain split on
// random texts; tests/store/test_fast_paths.cpp each reader built on it.)
#include "store/record_line.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <ostream>
#include <vector>

namespace {
struct Line {
    std::string text;
    qint64 number;
    bool terminated;
    bool operator==(const Line&) const = default;
};
void PrintTo(const Line& l, std::ostream* os) {
    *os << "{\"" << escaped(l.text) << "\", " << l.number << (l.terminated ? "" : ", torn") << "}";
}
using Lines = std::vector<Line>;

const std::string kLong(kOverlongLine);
constexpr RecordLineRules kAnyEnd{LineEnds::Any, TextCheck::Utf8, SkipLines::None};
constexpr RecordLineRules kLfOnly{LineEnds::LineFeedOnly, TextCheck::Utf8, SkipLines::None};

QString writeFile(const QTemporaryDir& dir, const std::string& bytes) {
    const QString path = dir.filePath(QStringLiteral("12-7.txt"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

struct Read {
    Lines lines;
    std::vector<qint64> ends; // RecordLine::end of each line
    QString error;
};
Read readLines(const QString& path, const RecordLineRules& rules, std::size_t block,
               std::size_t maxLine = kMaxLineBytes) {
    Read out;
    RecordLineReader reader(path, rules, block, maxLine);
    EXPECT_TRUE(reader.open());
    RecordLine line;
    while (reader.next(line)) {
        out.lines.push_back({std::string(line.text), line.number, line.terminated});
        out.ends.push_back(line.end);
    }
    out.error = reader.error();
    return out;
}

// The same file block by block: every line forwards, and the last one backwards.
struct BlockRead {
    std::vector<std::string> lines;
    std::optional<std::pair<std::string, bool>> last; // text and whether terminated
    QString error;
};
BlockRead readBlocks(const QString& path, const RecordLineRules& rules, std::size_t block,
                     std::size_t maxLine = kMaxLineBytes) {
    BlockRead out;
    RecordLineReader reader(path, rules, block, maxLine);
    EXPECT_TRUE(reader.open());
    LineBlock lines;
    while (reader.nextBlock(lines)) {
        lines.forEachLine([&](std::string_view l) {
            out.lines.emplace_back(l);
            return true;
        });
        std::string_view l;
        bool terminated = false;
        if (lines.lastLine(
                [&](std::string_view, bool t) {
                    terminated = t;
                    return true;
                },
                l))
            out.last = std::make_pair(std::string(l), terminated);
    }
    out.error = reader.error();
    return out;
}

struct RuleCase {
    const char* name;
    std::string bytes;
    RecordLineRules rules;
    Lines lines;
    QString error;
    // The longest line held; a longer one comes as the line that stands in for it.
    std::size_t maxLine = kMaxLineBytes;
};
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}
class RecordLineRule : public testing::TestWithParam<RuleCase> {};
TEST_P(RecordLineRule, SameLinesAtEveryBlockSizeByLineAndByBlock) {
    const RuleCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = writeFile(dir, c.bytes);
    std::vector<std::string> texts;
    for (const Line& l : c.lines)
        texts.push_back(l.text);
    for (const std::size_t block : {1, 2, 3, 4, 5, 7, 16, 1 << 20}) {
        const Read read = readLines(path, c.rules, block, c.maxLine);
        EXPECT_EQ(read.lines, c.lines) << "block " << block;
        EXPECT_EQ(read.error, c.error) << "block " << block;
        // Each line ends where the next one's number begins: past its own terminator, and the
        // last one at the end of what could be read.
        for (std::size_t i = 0; i < read.ends.size(); ++i) {
            const auto end = static_cast<std::size_t>(read.ends[i]);
            ASSERT_LE(end, c.bytes.size());
            if (read.lines[i].terminated)
                EXPECT_TRUE(c.bytes[end - 1] == '\n' || c.bytes[end - 1] == '\r') << "line " << i + 1;
            else
                EXPECT_EQ(end, c.bytes.size());
        }

        const BlockRead blocks = readBlocks(path, c.rules, block, c.maxLine);
        EXPECT_EQ(blocks.lines, texts) << "block " << block;
        EXPECT_EQ(blocks.error, c.error) << "block " << block;
        if (!c.lines.empty()) {
            ASSERT_TRUE(blocks.last.has_value()) << "block " << block;
            EXPECT_EQ(blocks.last->first, c.lines.back().text) << "block " << block;
            EXPECT_EQ(blocks.last->second, c.lines.back().terminated) << "block " << block;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(
    Rules, RecordLineRule,
    testing::Values(
        // The data files' own rule: LF, CR LF or a lone CR; no empty line after the last
        // terminator; an unterminated last line (a torn append) is delivered as such.
        RuleCase{"Empty", "", kAnyEnd, {}, {}}, RuleCase{"Unterminated", "a", kAnyEnd, {{"a", 1, false}}, {}},
        RuleCase{"Lf", "a\n", kAnyEnd, {{"a", 1, true}}, {}},
        RuleCase{"EmptyLineKept", "a\n\n", kAnyEnd, {{"a", 1, true}, {"", 2, true}}, {}},
        RuleCase{"EveryEnd",
                 "a\r\nb\rc\nd",
                 kAnyEnd,
                 {{"a", 1, true}, {"b", 2, true}, {"c", 3, true}, {"d", 4, false}},
                 {}},
        RuleCase{"CrThenCrLf", "a\r\r\nb", kAnyEnd, {{"a", 1, true}, {"", 2, true}, {"b", 3, false}}, {}},
        RuleCase{"OnlyLfs", "\n\n", kAnyEnd, {{"", 1, true}, {"", 2, true}}, {}},
        RuleCase{"CrAtTheEnd", "a\r", kAnyEnd, {{"a", 1, true}}, {}},
        RuleCase{"LfThenCrLf", "a\n\r\n", kAnyEnd, {{"a", 1, true}, {"", 2, true}}, {}},
        RuleCase{"MultiByte",
                 "1 QQ==\n2 \xe6\xb7\xb1\n",
                 kAnyEnd,
                 {{"1 QQ==", 1, true}, {"2 \xe6\xb7\xb1", 2, true}},
                 {}},
        // The summary's and the export's rule: LF alone; a CR stays in its line.
        RuleCase{"LfOnlyKeepsCrs",
                 "a\r\nb\rc\nd",
                 kLfOnly,
                 {{"a\r", 1, true}, {"b\rc", 2, true}, {"d", 3, false}},
                 {}},
        RuleCase{"LfOnlyCrAtTheEnd", "1 AA==\r", kLfOnly, {{"1 AA==\r", 1, false}}, {}},
        // Lines left out keep their numbers.
        RuleCase{"SkipEmptyTakesAnEmptyCrLfLine",
                 "1 AA==\r\n\r\n\n \n2 AA==\n",
                 {LineEnds::LineFeedOnly, TextCheck::Unchecked, SkipLines::Empty},
                 {{"1 AA==\r", 1, true}, {" ", 4, true}, {"2 AA==", 5, true}},
                 {}},
        RuleCase{"SkipWithoutPayload",
                 "1 AA==\n\n7\r\n  \n2 AA==",
                 {LineEnds::Any, TextCheck::Utf8, SkipLines::WithoutPayload},
                 {{"1 AA==", 1, true}, {"  ", 4, true}, {"2 AA==", 5, false}},
                 {}},
        RuleCase{"SkipBlankUnicodeSpacesToo",
                 "\n \t\r\xe3\x80\x80\r\n1 AA==\n\xe3\x80\x80x\n",
                 {LineEnds::Any, TextCheck::Utf8, SkipLines::Blank},
                 {{"1 AA==", 4, true}, {"\xe3\x80\x80x", 5, true}},
                 {}},
        // Malformed UTF-8: the lines before it, then the failure; under LF-only ends a CR does
        // not end the line that holds the bad byte.
        RuleCase{"MalformedStopsTheReading",
                 "good\nbad \xff\nafter\n",
                 kAnyEnd,
                 {{"good", 1, true}},
                 QStringLiteral("invalid UTF-8 data")},
        RuleCase{"MalformedAfterACr",
                 "a\r\xff\nb\n",
                 kAnyEnd,
                 {{"a", 1, true}},
                 QStringLiteral("invalid UTF-8 data")},
        RuleCase{
            "MalformedAfterACrLfOnly", "a\r\xff\nb\n", kLfOnly, {}, QStringLiteral("invalid UTF-8 data")},
        RuleCase{"MalformedLeftOutLineStillFails",
                 "1 AA==\n\xff\n2 AA==\n",
                 {LineEnds::Any, TextCheck::Utf8, SkipLines::WithoutPayload},
                 {{"1 AA==", 1, true}},
                 QStringLiteral("invalid UTF-8 data")},
        // A record line is proven ASCII by its parse; bytes beside a good time and payload are not.
        RuleCase{"MalformedInAThirdWord",
                 "1 AAAA\n2 AAAA \xe6\xb7\n",
                 kAnyEnd,
                 {{"1 AAAA", 1, true}},
                 QStringLiteral("invalid UTF-8 data")},
        RuleCase{
            "MalformedGluedToThePayload", "1 AAAA\xff\n", kAnyEnd, {}, QStringLiteral("invalid UTF-8 data")},
        RuleCase{"SequenceCutByTheEnd",
                 "1 AAAA\n-2\xe6\xb7",
                 kAnyEnd,
                 {{"1 AAAA", 1, true}},
                 QStringLiteral("invalid UTF-8 data")},
        RuleCase{"UncheckedKeepsMalformedBytes",
                 "good\nbad \xff\n",
                 {LineEnds::LineFeedOnly, TextCheck::Unchecked, SkipLines::None},
                 {{"good", 1, true}, {"bad \xff", 2, true}},
                 {}},
        // A line longer than the longest held (4 bytes here) comes as the one line that stands in
        // for it, in its place and with its number; the lines around it are untouched.
        RuleCase{"LongLineStandsIn",
                 "a\n12345\nb\n",
                 kAnyEnd,
                 {{"a", 1, true}, {kLong, 2, true}, {"b", 3, true}},
                 {},
                 4},
        RuleCase{"LinesOfTheLimitAreKept",
                 "1234\n1234\r\n5678",
                 kAnyEnd,
                 {{"1234", 1, true}, {"1234", 2, true}, {"5678", 3, false}},
                 {},
                 4},
        RuleCase{"LimitThenCrLfAcrossTheWindow",
                 "x\n1234\r\ny",
                 kAnyEnd,
                 {{"x", 1, true}, {"1234", 2, true}, {"y", 3, false}},
                 {},
                 4},
        RuleCase{"LongLineEndedByCrLf", "12345\r\nb", kAnyEnd, {{kLong, 1, true}, {"b", 2, false}}, {}, 4},
        RuleCase{"LongLineEndedByALoneCr", "12345\rb\n", kAnyEnd, {{kLong, 1, true}, {"b", 2, true}}, {}, 4},
        RuleCase{
            "LongLineEndedByACrAtTheEnd", "a\n12345\r", kAnyEnd, {{"a", 1, true}, {kLong, 2, true}}, {}, 4},
        RuleCase{
            "LongLineLfOnlyCountsItsCr", "123\r4\nb", kLfOnly, {{kLong, 1, true}, {"b", 2, false}}, {}, 4},
        RuleCase{"LongLastLineTorn", "a\n123456789", kAnyEnd, {{"a", 1, true}, {kLong, 2, false}}, {}, 4},
        RuleCase{"LongLinesInARow",
                 "123456\n7890123\n1\n",
                 kAnyEnd,
                 {{kLong, 1, true}, {kLong, 2, true}, {"1", 3, true}},
                 {},
                 4},
        RuleCase{"LongLineOfWholeCharacters",
                 "a\n\xe6\xb7\xb1\xe6\xb7\xb1\nb\n",
                 kAnyEnd,
                 {{"a", 1, true}, {kLong, 2, true}, {"b", 3, true}},
                 {},
                 4},
        RuleCase{"LongLineMalformedFailsTheReading",
                 "a\n12\xff"
                 "45\nb\n",
                 kAnyEnd,
                 {{"a", 1, true}},
                 QStringLiteral("invalid UTF-8 data"),
                 4},
        RuleCase{"LongLineCutInACharacter",
                 "a\n\xe6\xb7\xb1\xe6\xb7\nb\n",
                 kAnyEnd,
                 {{"a", 1, true}},
                 QStringLiteral("invalid UTF-8 data"),
                 4},
        RuleCase{"LongLineMalformedUnchecked",
                 "a\n12\xff"
                 "45\nb\n",
                 {LineEnds::LineFeedOnly, TextCheck::Unchecked, SkipLines::None},
                 {{"a", 1, true}, {kLong, 2, true}, {"b", 3, true}},
                 {},
                 4},
        // It is no record under any rule: not left out as a line without a payload.
        RuleCase{"LongLineIsNoLineWithoutPayload",
                 "123456789\n1 AA\n",
                 {LineEnds::Any, TextCheck::Utf8, SkipLines::WithoutPayload},
                 {{kLong, 1, true}, {"1 AA", 2, true}},
                 {},
                 4}),
    PrintedName());

struct WordsCase {
    const char* line;
    const char* time;
    std::optional<qint64> parsed;
    std::optional<std::string> payload; // nullopt: no second word
    std::optional<qint64> bytes;
};
void PrintTo(const WordsCase& c, std::ostream* os) {
    *os << '"' << escaped(c.line) << '"';
}
class RecordLineWords : public testing::TestWithParam<WordsCase> {};
TEST_P(RecordLineWords, SplitAtSingleSpacesTimeAndPayloadParsed) {
    const WordsCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = writeFile(dir, std::string(c.line) + "\n");
    RecordLineReader reader(path, {LineEnds::Any, TextCheck::Utf8, SkipLines::None});
    ASSERT_TRUE(reader.open());
    RecordLine line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line.words.time, c.time);
    EXPECT_EQ(line.time, c.parsed);
    EXPECT_EQ(line.words.hasPayload, c.payload.has_value());
    if (c.payload) {
        EXPECT_EQ(line.payload, *c.payload);
        EXPECT_EQ(line.words.payload(), *c.payload);
    }
    EXPECT_EQ(line.payloadBytes, c.bytes);
}
INSTANTIATE_TEST_SUITE_P(Lines, RecordLineWords,
                         testing::Values(WordsCase{"1757 QUJD", "1757", 1757, "QUJD", 3},
                                         WordsCase{"1757", "1757", 1757, std::nullopt, std::nullopt},
                                         WordsCase{"1757 QUJD extra", "1757", 1757, "QUJD", 3},
                                         WordsCase{"1757  QUJD", "1757", 1757, "", 0},
                                         WordsCase{"-5 QQ==", "-5", -5, "QQ==", 1},
                                         WordsCase{"x1 QUJD", "x1", std::nullopt, "QUJD", 3},
                                         WordsCase{"1757 QU*D", "1757", 1757, "QU*D", std::nullopt},
                                         WordsCase{" QUJD", "", std::nullopt, "QUJD", 3}),
                         SpelledName());

TEST(RecordLineReaderOpen, MissingFileFailsWithReason) {
    RecordLineReader reader(QStringLiteral("/nonexistent/dir/file.txt"), kAnyEnd);
    EXPECT_FALSE(reader.open());
    EXPECT_FALSE(reader.error().isEmpty());
}
} // namespace
