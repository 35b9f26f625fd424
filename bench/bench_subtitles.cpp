// Subtitle generation against the machine's limit, on a synthetic data folder of 30 days from
// three instruments (models 3, 5 and 7, records of 240 payload bytes back to back, about 130 MB).
//
// Every figure comes from child processes measured the same way (wall time from spawn to exit,
// peak resident memory from wait4), in alternating pairs, after one warm run of each so both
// find the files in the page cache:
//   - 24 hours in the middle of the month: `vesk-cli subtitles` against `wc -l` over the same
//     data files;
//   - with --long, the whole month (31 days, about 525 MB written): `vesk-cli subtitles` against
//     `cp` of the subtitle file it wrote (the same bytes, onto the same file system).
//
//   bench_subtitles [--days N] [--hours H] [--rounds N] [--long] [--long-days N] [--keep]

#include "bench_util.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {
std::string localText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

void removeSubtitleFiles(const QString& folder) {
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ass")}, QDir::Files))
        QFile::remove(QDir(folder).filePath(name));
}
} // namespace

int main(int argc, char** argv) {
    const double days = bench::doubleArg(argc, argv, "--days", 30);
    const double hours = bench::doubleArg(argc, argv, "--hours", 24);
    const int rounds = std::max(1, bench::intArg(argc, argv, "--rounds", 5));
    const bool longRun = bench::flag(argc, argv, "--long");
    const double longDays = bench::doubleArg(argc, argv, "--long-days", 31);
    const bool keep = bench::flag(argc, argv, "--keep");
    QCoreApplication app(argc, argv);
    setenv("TZ", "UTC", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir root(QStringLiteral("/tmp/vesk-bench-subtitles-XXXXXX"));
    root.setAutoRemove(!keep);
    const QString folder = root.filePath(QStringLiteral(".vesk.data"));
    QDir().mkpath(folder);
    std::printf("building %.1f days of data in %s ...\n", days, qPrintable(folder));
    std::vector<std::string> files;
    qint64 total = 0;
    for (int model : {3, 5, 7}) {
        const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.txt").arg(1000 + model).arg(model));
        const qint64 bytes = bench::writeDataFile(path, model, bench::kStart, days);
        total += bytes;
        files.push_back(path.toStdString());
        std::printf("  %s  %.1f MB\n", qPrintable(QFileInfo(path).fileName()),
                    static_cast<double>(bytes) / 1e6);
    }
    std::printf("  total %.1f MB\n", static_cast<double>(total) / 1e6);

    const std::string docs = root.path().toStdString();
    const qint64 middle = bench::kStart + static_cast<qint64>(days * 86400000) / 2;
    const qint64 from = middle - static_cast<qint64>(hours * 3600000) / 2;
    const std::vector<std::string> gen{
        VESK_CLI_PATH, "--documents",   docs,   "subtitles",
        "--from",      localText(from), "--to", localText(from + static_cast<qint64>(hours * 3600000))};
    std::vector<std::string> wc{"wc", "-l"};
    wc.insert(wc.end(), files.begin(), files.end());
    std::printf("\n%.1f hours: %s\n", hours,
                [&] {
                    std::string s;
                    for (const auto& a : gen)
                        s += a + ' ';
                    return s;
                }()
                    .c_str());
    const bench::Pair day =
        bench::pairedMedian("window", gen, wc, rounds, [&] { removeSubtitleFiles(folder); });
    if (!day.ok)
        return 1;

    bench::Pair month;
    qint64 outputBytes = 0;
    if (longRun) {
        const std::vector<std::string> genLong{
            VESK_CLI_PATH, "--documents",
            docs,          "subtitles",
            "--from",      localText(bench::kStart),
            "--to",        localText(bench::kStart + static_cast<qint64>(longDays * 86400000))};
        // The yardstick copies the very bytes the generation writes.
        removeSubtitleFiles(folder);
        if (bench::runChild(genLong).status != 0) {
            std::fprintf(stderr, "the long generation failed\n");
            return 1;
        }
        const QStringList written = QDir(folder).entryList({QStringLiteral("*.ass")}, QDir::Files);
        if (written.size() != 1)
            return 1;
        const QString source = root.filePath(QStringLiteral("written.ass"));
        QFile::rename(QDir(folder).filePath(written.first()), source);
        outputBytes = QFileInfo(source).size();
        const QString copy = root.filePath(QStringLiteral("copy.ass"));
        const std::vector<std::string> cp{"cp", source.toStdString(), copy.toStdString()};
        std::printf("\n%.0f days (%.1f MB written): %s ... --to %s\n", longDays,
                    static_cast<double>(outputBytes) / 1e6, genLong[3].c_str(), genLong.back().c_str());
        month = bench::pairedMedian("month", genLong, cp, rounds, [&] {
            removeSubtitleFiles(folder);
            QFile::remove(copy);
        });
        if (!month.ok)
            return 1;
    }

    std::printf("\n");
    bench::printPair("subtitles for the window vs wc -l", "wc -l", day, rounds, 3);
    std::printf("  peak RSS target under 300 MB: %.1f MB\n", static_cast<double>(day.oursRssKb) / 1024);
    if (longRun)
        bench::printPair("subtitles for the whole range vs cp of its output", "cp", month, rounds, 5);
    if (keep)
        std::printf("kept %s\n", qPrintable(root.path()));
    return 0;
}
