/*
 * Runs generateSubtitles on small data folders and checks the status, the written file, the
 * console lines and the progress reports. Each test fills a Documents folder first, since the
 * generator reads what is there when it is called, and a pinned clock makes the output name and
 * the shown times predictable. The later tests switch to the computer's clock, where a data file
 * also needs a clock log beside it.
 */
#include "subtitle_test_util.h"

#include "store/clock_log.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <limits>
#include <thread>

using namespace subtest;

namespace {
// The macro must expand to a string literal, because it is joined to "/small" at compile time.
const QString kFixture = QStringLiteral(VESK_TEST_DATA_DIR "/small");

void copyFixture(const Documents& docs) {
    // Without the Subdirectories flag the iterator stays in the top folder, so nested files would
    // not be copied.
    QDirIterator it(kFixture, QDir::Files);
    while (it.hasNext()) {
        it.next();
        QFile::copy(it.filePath(), docs.data(it.fileName()));
    }
}

// Uses the options as Captured supplies them; tests that need cancelling, progress or the other
// clock build their own options and call the generator directly.
GenerateResult run(const Documents& docs, qint64 from, qint64 to, Captured& captured) {
    return generateSubtitles(from, to, docs.files(), pinnedClock(), captured.options());
}

TEST(GenerationRun, SmallFolderGivesTheHandWrittenFile) {
    // Files of models 3, 5 and 7; a model 7 file that fails on its last line and sorts first;
    // two model 5 files where the first in name order wins; an odd model 3 byte outside the
    // window; a file of an unknown model; names that are not read (no "-", .TXT, .ass, a
    // folder named like a data file).
    Documents docs;
    copyFixture(docs);
    QDir().mkpath(docs.data(QStringLiteral("x-5.txt")));
    Captured captured;
    GenerateResult result;
    // From a background thread, as the progress dialog runs it.
    std::thread worker([&] { result = run(docs, kT0, kT0 + 6000, captured); });
    // The worker writes result and captured through references, so neither may be read before the
    // join.
    worker.join();
    ASSERT_TRUE(result.written()) << result.reason.toStdString();
    EXPECT_EQ(result.path, docs.data(QString::fromLatin1(kPinnedFileName)));
    EXPECT_EQ(readFile(result.path), readFile(QStringLiteral(VESK_TEST_DATA_DIR "/small_expected.ass")));
    EXPECT_EQ(
        captured.console,
        QStringList({QStringLiteral(
                         "1111-7.txt: line 2: sample at 1740794401000: digit a above 9 in a model 7 group"),
                     QStringLiteral("unknown model")}));
}

TEST(GenerationRun, NamesWithoutModelOrUnknownModel) {
    Documents docs;
    // Each name takes a different path: the one without "-" is passed over silently, "-9" prints
    // "unknown model", and "-x" prints the parse message followed by "unknown model". None of them
    // stops the run from writing its file.
    for (const char* name : {"A1234.txt", "A1234-9.txt", "A1234-x.txt"})
        writeFile(docs.data(QString::fromLatin1(name)), record(kT0, "00 00 00 07 00 05"));
    Captured captured;
    ASSERT_TRUE(run(docs, kT0, kT0 + 1000, captured).written());
    EXPECT_EQ(captured.console,
              QStringList({QStringLiteral("unknown model"),
                           QStringLiteral("A1234-x.txt: model \"x\" is not a decimal integer"),
                           QStringLiteral("unknown model")}));
}

// One failure anywhere in a file drops every sample of it, even those decoded before; the
// next file is still merged.
struct DropCase {
    const char* what;
    QByteArray badLine;
    // Compared as a prefix of the text after the line number, so a case may give only the start of
    // the message, as "time" does.
    const char* message;
};
void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.what;
}
class FileFailure : public testing::TestWithParam<DropCase> {};

TEST_P(FileFailure, DropsAllSamplesOfTheFile) {
    const DropCase& c = GetParam();
    Documents docs;
    writeFile(docs.data(QStringLiteral("1000-5.txt")), record(kT0, "00 00 00 07 00 05") + c.badLine);
    // Exactly 1000 ms from the first item, so this sample cannot fill it. The first item can
    // therefore show a depth only if the sample of the failed file survived.
    writeFile(docs.data(QStringLiteral("2000-5.txt")), record(kT0 + 1000, "00 00 00 09 00 09"));
    Captured captured;
    const GenerateResult result = run(docs, kT0, kT0 + 2000, captured);
    ASSERT_TRUE(result.written()) << c.what;
    const QStringList lines = dialogueLines(readFile(result.path));
    // Two seconds give two items of two lines each. This has to be an ASSERT, because the lines
    // are indexed below.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("10:00:00 深度# 速度#")))
        << c.what << ": " << lines[0].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("10:00:01 深度9.0 速度9"))) << c.what;
    ASSERT_EQ(captured.console.size(), 1) << c.what;
    EXPECT_TRUE(
        captured.console[0].startsWith(QLatin1String("1000-5.txt: line 2: ") + QLatin1String(c.message)))
        << captured.console[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FileFailure,
    testing::Values(DropCase{"time not a number", "17407944O1000 AAAABwAF\n", "time"},
                    DropCase{"payload not Base64", "1740794401000 AAAABwA\n", "payload is not valid Base64"},
                    DropCase{"malformed UTF-8", "1740794401000 \xc3\x28\n", "invalid UTF-8"},
                    DropCase{"sample runs past its payload", record(kT0 + 1000, "00 00 00 07"),
                             "sample at 1740794401000 needs 6 bytes, 4 remain"}),
    PrintedName());

struct RefusalCase {
    const char* what;
    qint64 from, to;
    GenerateStatus status;
    // Only the ZeroLength cases expect the console line; a range that is too long is reported
    // through status and reason alone.
    bool printsZeroLength;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.what;
}
class RangeRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(RangeRefusal, EndsWithAReasonAndNoFile) {
    const RefusalCase& c = GetParam();
    Documents docs;
    // A valid reading at kT0 makes sure the refusal comes from the range and not from an empty
    // folder.
    writeFile(docs.data(QStringLiteral("1-5.txt")), record(kT0, "00 00 00 07 00 05"));
    Captured captured;
    const GenerateResult result = run(docs, c.from, c.to, captured);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_FALSE(result.reason.isEmpty()) << c.what;
    EXPECT_TRUE(result.path.isEmpty()) << c.what;
    EXPECT_EQ(captured.console,
              c.printsZeroLength ? QStringList{QStringLiteral("zero length")} : QStringList{})
        << c.what;
    EXPECT_TRUE(docs.subtitleFiles().isEmpty()) << c.what;
}

// These limits check that the length is not taken by a plain subtraction: in wrapping 64-bit
// arithmetic kMax - kMin is -1, which would pass for an empty range instead of one that is too
// long.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeRefusal,
    testing::Values(RefusalCase{"same start and end", kT0, kT0, GenerateStatus::ZeroLength, true},
                    RefusalCase{"999 ms", kT0, kT0 + 999, GenerateStatus::ZeroLength, true},
                    RefusalCase{"end before start", kT0, kT0 - 5000, GenerateStatus::ZeroLength, true},
                    RefusalCase{"whole 64-bit range backwards", kMax, kMin, GenerateStatus::ZeroLength, true},
                    RefusalCase{"31 days and 1 ms", kT0, kT0 + kMaxSubtitleRangeMs + 1,
                                GenerateStatus::RangeTooLong, false},
                    RefusalCase{"whole 64-bit range", kMin, kMax, GenerateStatus::RangeTooLong, false}),
    PrintedName());

TEST(GenerationRun, ThirtyOneDaysIsAccepted) {
    // Asks the range check directly, where a value means refusal, because a full run over 31 days
    // would write 2678400 items.
    EXPECT_FALSE(checkSubtitleRange(kT0, kT0 + kMaxSubtitleRangeMs).has_value());
    EXPECT_TRUE(checkSubtitleRange(kT0, kT0 + kMaxSubtitleRangeMs + 1).has_value());
}

TEST(GenerationRun, MissingDataFolderEndsQuietly) {
    Documents docs(false);
    Captured captured;
    const GenerateResult result = run(docs, kT0, kT0 + 5000, captured);
    EXPECT_EQ(result.status, GenerateStatus::NoDataFolder);
    EXPECT_TRUE(result.reason.contains(QLatin1String(".vesk.data")));
    EXPECT_TRUE(captured.console.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(docs.data())); // not created by the generator
}

TEST(GenerationRun, NoDataGivesEveryValueAsHash) {
    Documents docs;
    Captured captured;
    const GenerateResult result = run(docs, kT0, kT0 + 3500, captured); // 3.5 s: three items
    ASSERT_TRUE(result.written());
    const QStringList lines = dialogueLines(readFile(result.path));
    ASSERT_EQ(lines.size(), 6);
    for (int i = 0; i < lines.size(); ++i) {
        const QString values =
            i % 2 == 0 ? QStringLiteral(" 深度# 速度#") : QStringLiteral("方位# 俯仰# 横滚# 伽玛#");
        EXPECT_TRUE(lines[i].endsWith(values)) << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[4].startsWith(
        QLatin1String("Dialogue: 0,00:00:02.000,00:00:03.000,Style0,,,,,,2025-03-01 10:00:02 ")));
}

TEST(GenerationRun, ProgressShowsTimeFieldsThenFirstLineTexts) {
    Documents docs;
    writeFile(docs.data(QStringLiteral("1-3.txt")),
              record(kT0, "01 00") + record(kT0 + 700, "02 00") + "\n" + record(kT0 + 90000000, "03 00"));
    writeFile(docs.data(QStringLiteral("2-5.txt")), record(kT0 + 1000, "00 00 00 07 00 05"));
    Captured captured;
    GenerateOptions options = captured.options();
    options.progressIntervalMs = 0; // every line and item
    std::vector<GenerateProgress> reports;
    options.progress = [&](const GenerateProgress& p) { reports.push_back(p); };
    const GenerateResult result = generateSubtitles(kT0, kT0 + 2000, docs.files(), pinnedClock(), options);
    ASSERT_TRUE(result.written());
    QStringList reading, writing;
    double last = 0;
    for (const GenerateProgress& p : reports) {
        (p.phase == GenerateProgress::Phase::Reading ? reading : writing) << p.message;
        // The fraction starts again when writing begins. The message has just been appended, so a
        // size of 1 marks the first writing report, and from there the fraction may not fall.
        if (p.phase == GenerateProgress::Phase::Writing && writing.size() == 1)
            last = 0;
        EXPECT_GE(p.fraction, last);
        last = p.fraction;
    }
    EXPECT_EQ(reading, QStringList({QStringLiteral("1740794400000"), QStringLiteral("1740794400700"),
                                    QStringLiteral("1740884400000"), QStringLiteral("1740794401000")}));
    EXPECT_EQ(writing, QStringList({QStringLiteral("2025-03-01 10:00:00 深度# 速度#"),
                                    QStringLiteral("2025-03-01 10:00:01 深度7.0 速度5")}));
    EXPECT_DOUBLE_EQ(reports.back().fraction, 1.0);
    EXPECT_EQ(reports.back().phase, GenerateProgress::Phase::Writing);
}

TEST(GenerationRun, CancelStopsAndLeavesNoFile) {
    // The flag is raised from inside the progress callback, so the run is certain to be in the
    // wanted phase when it is cancelled. For Writing, the 10 s range leaves items to do after the
    // first report.
    for (const auto phase : {GenerateProgress::Phase::Reading, GenerateProgress::Phase::Writing}) {
        Documents docs;
        writeFile(docs.data(QStringLiteral("1-5.txt")), record(kT0, "00 00 00 07 00 05"));
        std::atomic<bool> cancel{false};
        Captured captured;
        GenerateOptions options = captured.options();
        // With no minimum interval the callback is sure to be reached, however short the run is.
        options.progressIntervalMs = 0;
        options.cancel = &cancel;
        options.progress = [&](const GenerateProgress& p) {
            if (p.phase == phase)
                cancel = true;
        };
        const GenerateResult result =
            generateSubtitles(kT0, kT0 + 10000, docs.files(), pinnedClock(), options);
        EXPECT_EQ(result.status, GenerateStatus::Cancelled);
        EXPECT_TRUE(docs.subtitleFiles().isEmpty()) << docs.subtitleFiles().join(' ').toStdString();
    }
}
} // namespace

namespace {
// A model 5 file whose speed counts the instrument's seconds from kT0, and the clock log of an
// instrument 5 s ahead whose clock gains 100 ms over the hour its pairs span.
void writeAheadInstrument(const Documents& docs, bool withLog) {
    QByteArray data;
    // One record per second with k as the last byte, so a speed read from the output tells which
    // record it came from. k stays below 30, at most 1d in hex, and is padded to the two digits of
    // one byte.
    for (int k = 0; k < 30; ++k)
        data += record(
            kT0 + 1000LL * k,
            QByteArray("00 00 00 01 00 " + QByteArray::number(k, 16).rightJustified(2, '0')).constData());
    writeFile(docs.data(QStringLiteral("7-5.txt")), data);
    if (withLog)
        writeFile(docs.data(QStringLiteral("7-5.clock")),
                  clockLogLine({kT0 - 5000 - 1800000, kT0 - 1800000 - 50}) +
                      clockLogLine({kT0 - 5000 + 1800000, kT0 + 1800000 + 50}));
}

// Takes only the Style0 lines, one for each item, and keeps the text after the speed label, so "#"
// would appear for an item without a reading.
QStringList speeds(const GenerateResult& result) {
    QStringList out;
    for (const QString& line : dialogueLines(readFile(result.path)))
        if (line.contains(QLatin1String("Style0")))
            out.append(line.section(QStringLiteral(" 速度"), 1));
    return out;
}

TEST(GenerationRun, OnTheComputersClockTheReadingsMoveByTheMeasuredOffset) {
    Documents docs;
    writeAheadInstrument(docs, true);
    Captured captured;
    GenerateOptions options = captured.options();
    options.clock = RecordClock::Computer;
    // kT0 - 5 s on the computer's clock is kT0 on the instrument's (the offset there is 5 s).
    const GenerateResult corrected =
        generateSubtitles(kT0 - 5000, kT0 - 2000, docs.files(), pinnedClock(), options);
    ASSERT_TRUE(corrected.written()) << corrected.reason.toStdString();
    EXPECT_EQ(speeds(corrected),
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(corrected.clockLogs, QStringList{QStringLiteral("7-5.clock")});
    // The instruments' clock (the default) over the same range has no reading in it.
    const GenerateResult recorded = run(docs, kT0 - 5000, kT0 - 2000, captured);
    EXPECT_TRUE(recorded.noReadings);
    EXPECT_TRUE(recorded.clockLogs.isEmpty());
}

TEST(GenerationRun, OnTheComputersClockAFileInTheRangeNeedsItsClockLog) {
    Documents docs;
    writeAheadInstrument(docs, false);
    Captured captured;
    GenerateOptions options = captured.options();
    options.clock = RecordClock::Computer;
    // The records run from kT0 to kT0 + 29000, so this range lies fully within them and the
    // missing log must end the run.
    GenerateResult result = generateSubtitles(kT0, kT0 + 3000, docs.files(), pinnedClock(), options);
    EXPECT_EQ(result.status, GenerateStatus::NoClockLog);
    EXPECT_EQ(result.reason,
              QStringLiteral("7-5.txt has no clock log (7-5.clock beside it), so its times cannot be "
                             "put on the computer's clock"));
    EXPECT_TRUE(docs.subtitleFiles().isEmpty());
    // A file none of whose records lies in the range does not stand in the way.
    result = generateSubtitles(kT0 + 3600000, kT0 + 3603000, docs.files(), pinnedClock(), options);
    EXPECT_TRUE(result.written()) << result.reason.toStdString();
    EXPECT_TRUE(result.noReadings);
}
} // namespace
