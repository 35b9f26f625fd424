// One table of all data files: by the second it shows what the subtitle file shows (the
// subtitle tests' fixture folder), at full resolution; natively it has a row for every sample
// time, the other instruments' columns empty, in every format.
#include "cli_run.h"
#include "subtitles/subtitle_test_util.h"

#include "export/merged_table.h"
#include "netcdf_test_util.h"
#include "store/clock_log.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

using namespace subtest;
using namespace nctest;

namespace {
const QString kSubtitleFixture = QStringLiteral(VESK_TEST_DATA_DIR "/../../subtitles/data/small");

void copyFolder(const QString& from, const Documents& docs) {
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
        it.next();
        QFile::copy(it.filePath(), docs.data(it.fileName()));
    }
}

// What one second of a subtitle file shows: its local time and the six readings ("#" for none).
struct Shown {
    QString time;
    QStringList values; // depth, speed, heading, pitch, roll, gamma
    bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* os) {
    *os << s.time.toStdString() << " " << s.values.join(QLatin1Char(' ')).toStdString();
}

std::vector<Shown> shownBySubtitles(const QByteArray& ass) {
    static const QRegularExpression first(QStringLiteral("Style0,,,,,,(\\S+ \\S+) 深度(\\S+) 速度(\\S+)$"));
    static const QRegularExpression second(
        QStringLiteral("Style1,,,,,,方位(\\S+) 俯仰(\\S+) 横滚(\\S+) 伽玛(\\S+)$"));
    std::vector<Shown> shown;
    for (const QString& line : QString::fromUtf8(ass).split(QLatin1Char('\n'))) {
        if (const auto m = first.match(line); m.hasMatch())
            shown.push_back({m.captured(1), {m.captured(2), m.captured(3)}});
        else if (const auto m2 = second.match(line); m2.hasMatch() && !shown.empty())
            shown.back().values << m2.captured(1) << m2.captured(2) << m2.captured(3) << m2.captured(4);
    }
    return shown;
}

// The same seconds from the merged CSV, each value at the subtitle's resolution (depth to one
// decimal, the angles to two) and "#" for an empty cell.
std::vector<Shown> shownByTable(const QByteArray& csv) {
    std::vector<Shown> shown;
    const QList<QByteArray> lines = csv.split('\n');
    EXPECT_EQ(lines.value(0), QByteArray("time,depth,speed,heading,pitch,roll,gamma"));
    for (const QByteArray& line : lines.mid(1)) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> cells = line.split(',');
        Shown s;
        s.time = QDateTime::fromString(QString::fromLatin1(cells[0]), Qt::ISODateWithMs)
                     .toTimeZone(shanghai())
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const int decimals[] = {1, 0, 2, 2, 2, 0};
        for (int c = 0; c < 6; ++c) {
            const QByteArray& cell = cells.value(c + 1);
            s.values << (cell.isEmpty()
                             ? QStringLiteral("#")
                             : QString::number(std::strtod(cell.constData(), nullptr), 'f', decimals[c]));
        }
        shown.push_back(s);
    }
    return shown;
}

TEST(MergedTable, BySecondShowsWhatTheSubtitleFileShows) {
    Documents docs;
    copyFolder(kSubtitleFixture, docs);
    const QString documents = docs.services().documents;
    const QStringList range{QStringLiteral("--tz=Asia/Shanghai"),
                            QStringLiteral("--from=2025-03-01 10:00:00"),
                            QStringLiteral("--to=2025-03-01 10:00:06")};
    const QString ass = docs.data(QStringLiteral("check.ass"));
    const CliRun subtitles = runVeskCli(
        documents, QStringList{QStringLiteral("subtitles"), QStringLiteral("--output"), ass} + range);
    ASSERT_EQ(subtitles.exitCode, 0) << subtitles.err.toStdString();
    const CliRun table =
        runVeskCli(documents, QStringList{QStringLiteral("export"), QStringLiteral("--all")} + range);
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();

    const std::vector<Shown> expected = shownBySubtitles(readFile(ass));
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(shownByTable(table.outBytes), expected);
    // Full resolution where the subtitle rounds: 0.3 and 12.3 on screen are 0.250 and 12.350.
    EXPECT_TRUE(table.outBytes.contains("10:00:00.000+08:00,0.250,40,")) << table.outBytes.toStdString();
    EXPECT_TRUE(table.outBytes.contains("10:00:01.000+08:00,12.350,0,"));
    // The file the subtitles leave out is left out here too, and two files of one model are named.
    EXPECT_TRUE(table.err.contains(QStringLiteral("1111-7.txt: line 2:"))) << table.err.toStdString();
    EXPECT_TRUE(table.err.contains(QStringLiteral("2000-5.txt and 3000-5.txt both record depth, speed")));
}

// Two instruments at their own rates: depth once a second, gamma ten times a second (from 50 ms).
void writeTwoInstruments(const Documents& docs, qint64 t0) {
    writeFile(docs.data(QStringLiteral("1-5.txt")), record(t0, "00 00 00 07 00 05 00 00 00 09 00 06"));
    writeFile(docs.data(QStringLiteral("2-3.txt")), record(t0 + 50, "01 00 02 00 03 00"));
}

// Two instruments' native rows from t0 for ten seconds in UTC, collected as CSV, the console kept.
class NativeTable : public testing::Test {
  protected:
    NativeTable() {
        writeTwoInstruments(docs, t0);
        options.from = t0;
        options.to = t0 + 10000;
        options.step = MergeStep::Native;
        options.utc = true;
        options.console = [this](const QString& line) { console << line; };
    }
    Documents docs;
    const qint64 t0 = 1741564800000LL; // 2025-03-10 00:00:00 UTC
    MergedTableOptions options;
    QStringList console;
    QByteArray csv;
    const std::function<bool(std::string_view)> collect = [this](std::string_view chunk) {
        csv.append(chunk.data(), static_cast<qsizetype>(chunk.size()));
        return true;
    };
};

TEST_F(NativeTable, RowsInEveryFormat) {
    MergedTableResult r = exportMergedTable(docs.files(), options, collect);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(csv.toStdString(), "time,depth,speed,gamma\n"
                                 "2025-03-10T00:00:00.000Z,7.000,5,\n"
                                 "2025-03-10T00:00:00.050Z,,,1\n"
                                 "2025-03-10T00:00:00.150Z,,,2\n"
                                 "2025-03-10T00:00:00.250Z,,,3\n"
                                 "2025-03-10T00:00:01.000Z,9.000,6,\n");
    EXPECT_EQ(r.rows, 5);
    EXPECT_EQ(r.files, (QStringList{QStringLiteral("1-5.txt"), QStringLiteral("2-3.txt")}));
    EXPECT_TRUE(console.isEmpty());

    options.format = ExportFormat::Jsonl;
    QByteArray jsonl;
    ASSERT_TRUE(exportMergedTable(docs.files(), options, [&](std::string_view chunk) {
                    jsonl.append(chunk.data(), static_cast<qsizetype>(chunk.size()));
                    return true;
                }).ok);
    EXPECT_EQ(jsonl.split('\n').value(1).toStdString(),
              R"({"time":"2025-03-10T00:00:00.050Z","depth":null,"speed":null,"gamma":1})");

    options.format = ExportFormat::NetCdf;
    const QString nc = docs.data(QStringLiteral("all.nc"));
    r = exportMergedTableTo(docs.files(), options, nc);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    expectSameTable(nc, csv); // empty cells are the fill values
    EXPECT_EQ(NcFile(nc).text(NC_GLOBAL, "source_files"), "1-5.txt 2-3.txt");

    // A range narrower than the files, and one before them.
    options.format = ExportFormat::Csv;
    options.from = t0 + 100;
    options.to = t0 + 1000;
    csv.clear();
    ASSERT_TRUE(exportMergedTable(docs.files(), options, collect).ok);
    EXPECT_EQ(csv.count('\n'), 3); // the header and gamma at .150 and .250
    options.from = t0 - 5000;
    options.to = t0 - 1000;
    csv.clear();
    r = exportMergedTable(docs.files(), options, collect);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.noReadings);
    EXPECT_EQ(csv.toStdString(), "time,depth,speed,gamma\n");
}

// Natively too a file is read as the subtitles read it: one bad line leaves the file out, and
// its samples with it. The computer's clock moves each file's times by its own clock log.
TEST_F(NativeTable, LeavesOutBrokenFilesAndFollowsTheComputersClock) {
    writeFile(docs.data(QStringLiteral("3-7.txt")), record(t0, "00 00 01 00 00 02 00 00 03 00") + "x AAAA\n");
    ASSERT_TRUE(exportMergedTable(docs.files(), options, collect).ok);
    EXPECT_EQ(csv.split('\n').value(0), QByteArray("time,depth,speed,heading,pitch,roll,gamma"));
    EXPECT_EQ(csv.count('\n'), 6);
    EXPECT_EQ(console, QStringList{QStringLiteral(
                           "3-7.txt: line 2: time \"x\" is not a decimal integer; the file is left out")});

    QFile::remove(docs.data(QStringLiteral("3-7.txt")));
    options.clock = RecordClock::Computer;
    const MergedTableResult noLog = exportMergedTable(docs.files(), options, collect);
    EXPECT_FALSE(noLog.ok);
    EXPECT_TRUE(noLog.error.startsWith(QStringLiteral("1-5.txt has no clock log")))
        << noLog.error.toStdString();
    // Instrument 1 ran 500 ms ahead, instrument 2 was right.
    writeFile(docs.data(QStringLiteral("1-5.clock")), clockLogLine({t0 - 100000, t0 - 99500}));
    writeFile(docs.data(QStringLiteral("2-3.clock")), clockLogLine({t0 - 100000, t0 - 100000}));
    csv.clear();
    const MergedTableResult r = exportMergedTable(docs.files(), options, collect);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(csv.toStdString(), "time,depth,speed,gamma\n"
                                 "2025-03-10T00:00:00.050Z,,,1\n"
                                 "2025-03-10T00:00:00.150Z,,,2\n"
                                 "2025-03-10T00:00:00.250Z,,,3\n"
                                 "2025-03-10T00:00:00.500Z,9.000,6,\n");
    EXPECT_EQ(r.clockLogs, (QStringList{QStringLiteral("1-5.clock"), QStringLiteral("2-3.clock")}));
}
} // namespace
