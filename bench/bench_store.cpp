// The file list and the file summary against the machine's limit.
//
// Every figure comes from child processes measured the same way (wall time from spawn to exit,
// peak resident memory from wait4), in alternating pairs after one warm run of each:
//   - `vesk-cli files --json` over a data folder of N files holding M MB in all, against `wc -l`
//     over the same files;
//   - `vesk-cli summary` of one data file of S MB, against `wc -l` over it.
//
//   bench_store [--files N] [--total-mb M] [--summary-mb S] [--rounds N] [--keep]

#include "bench_util.h"

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    const int fileCount = std::max(1, bench::intArg(argc, argv, "--files", 50));
    const double totalMb = bench::doubleArg(argc, argv, "--total-mb", 1000);
    const double summaryMb = bench::doubleArg(argc, argv, "--summary-mb", 100);
    const int rounds = std::max(1, bench::intArg(argc, argv, "--rounds", 5));
    const bool keep = bench::flag(argc, argv, "--keep");
    QCoreApplication app(argc, argv);
    setenv("TZ", "UTC", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir root(QStringLiteral("/tmp/vesk-bench-store-XXXXXX"));
    root.setAutoRemove(!keep);
    const QString listDocs = root.filePath(QStringLiteral("list"));
    const QString listFolder = listDocs + QStringLiteral("/.vesk.data");
    const QString summaryDocs = root.filePath(QStringLiteral("summary"));
    const QString summaryFolder = summaryDocs + QStringLiteral("/.vesk.data");
    QDir().mkpath(listFolder);
    QDir().mkpath(summaryFolder);

    std::printf("building %d files of %.0f MB in all in %s ...\n", fileCount, totalMb,
                qPrintable(listFolder));
    std::vector<std::string> listFiles;
    const auto perFile = static_cast<qint64>(totalMb * 1e6 / fileCount);
    for (int i = 0; i < fileCount; ++i) {
        const int model = (i % 3 == 0) ? 3 : (i % 3 == 1) ? 5 : 7;
        const QString path = QStringLiteral("%1/%2-%3.txt").arg(listFolder).arg(2000 + i).arg(model);
        bench::writeDataFile(path, model, bench::kStart + i * 1000LL, 0, perFile);
        listFiles.push_back(path.toStdString());
    }
    const QString summaryName = QStringLiteral("3005-5.txt");
    const QString summaryPath = summaryFolder + QLatin1Char('/') + summaryName;
    std::printf("building a file of %.0f MB: %s ...\n", summaryMb, qPrintable(summaryPath));
    bench::writeDataFile(summaryPath, 5, bench::kStart, 0, static_cast<qint64>(summaryMb * 1e6));

    std::vector<std::string> wcList{"wc", "-l"};
    wcList.insert(wcList.end(), listFiles.begin(), listFiles.end());
    const std::vector<std::string> files{VESK_CLI_PATH, "--documents", listDocs.toStdString(), "files",
                                         "--json"};
    std::printf("\n%s files --json\n", VESK_CLI_PATH);
    const bench::Pair list = bench::pairedMedian("files", files, wcList, rounds);

    const std::vector<std::string> wcSummary{"wc", "-l", summaryPath.toStdString()};
    const std::vector<std::string> summary{VESK_CLI_PATH, "--documents", summaryDocs.toStdString(), "summary",
                                           summaryName.toStdString()};
    std::printf("\n%s summary %s\n", VESK_CLI_PATH, qPrintable(summaryName));
    const bench::Pair sum = bench::pairedMedian("summary", summary, wcSummary, rounds);
    if (!list.ok || !sum.ok)
        return 1;

    std::printf("\n");
    bench::printPair("files --json vs wc -l", "wc -l", list, rounds, 1.5);
    bench::printPair("summary vs wc -l", "wc -l", sum, rounds, 2);
    std::printf("  summary peak RSS target at most 64 MB: %.1f MB\n",
                static_cast<double>(sum.oursRssKb) / 1024);
    if (keep)
        std::printf("kept %s\n", qPrintable(root.path()));
    return 0;
}
