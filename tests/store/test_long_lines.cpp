// A line longer than 1 MiB is no record, whatever it holds: every reader of data files (the file
// list, the download's look-up, the summary, the trim, the subtitles, the export, the plot) treats
// it exactly as it treats a short line whose time does not parse, wherever it stands. The giant
// line here would otherwise be a well-formed record (a time and a Base64 payload).
// (bench/bench_long_line.cpp: the same over a line of gigabytes, in time and memory.)
#include "store_test_util.h"

#include "export/plot_series.h"
#include "shell/models.h"
#include "store/summary.h"
#include "store/upkeep.h"
#include "subtitles/payload.h"

#include <QTemporaryDir>

namespace {

constexpr qint64 kT = 1757000000000LL;

// Model 5 records of one sample (1 s each), one per second from kT.
QByteArray records(int from, int to) {
    QByteArray out;
    for (int i = from; i < to; ++i)
        out += QByteArray::number(kT + 1000LL * i) + " AQAQAAEs\n";
    return out;
}

// A record line of kMaxLineBytes + 4 bytes: the time of the record after the ones before it, and a
// Base64 payload of zero bytes; `malformed` puts a byte that is not UTF-8 into it.
QByteArray giantLine(bool malformed) {
    QByteArray line = QByteArray::number(kT + 100000) + ' ';
    line += QByteArray(static_cast<qsizetype>(kMaxLineBytes) + 4 - line.size(), 'A');
    if (malformed)
        line[line.size() / 2] = '\xff';
    return line;
}
// What the readers must take it for: a short line whose time does not parse.
QByteArray unparsableLine(bool malformed) {
    return malformed ? QByteArray("x AA\xff") : QByteArray("x AAAA");
}

struct Placement {
    const char* name;
    QByteArray before, terminator, after;
    bool malformed = false;
};
void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.name;
}

const Placement kPlacements[] = {
    {"between records", records(0, 4), "\n", records(4, 7)},
    {"first", {}, "\n", records(0, 3)},
    {"last", records(0, 4), "\n", {}},
    {"last without a line feed", records(0, 4), {}, {}},
    {"ended by CR LF", records(0, 4), "\r\n", records(4, 7)},
    {"after a gap, then records", records(0, 2), "\n", records(20, 23)},
    {"not UTF-8", records(0, 4), "\n", records(4, 7), true},
};

// What every reader makes of one file, for comparing two files.
struct Readings {
    // file list and look-up
    qint64 start = 0, end = 0, last = 0, newest = 0;
    // summary
    QStringList segments;
    QList<qint64> durations;
    QString summaryError;
    // trim
    int trimStatus = -1;
    qint64 trimRemoved = 0;
    QByteArray trimmed;
    // subtitles: the outcome, the line it failed on, the samples
    int subtitleOutcome = -1;
    QString subtitleFailedAt;
    QList<qint64> subtitleSamples;
    // export: the bytes, what was skipped (kind and line)
    bool exported = false;
    QByteArray exportBytes;
    QList<QPair<int, qint64>> skipped;
    // plot of segments 1 and 2
    QList<qint64> plot1, plot2;
    bool operator==(const Readings&) const = default;
};
void PrintTo(const Readings& r, std::ostream* os) {
    *os << "{list " << r.start << ".." << r.end << " last " << r.last << ", newest " << r.newest
        << ", summary [" << r.segments.join(" | ").toStdString() << "] " << r.summaryError.toStdString()
        << ", trim " << r.trimStatus << " -" << r.trimRemoved << " " << r.trimmed.size() << " B, subtitles "
        << r.subtitleOutcome << " " << r.subtitleFailedAt.toStdString() << " " << r.subtitleSamples.size()
        << " samples, export " << r.exported << " " << r.exportBytes.size() << " B " << r.skipped.size()
        << " skipped, plot " << r.plot1.size() << "+" << r.plot2.size() << "}";
}

Readings readAll(const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    Readings r;
    const MyFileInfo info = getMyFileInfo(folder, 0, 0, name);
    r.start = info.startTime;
    r.end = info.endTime;
    r.last = info.lastRecordTime;
    r.newest = newestStoredRecord(folder, 12, 5).lastRecordTime;

    const SummaryResult summary = summarizeFile(path, 5, fixedUtcClock());
    r.segments = summary.lines;
    r.durations = summary.durations;
    r.summaryError = summary.error;

    const ModelLayout& layout = *findModelLayout(5);
    DataFileHooks hooks;
    hooks.sample = [&](qint64 time, const SlotValues&) { r.subtitleSamples.append(time); };
    QString error;
    r.subtitleOutcome = static_cast<int>(
        readDataFile(path, name, layout, sampleWindowFor(kT - 10000, kT + 100000000), hooks, &error));
    r.subtitleFailedAt = error.section(QLatin1Char(':'), 0, 1); // "12-5.txt: line N"

    ExportOptions options;
    options.utc = true;
    const ExportResult exported = exportDataFile(
        path, options,
        [&](std::string_view bytes) {
            r.exportBytes.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
            return true;
        },
        [&](const SkippedLine& s) {
            r.skipped.append({static_cast<int>(s.kind), s.line});
        });
    r.exported = exported.ok;
    for (qint64 segment : {1, 2}) {
        const PyramidLoad load = loadSegmentPyramid(path, segment);
        if (!load.ok)
            continue;
        // The samples as the plot reads them back for a narrow view.
        const SegmentPyramid& pyramid = *load.pyramid;
        const SeriesRead read = readSegmentWindow(pyramid, pyramid.start, pyramid.end, qint64{1} << 20);
        QList<qint64>& times = segment == 1 ? r.plot1 : r.plot2;
        if (read.ok)
            times = QList<qint64>(read.series.times.begin(), read.series.times.end());
    }

    // Last: the trim rewrites the file.
    const TrimResult trim = trimFile(path, kT + 20LL * 86400000);
    r.trimStatus = static_cast<int>(trim.status);
    r.trimRemoved = trim.removed;
    // A trim that fails leaves each file as it was, and they differ in that line.
    QFile f(path);
    if (trim.status == TrimResult::Trimmed && f.open(QIODevice::ReadOnly))
        r.trimmed = f.readAll();
    return r;
}

class LongLine : public testing::TestWithParam<Placement> {};

TEST_P(LongLine, EveryReaderTakesItForALineWhoseTimeDoesNotParse) {
    const Placement& p = GetParam();
    QTemporaryDir giant, reference;
    ASSERT_TRUE(giant.isValid() && reference.isValid());
    const QString name = QStringLiteral("12-5.txt");
    const auto write = [&](const QTemporaryDir& dir, const QByteArray& line) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(p.before + line + p.terminator + p.after);
    };
    write(giant, giantLine(p.malformed));
    write(reference, unparsableLine(p.malformed));
    ConsoleCapture console; // the parse errors of both
    const Readings expected = readAll(reference.path(), name);
    const Readings got = readAll(giant.path(), name);
    EXPECT_EQ(got, expected);
    // The giant line's record (at kT + 100 s) shows up nowhere.
    EXPECT_FALSE(got.subtitleSamples.contains(kT + 100000));
    EXPECT_NE(got.last, kT + 100000);
}
INSTANTIATE_TEST_SUITE_P(EveryReader, LongLine, testing::ValuesIn(kPlacements), PrintedName());

// The readers that report a line say why: it is too long.
TEST(LongLineReasons, ReportedAsTooLong) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("12-5.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(records(0, 2) + giantLine(false) + '\n' + records(2, 3));
    }
    QString error;
    EXPECT_EQ(readDataFile(path, QStringLiteral("12-5.txt"), *findModelLayout(5),
                           sampleWindowFor(kT, kT + 10000), {}, &error),
              ReadOutcome::Failed);
    EXPECT_EQ(error, QStringLiteral("12-5.txt: line 3: line longer than 1 MiB"));
    QList<SkippedLine> skipped;
    exportDataFile(
        path, ExportOptions{}, [](std::string_view) { return true; },
        [&](const SkippedLine& s) { skipped.append(s); });
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].line, 3);
    EXPECT_EQ(skipped[0].reason, QStringLiteral("line longer than 1 MiB"));
    ConsoleCapture console;
    summarizeFile(path, 5, fixedUtcClock());
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("line longer than 1 MiB")});
}

} // namespace
