// A data file with one line of gigabytes (2 GB by default) between ordinary records: every
// reader of data files (the file list, the download's look-up, the summary, the trim, the
// subtitles, the export, the plot) against `wc -l` over the same file, each as a child process
// with its time and peak resident memory (targets: at most 3 x wc -l, at most 64 MB). Then how
// fast a download's look-up of that file stops once the download is cancelled (target: 1 s).
//
// The long line is a hole in a sparse file: it costs no disk, and reading it costs what reading
// any cached file costs.
//
//   bench_long_line [--gb 2] [--rounds 3]
#include "bench_util.h"

#include "export/export.h"
#include "export/plot_series.h"
#include "shell/models.h"
#include "store/data_files.h"
#include "store/file_store.h"
#include "store/services.h"
#include "store/summary.h"
#include "store/upkeep.h"
#include "subtitles/payload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr qint64 kT = 1757000000000LL;
const QString kName = QStringLiteral("12-5.txt");

QByteArray records(int from, int to) {
    QByteArray out;
    for (int i = from; i < to; ++i)
        out += QByteArray::number(kT + 1000LL * i) + " AQAQAAEs\n";
    return out;
}

// 1000 records, a line of `bytes` (a time, a space, then a hole), 1000 more records.
bool writeFile(const QString& path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(records(0, 1000));
    f.write(QByteArray::number(kT + 1000000) + ' ');
    if (!f.resize(f.pos() + bytes) || !f.seek(f.size()))
        return false;
    f.write("\n" + records(2000, 3000));
    return true;
}

// One reader over the file, in this process (the child's side).
int runReader(const QString& reader, const QString& folder) {
    const QString path = folder + QLatin1Char('/') + kName;
    if (reader == QLatin1String("list"))
        return listDataFolder(folder).ok ? 0 : 1;
    if (reader == QLatin1String("lookup"))
        return newestStoredRecord(folder, 12, 5).lastRecordTime == kT + 2999000 ? 0 : 1;
    if (reader == QLatin1String("summary")) // it stops at the long line, reading on for the UTF-8 check
        return summarizeFile(path, 5, Clock::fixed(kT, QTimeZone::utc())).error.isEmpty() ? 0 : 1;
    if (reader == QLatin1String("trim"))
        return trimFile(path, kT + 20LL * 86400000).status == TrimResult::Trimmed ? 0 : 1;
    if (reader == QLatin1String("subtitles")) {
        QString error;
        // The subtitles drop a file with a line that is no record.
        return readDataFile(path, kName, *findModelLayout(5), sampleWindowFor(kT, kT + 3600000), {},
                            &error) == ReadOutcome::Failed
                   ? 0
                   : 1;
    }
    if (reader == QLatin1String("export")) {
        qint64 written = 0;
        const ExportResult r = exportDataFile(path, ExportOptions{}, [&](std::string_view b) {
            written += static_cast<qint64>(b.size());
            return true;
        });
        return r.ok && written > 0 ? 0 : 1;
    }
    if (reader == QLatin1String("plot"))
        return loadSegmentPyramid(path, 1).ok ? 0 : 1;
    return 2;
}

// How long the look-up of a running download goes on once the download is cancelled.
void cancelledLookUp(const QString& documents) {
    Services services(documents);
    const QString folder = services.files.folder();
    QEventLoop loop;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer clock;
    qint64 stoppedAt = -1, endedAt = -1;
    clock.start();
    services.files.newestRecord(
        12, 5, &loop, [&](const MyFileInfo&) { loop.quit(); }, [&](const QString&) { loop.quit(); }, stop);
    QTimer::singleShot(200, &loop, [&] {
        stoppedAt = clock.elapsed();
        stop->store(true);
    });
    services.queue.run(folder + QLatin1Char('/') + kName, [&] { endedAt = clock.elapsed(); });
    loop.exec();
    services.queue.waitForIdle();
    std::printf(
        "cancelled look-up: cancelled at %lld ms, its work ended %lld ms later (target at most 1000 ms)\n",
        static_cast<long long>(stoppedAt), static_cast<long long>(endedAt - stoppedAt));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--reader") == 0) {
        QCoreApplication app(argc, argv);
        return runReader(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const double gb = bench::doubleArg(argc, argv, "--gb", 2);
    const int rounds = bench::intArg(argc, argv, "--rounds", 3);
    QTemporaryDir docs;
    const QString folder = docs.path() + QStringLiteral("/.vesk.data");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + kName;
    const auto bytes = static_cast<qint64>(gb * 1e9);
    if (!writeFile(path, bytes)) {
        std::fprintf(stderr, "bench_long_line: cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("a data file of %.2f GB: 1000 records, a line of %.2f GB, 1000 records\n",
                static_cast<double>(QFileInfo(path).size()) / 1e9, static_cast<double>(bytes) / 1e9);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::vector<std::string> wc{"wc", "-l", path.toStdString()};
    // The trim replaces its file: wc -l then reads a twin of the one the trim got.
    const QString twin = docs.path() + QStringLiteral("/twin.txt");
    writeFile(twin, bytes);
    const std::vector<std::string> wcTwin{"wc", "-l", twin.toStdString()};
    bool allMet = true;
    for (const char* reader : {"list", "lookup", "summary", "subtitles", "export", "plot", "trim"}) {
        const bool trim = std::strcmp(reader, "trim") == 0;
        // The trim rewrites the file without the long line: each of its runs gets a new one, and
        // wc -l a new twin of it (a new file is not in the page cache yet, which costs both alike).
        const bench::Pair p = bench::pairedMedian(reader, {self, "--reader", reader, folder.toStdString()},
                                                  trim ? wcTwin : wc, rounds,
                                                  trim ? std::function<void()>([&] {
                                                      writeFile(path, bytes);
                                                      writeFile(twin, bytes);
                                                  })
                                                       : std::function<void()>());
        if (!p.ok)
            return 1;
        const double ratio = p.oursSeconds / p.yardSeconds;
        const double mb = static_cast<double>(p.oursRssKb) / 1024;
        std::printf("%-9s %.3f s vs wc -l %.3f s: ratio %.2f (target at most 3); peak RSS %.1f MB (target at "
                    "most 64); CPU %.3f s vs %.3f s\n",
                    reader, p.oursSeconds, p.yardSeconds, ratio, mb, p.oursCpu, p.yardCpu);
        allMet = allMet && ratio <= 3 && mb <= 64;
        std::fflush(stdout);
    }
    writeFile(path, bytes);
    cancelledLookUp(docs.path());
    std::printf("%s\n", allMet ? "all readers within their targets" : "a reader missed its target");
    return 0;
}
