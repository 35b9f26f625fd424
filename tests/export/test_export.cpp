// The decoded export: byte-exact against hand-written CSV, the skipped lines, segment
// numbers shared with the file summary, and the command line.
#include "subtitles/subtitle_test_util.h"

#include "export/export.h"
#include "store/clock_log.h"
#include "store/summary.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace subtest;

namespace {
QString fixturePath(const QString& name) {
    return QStringLiteral(VESK_TEST_DATA_DIR "/") + name;
}

struct Skip {
    qint64 line;
    SkippedLine::Kind kind;
    bool operator==(const Skip&) const = default;
};
void PrintTo(const Skip& s, std::ostream* os) {
    *os << "line " << s.line << " kind " << static_cast<int>(s.kind);
}

struct Exported {
    ExportResult result;
    QByteArray bytes;
    std::vector<Skip> skipped;
    QStringList reasons;
};

Exported runExport(const QString& path, const ExportOptions& options) {
    Exported e;
    e.result = exportDataFile(
        path, options,
        [&](std::string_view chunk) {
            e.bytes.append(chunk.data(), static_cast<qsizetype>(chunk.size()));
            return true;
        },
        [&](const SkippedLine& s) {
            e.skipped.push_back({s.line, s.kind});
            e.reasons.append(s.reason);
        });
    return e;
}

using K = SkippedLine::Kind;

struct TableCase {
    const char* label;
    const char* data;     // fixture data file
    const char* expected; // hand-written export
    bool utc;
    std::vector<Skip> skipped;
};
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.label;
}

class ExportTable : public testing::TestWithParam<TableCase> {};

TEST_P(ExportTable, MatchesTheHandWrittenCsv) {
    const TableCase& c = GetParam();
    ExportOptions options;
    options.zone = shanghai();
    options.utc = c.utc;
    const Exported e = runExport(fixturePath(QString::fromUtf8(c.data)), options);
    ASSERT_TRUE(e.result.ok) << e.result.error.toStdString();
    EXPECT_EQ(e.bytes.toStdString(), readFile(fixturePath(QString::fromUtf8(c.expected))).toStdString());
    EXPECT_EQ(e.skipped, c.skipped) << e.reasons.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(e.result.counts.samples, 3 + (c.expected[0] == '5' ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Models, ExportTable,
    testing::Values(
        TableCase{
            "model5_utc", "5000-5.txt", "5000-5.utc.csv", true, {{2, K::Malformed}, {4, K::Undecodable}}},
        TableCase{"model5_shanghai",
                  "5000-5.txt",
                  "5000-5.shanghai.csv",
                  false,
                  {{2, K::Malformed}, {4, K::Undecodable}}},
        TableCase{
            "model7_utc", "7000-7.txt", "7000-7.utc.csv", true, {{2, K::Undecodable}, {3, K::Malformed}}},
        TableCase{"model7_shanghai",
                  "7000-7.txt",
                  "7000-7.shanghai.csv",
                  false,
                  {{2, K::Undecodable}, {3, K::Malformed}}},
        TableCase{
            "model3_utc", "3000-3.txt", "3000-3.utc.csv", true, {{2, K::Malformed}, {3, K::Undecodable}}},
        TableCase{"model3_shanghai",
                  "3000-3.txt",
                  "3000-3.shanghai.csv",
                  false,
                  {{2, K::Malformed}, {3, K::Undecodable}}}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.label); });

TEST(Export, JsonLinesAndTheReasonsGiven) {
    ExportOptions options;
    options.utc = true;
    options.format = ExportFormat::Jsonl;
    const Exported e = runExport(fixturePath(QStringLiteral("7000-7.txt")), options);
    ASSERT_TRUE(e.result.ok);
    EXPECT_EQ(e.bytes.toStdString(),
              "{\"time\":\"2025-03-10T15:59:59.000Z\",\"heading\":123.45,\"pitch\":-12.34,\"roll\":45.67}\n"
              "{\"time\":\"2025-03-10T16:00:00.000Z\",\"heading\":0.00,\"pitch\":0.01,\"roll\":-0.01}\n"
              "{\"time\":\"2025-03-10T16:00:05.000Z\",\"heading\":999.99,\"pitch\":99.99,\"roll\":0.00}\n");
    EXPECT_EQ(e.reasons, (QStringList{QStringLiteral("sample 1: digit a above 9 in a model 7 group"),
                                      QStringLiteral("not a record line (time and payload)")}));
    EXPECT_EQ(skippedSummary(e.result.counts),
              QStringLiteral("skipped 1 malformed line and 1 undecodable record"));
}

TEST(Export, SurplusBytesOfOtherModelsAreReportedAndTheWholeSamplesKept) {
    Documents docs;
    // Model 5: one whole sample and four bytes more. Unlike model 3's odd byte, this is no
    // known quirk of the instrument: the sample is kept and the surplus reported.
    writeFile(docs.data(QStringLiteral("1-5.txt")), record(1741564800000LL, "01 00 10 00 01 2C 00 00 00 00"));
    ExportOptions options;
    options.utc = true;
    const Exported e = runExport(docs.data(QStringLiteral("1-5.txt")), options);
    ASSERT_TRUE(e.result.ok);
    EXPECT_EQ(e.bytes.toStdString(), "time,depth,speed\n2025-03-10T00:00:00.000Z,2048.000,300\n");
    EXPECT_EQ(e.skipped, (std::vector<Skip>{{1, K::Incomplete}}));
    EXPECT_EQ(e.reasons.value(0), QStringLiteral("4 surplus bytes after the last whole sample ignored"));
}

// Segment numbers are the summary's: each segment it lists exports exactly its own records.
TEST(Export, SegmentsAreNumberedAsTheSummaryNumbersThem) {
    Documents docs;
    const qint64 t = 1741564800000LL;
    const char* ten = "00 00 01 00 00 02 00 00 03 00"; // 1000 ms of model 7
    QByteArray file;
    // 1: two records; 2: opens 3001 ms after the end, and a pause of exactly 3000 ms joins;
    // 3: an undecodable record lasts 25 s, then a pause of 3000 ms joins; 4: only an
    // undecodable record; 5: one record.
    for (qint64 at : {t, t + 1000, t + 5001, t + 6001, t + 10001, t + 60000})
        file += record(at, ten);
    file += QByteArray::number(t + 61000) + " !!!!\n";
    file += record(t + 89000, ten);
    file += QByteArray::number(t + 200000) + " !!!!\n";
    file += record(t + 300000, ten);
    const QString path = docs.data(QStringLiteral("1-7.txt"));
    writeFile(path, file);

    const SummaryResult summary = summarizeFile(path, 7, Clock::fixed(t, QTimeZone::utc()));
    ASSERT_EQ(summary.lines.size(), 5);
    const std::vector<std::vector<std::string>> expectedTimes{{"00:00:00", "00:00:01"},
                                                              {"00:00:05", "00:00:06", "00:00:10"},
                                                              {"00:01:00", "00:01:29"},
                                                              {},
                                                              {"00:05:00"}};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(summary.lines[5 - n].contains(QStringLiteral("#%1 ").arg(n)));
        ExportOptions options;
        options.utc = true;
        options.selection.segment = n;
        const Exported e = runExport(path, options);
        ASSERT_TRUE(e.result.ok) << e.result.error.toStdString();
        std::vector<std::string> times;
        for (const QByteArray& row : e.bytes.split('\n').mid(1)) {
            if (!row.isEmpty())
                times.push_back(row.mid(11, 8).toStdString());
        }
        EXPECT_EQ(times, expectedTimes[static_cast<size_t>(n - 1)]);
        // Only the chosen segment's own damaged record is reported.
        EXPECT_EQ(e.skipped.size(), n == 3 || n == 4 ? 1u : 0u);
    }
    ExportOptions options;
    options.selection.segment = 6;
    const Exported missing = runExport(path, options);
    EXPECT_FALSE(missing.result.ok);
    EXPECT_EQ(missing.result.error, QStringLiteral("1-7.txt: there is no segment 6 (the file has 5)"));
}

// A malformed line counts for a chosen segment only when it stands among its records.
TEST(Export, MalformedLinesBelongToTheSegmentAroundThem) {
    Documents docs;
    const qint64 t = 1741564800000LL;
    const char* ten = "00 00 01 00 00 02 00 00 03 00";
    const QString path = docs.data(QStringLiteral("1-7.txt"));
    writeFile(path, record(t, ten) + "junk\n" + record(t + 1000, ten) + record(t + 60000, ten) + "x 1\n" +
                        record(t + 61000, ten));
    const auto skippedLines = [&](std::optional<qint64> segment) {
        ExportOptions options;
        options.selection.segment = segment;
        std::vector<qint64> lines;
        for (const Skip& s : runExport(path, options).skipped)
            lines.push_back(s.line);
        return lines;
    };
    EXPECT_EQ(skippedLines(std::nullopt), (std::vector<qint64>{2, 5}));
    EXPECT_EQ(skippedLines(1), std::vector<qint64>{2});
    EXPECT_EQ(skippedLines(2), std::vector<qint64>{5});
}

TEST(Export, FromAndToSelectSamplesNotRecords) {
    ExportOptions options;
    options.utc = true;
    options.selection.from = 1741564800000LL; // the second sample of the first record
    options.selection.to = 1741564860000LL;   // the last sample is excluded
    const Exported e = runExport(fixturePath(QStringLiteral("5000-5.txt")), options);
    ASSERT_TRUE(e.result.ok);
    EXPECT_EQ(e.bytes.toStdString(), "time,depth,speed\n2025-03-10T00:00:00.000Z,65535.996,0\n"
                                     "2025-03-10T00:00:01.000Z,7.000,5\n");
}

TEST(Export, OnTheComputersClockTimesAndSelectionGoThroughTheClockLog) {
    Documents docs;
    QFile::copy(fixturePath(QStringLiteral("5000-5.txt")), docs.data(QStringLiteral("5000-5.txt")));
    ExportOptions options;
    options.utc = true;
    options.clock = RecordClock::Computer;
    EXPECT_EQ(
        runExport(docs.data(QStringLiteral("5000-5.txt")), options).result.error,
        QStringLiteral("5000-5.txt has no clock log (5000-5.clock beside it), so its times cannot be put on "
                       "the computer's clock"));
    // The instrument ran 2.5 s ahead all along: every time moves 2.5 s earlier, and --from/--to
    // select on the computer's clock.
    writeFile(docs.data(QStringLiteral("5000-5.clock")),
              clockLogLine({1741564000000LL, 1741564002500LL}) +
                  clockLogLine({1741568000000LL, 1741568002500LL}));
    options.selection.from = 1741564797500LL;
    options.selection.to = 1741564857500LL;
    const Exported e = runExport(docs.data(QStringLiteral("5000-5.txt")), options);
    ASSERT_TRUE(e.result.ok) << e.result.error.toStdString();
    EXPECT_EQ(e.bytes.toStdString(), "time,depth,speed\n2025-03-09T23:59:57.500Z,65535.996,0\n"
                                     "2025-03-09T23:59:58.500Z,7.000,5\n");
}

TEST(Export, FailuresNameTheFile) {
    Documents docs;
    writeFile(docs.data(QStringLiteral("1-9.txt")), "1 AAAA\n");
    const auto error = [](const QString& path) { return runExport(path, ExportOptions{}).result.error; };
    EXPECT_EQ(error(docs.data(QStringLiteral("1-9.txt"))), QStringLiteral("1-9.txt: unknown model 9"));
    EXPECT_EQ(error(docs.data(QStringLiteral("notes.txt"))),
              QStringLiteral("notes.txt: no model in the file name"));
    EXPECT_EQ(error(docs.data(QStringLiteral("2-7.txt"))), QStringLiteral("2-7.txt: no such data file"));
    // A failing writer stops the export.
    ExportResult r = exportDataFile(fixturePath(QStringLiteral("5000-5.txt")), ExportOptions{},
                                    [](std::string_view) { return false; });
    EXPECT_FALSE(r.ok);
}

struct IsoCase {
    const char* label;
    const char* zone; // empty: --utc
    qint64 ms;
    const char* text; // nullptr: not representable
};
void PrintTo(const IsoCase& c, std::ostream* os) {
    *os << c.label;
}
class IsoTime : public testing::TestWithParam<IsoCase> {};
TEST_P(IsoTime, Text) {
    const IsoCase& c = GetParam();
    const bool utc = c.zone[0] == '\0';
    IsoTimeText iso(utc ? QTimeZone::utc() : QTimeZone(QByteArray(c.zone)), utc);
    std::string out;
    // Twice: the cached offset and day must give the same text as the first look-up.
    for (int round = 0; round < 2; ++round) {
        out.clear();
        EXPECT_EQ(iso.append(out, c.ms), c.text != nullptr);
        EXPECT_EQ(out, c.text ? c.text : "");
    }
}
INSTANTIATE_TEST_SUITE_P(
    Zones, IsoTime,
    testing::Values(
        IsoCase{"utc", "", 1741564799123LL, "2025-03-09T23:59:59.123Z"},
        IsoCase{"before_1970", "", -1, "1969-12-31T23:59:59.999Z"},
        IsoCase{"kolkata_half_hour", "Asia/Kolkata", 0, "1970-01-01T05:30:00.000+05:30"},
        IsoCase{"new_york_before_dst", "America/New_York", 1741503599999LL, "2025-03-09T01:59:59.999-05:00"},
        IsoCase{"new_york_after_dst", "America/New_York", 1741503600000LL, "2025-03-09T03:00:00.000-04:00"},
        IsoCase{"year_9999_edge_refused", "", 253402300799999LL, nullptr},
        IsoCase{"int64_min_refused", "Asia/Shanghai", std::numeric_limits<qint64>::min(), nullptr}),
    [](const testing::TestParamInfo<IsoCase>& info) { return std::string(info.param.label); });

TEST(IsoTime, OffsetFollowsTransitionsInOneRun) {
    IsoTimeText iso(QTimeZone(QByteArrayLiteral("America/New_York")), false);
    std::string out;
    iso.append(out, 1741503599999LL);
    out += '|';
    iso.append(out, 1741503600000LL);
    out += '|';
    iso.append(out, 1741503599999LL); // back before the change
    EXPECT_EQ(out,
              "2025-03-09T01:59:59.999-05:00|2025-03-09T03:00:00.000-04:00|2025-03-09T01:59:59.999-05:00");
}

TEST(Export, ScaledValues) {
    const std::vector<std::tuple<qint64, int, std::string>> cases{{0, 2, "0.00"},
                                                                  {-1, 2, "-0.01"},
                                                                  {-1234, 2, "-12.34"},
                                                                  {99999, 2, "999.99"},
                                                                  {65535996, 3, "65535.996"},
                                                                  {5, 3, "0.005"},
                                                                  {40, 0, "40"},
                                                                  {-7, 0, "-7"}};
    for (const auto& [value, decimals, text] : cases) {
        std::string out;
        appendScaled(out, value, decimals);
        EXPECT_EQ(out, text) << value << " / 10^" << decimals;
    }
}

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

CliRun runExportCli(const QString& documents, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VESK_CLI_PATH),
            QStringList{QStringLiteral("--documents"), documents, QStringLiteral("export")} + args);
    CliRun run;
    if (!p.waitForFinished(60000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

TEST(CliExport, WritesTheExportAndReportsSkippedLines) {
    Documents docs;
    QFile::copy(fixturePath(QStringLiteral("5000-5.txt")), docs.data(QStringLiteral("5000-5.txt")));
    CliRun run = runExportCli(docs.services().documents, {QStringLiteral("5000-5.txt")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.toStdString(),
              readFile(fixturePath(QStringLiteral("5000-5.shanghai.csv"))).toStdString());
    EXPECT_EQ(
        run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList{
            QStringLiteral("5000-5.txt:2: time \"x1741564801000\" is not a decimal integer; line skipped"),
            QStringLiteral("5000-5.txt:4: payload is not valid Base64; record skipped"),
            QStringLiteral("vesk-cli export: skipped 1 malformed line and 1 undecodable record")}));

    const QString output = QDir(docs.services().documents).filePath(QStringLiteral("out.csv"));
    run = runExportCli(docs.services().documents, {QStringLiteral("5000-5.txt"), QStringLiteral("--utc"),
                                                   QStringLiteral("--output"), output});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(readFile(output).toStdString(),
              readFile(fixturePath(QStringLiteral("5000-5.utc.csv"))).toStdString());

    run = runExportCli(docs.services().documents,
                       {QStringLiteral("5000-5.txt"), QStringLiteral("--format"), QStringLiteral("jsonl"),
                        QStringLiteral("--from"), QStringLiteral("2025-03-10 08:01:00")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.toStdString(),
              "{\"time\":\"2025-03-10T08:01:00.000+08:00\",\"depth\":3.333,\"speed\":1}\n");

    // On the computer's clock, through a clock log of an instrument 1 s ahead; stderr says so.
    writeFile(docs.data(QStringLiteral("5000-5.clock")), clockLogLine({1741564000000LL, 1741564001000LL}));
    run = runExportCli(docs.services().documents,
                       {QStringLiteral("5000-5.txt"), QStringLiteral("--format=jsonl"),
                        QStringLiteral("--clock"), QStringLiteral("computer"), QStringLiteral("--from"),
                        QStringLiteral("2025-03-10 08:00:59")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.toStdString(),
              "{\"time\":\"2025-03-10T08:00:59.000+08:00\",\"depth\":3.333,\"speed\":1}\n");
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("vesk-cli export: times on the computer's clock, through "
                                                "5000-5.clock\n")))
        << run.err.toStdString();
}

struct CliCase {
    const char* label;
    QStringList args;
    int exitCode;
    const char* errContains;
};
void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.label;
}
class CliExportFails : public testing::TestWithParam<CliCase> {};
TEST_P(CliExportFails, ExitCodeAndMessage) {
    const CliCase& c = GetParam();
    Documents docs;
    QFile::copy(fixturePath(QStringLiteral("5000-5.txt")), docs.data(QStringLiteral("5000-5.txt")));
    writeFile(docs.data(QStringLiteral("1-9.txt")), "1 AAAA\n");
    QStringList args = c.args;
    args.replaceInStrings(QStringLiteral("OUT"),
                          QDir(docs.services().documents).filePath(QStringLiteral("out.csv")));
    const CliRun run = runExportCli(docs.services().documents, args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.errContains))) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(docs.services().documents).filePath(QStringLiteral("out.csv"))));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, CliExportFails,
    testing::Values(
        CliCase{"no_name", {}, 2, "missing NAME"},
        CliCase{"two_names", {"5000-5.txt", "x.txt"}, 2, "unexpected argument 'x.txt'"},
        CliCase{"path_not_name", {"../5000-5.txt"}, 2, "is not a bare file name"},
        CliCase{"bad_format", {"5000-5.txt", "--format", "xml"}, 2, "--format is csv, jsonl or netcdf"},
        CliCase{"netcdf_to_stdout", {"5000-5.txt", "--format=netcdf"}, 2, "--format netcdf needs --output"},
        CliCase{
            "all_and_a_name", {"5000-5.txt", "--all"}, 2, "--all exports every data file; leave out NAME"},
        CliCase{"step_without_all", {"5000-5.txt", "--step=1s"}, 2, "--step goes with --all"},
        CliCase{
            "all_without_range", {"--all", "--from", "2025-03-10 08:00"}, 2, "--all needs --from and --to"},
        CliCase{"bad_step", {"--all", "--from=@0", "--to=@1000", "--step=2s"}, 2, "--step is 1s or native"},
        CliCase{"step_1s_beyond_31_days",
                {"--all", "--from=@0", "--to=@2764800000"},
                2,
                "--step 1s covers at most 31 days"},
        CliCase{"pass_and_range",
                {"5000-5.txt", "--pass=1", "--from", "2025-03-10 08:00"},
                2,
                "--pass gives the range"},
        CliCase{"depth_file_without_pass",
                {"5000-5.txt", "--depth-file=5000-5.txt"},
                2,
                "--depth-file goes with --pass"},
        CliCase{"pass_zero", {"5000-5.txt", "--pass=0"}, 2, "--pass needs a pass number from 1"},
        CliCase{
            "no_such_pass", {"5000-5.txt", "--pass=99", "--output", "OUT"}, 1, "5000-5.txt has no pass 99"},
        CliCase{"bad_segment", {"5000-5.txt", "--segment", "0"}, 2, "--segment needs a segment number"},
        CliCase{"bad_time", {"5000-5.txt", "--from", "yesterday"}, 2, "--from: \"yesterday\""},
        CliCase{"missing_value", {"5000-5.txt", "--to"}, 2, "--to needs a value"},
        CliCase{
            "bad_clock", {"5000-5.txt", "--clock=gps"}, 2, "--clock is instrument or computer, not 'gps'"},
        CliCase{"no_clock_log",
                {"5000-5.txt", "--clock=computer", "--output", "OUT"},
                1,
                "vesk-cli export: 5000-5.txt has no clock log (5000-5.clock beside it)"},
        CliCase{"unknown_model", {"1-9.txt", "--output", "OUT"}, 1, "1-9.txt: unknown model 9"},
        CliCase{"missing_file", {"2-7.txt"}, 1, "2-7.txt: no such file in"},
        CliCase{"no_such_segment",
                {"5000-5.txt", "--segment", "7", "--output", "OUT"},
                1,
                "there is no segment 7"}),
    [](const testing::TestParamInfo<CliCase>& info) { return std::string(info.param.label); });
} // namespace
