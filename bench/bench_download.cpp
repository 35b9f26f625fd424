// Record download throughput: a full ring read from the vesk-sim program over loopback through
// the code path of `vesk-cli download` (the link, its worker, the line protocol, the download).
//
//   bench_download                 rings of 25,000, 100,000 and 300,000 records, one process each
//   bench_download --one N         one ring of N records in this process
//   bench_download --folder-mb M [--records N] [--rounds R] [--pause-ms P]
//                                  N records (default 1,000) into a data folder that already
//                                  holds M MB of other data files, against the same into an
//                                  empty folder, in alternating pairs: each from pressing read
//                                  until the append is on disk and the file list the application
//                                  rebuilds after a download is back (the list of the start-up
//                                  not counted, and read pressed P ms after it, default 500)
//
// Prints records per second as `vesk-cli download` reports them (the first request until the
// append is on disk), and the process's resident memory before the download and at its peak,
// against the targets: at least 100,000 records/s, and a peak of at most 1.5 times the appended
// bytes above the idle size.
#include "download_run.h"

#include "store/services.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "bench_util.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// A field of /proc/self/status in KiB (VmRSS now, VmHWM the peak so far).
qint64 statusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int runOne(qint64 records) {
    QTemporaryDir docs;
    Services services(docs.path());
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    qint64 rssBefore = 0;
    DownloadRunOptions options;
    options.port = 0;
    options.timeoutMs = 60000;
    options.onListening = [&](quint16 port) {
        sim.start(QStringLiteral(VESK_SIM_PATH),
                  {"--port", QString::number(port), "--capacity", QString::number(records), "--records",
                   QString::number(records), "--model", "5", "--start-time", "2025-09-01T00:00:00Z",
                   "--status-interval", "200", "--quiet"});
        sim.waitForStarted(10000);
        rssBefore = statusKiB("VmRSS:");
    };
    // The run's end closes the connection, which ends the simulator.
    const DownloadRunResult result = runDownload(services, options);
    const qint64 peak = statusKiB("VmHWM:");
    const qint64 textBytes = result.collectedBytes;
    sim.waitForFinished(10000);
    if (!result.ok) {
        std::fprintf(stderr, "bench_download: %s\n", result.error.toUtf8().constData());
        return 1;
    }
    const qint64 fileBytes =
        QFileInfo(docs.path() + QStringLiteral("/.vesk.data/") + result.outcome.fileName).size();
    const double seconds = static_cast<double>(result.transferMs) / 1000.0;
    const double growth = static_cast<double>(peak - rssBefore) * 1024.0 / static_cast<double>(fileBytes);
    std::printf(
        "%9lld records  %7.3f s  %9.0f records/s (target >= 100000)  file %6.1f MB  collected %6.1f MB  "
        "RSS %6.1f MB -> peak %6.1f MB (+%.2f x the file; target <= 1.5)\n",
        static_cast<long long>(result.outcome.records), seconds,
        static_cast<double>(result.outcome.records) / seconds, static_cast<double>(fileBytes) / 1e6,
        static_cast<double>(textBytes) / 1e6, static_cast<double>(rssBefore) / 1024.0,
        static_cast<double>(peak) / 1024.0, growth);
    std::fflush(stdout);
    return 0;
}

// One download of `records` into the data folder of `documents`, as the application does it:
// the file list of its start-up first, then the download, then the list rebuilt after the
// append. Returns the seconds from pressing read to the rebuilt list, or -1.
double downloadIntoFolder(const QString& documents, qint64 records, int pauseMs) {
    Services services(documents);
    QFile::remove(services.files.pathOf(QStringLiteral("1234-5.txt")));
    const auto list = [&] {
        QEventLoop loop;
        services.files.list(&loop, [&](const FileListResult&) { loop.quit(); });
        loop.exec();
    };
    list();
    // A user presses read some time after the window opened: right after the start-up listing
    // has read a gigabyte, the next fsync and the loopback exchange run measurably slower for
    // a moment, which is not the cost of the download.
    QThread::msleep(static_cast<unsigned long>(pauseMs));
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    DownloadRunOptions options;
    options.port = 0;
    options.timeoutMs = 60000;
    options.onListening = [&](quint16 port) {
        sim.start(QStringLiteral(VESK_SIM_PATH),
                  {"--port", QString::number(port), "--serial", "1234", "--capacity",
                   QString::number(records + 1), "--records", QString::number(records + 1), "--model", "5",
                   "--start-time", "2025-09-01T00:00:00Z", "--status-interval", "200", "--quiet"});
        sim.waitForStarted(10000);
    };
    const DownloadRunResult result = runDownload(services, options);
    QElapsedTimer listed;
    listed.start();
    list();
    const double listMs = static_cast<double>(listed.nsecsElapsed()) / 1e6;
    sim.waitForFinished(10000);
    if (!result.ok) {
        std::fprintf(stderr, "bench_download: %s (%lld records)\n", result.error.toUtf8().constData(),
                     static_cast<long long>(result.outcome.records));
        return -1;
    }
    std::printf("    download %lld ms (to the append on disk), file list %.1f ms\n",
                static_cast<long long>(result.downloadMs), listMs);
    return (static_cast<double>(result.downloadMs) + listMs) / 1000.0;
}

int runFolderComparison(double folderMb, qint64 records, int rounds, int pauseMs) {
    QTemporaryDir empty, loaded;
    const QString folder = loaded.path() + QStringLiteral("/.vesk.data");
    QDir().mkpath(folder);
    const int files = std::max(1, static_cast<int>(folderMb / 20));
    std::printf("building %d other data files of %.0f MB in all in %s ...\n", files, folderMb,
                qPrintable(folder));
    for (int i = 0; i < files; ++i)
        bench::writeDataFile(QStringLiteral("%1/%2-5.txt").arg(folder).arg(2000 + i), 5, bench::kStart, 0,
                             static_cast<qint64>(folderMb * 1e6 / files));
    // The gigabyte just written is still dirty: the first fsync of an append would flush it.
    ::sync();
    std::vector<double> inEmpty, inLoaded;
    for (int r = 0; r <= rounds; ++r) {
        const double a = downloadIntoFolder(empty.path(), records, pauseMs);
        const double b = downloadIntoFolder(loaded.path(), records, pauseMs);
        if (a < 0 || b < 0)
            return 1;
        if (r == 0)
            continue; // the warm-up pair
        inEmpty.push_back(a);
        inLoaded.push_back(b);
        std::printf("  round %d: empty folder %.3f s, folder with %.0f MB %.3f s\n", r, a, folderMb, b);
    }
    const double e = bench::median(inEmpty), l = bench::median(inLoaded);
    std::printf(
        "\n%lld records, pressing read to the rebuilt file list: empty folder %.3f s, folder with %.0f MB "
        "of other files %.3f s, ratio %.2f (target at most 1.5), median of %d pairs\n",
        static_cast<long long>(records), e, folderMb, l, l / e, rounds);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--folder-mb")) {
        return runFolderComparison(args[2].toDouble(),
                                   std::max(1, bench::intArg(argc, argv, "--records", 1000)),
                                   std::max(1, bench::intArg(argc, argv, "--rounds", 5)),
                                   std::max(0, bench::intArg(argc, argv, "--pause-ms", 500)));
    }
    if (args.size() == 3 && args[1] == QLatin1String("--one"))
        return runOne(args[2].toLongLong());
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: bench_download [--one RECORDS | --folder-mb MB [--records N] [--rounds "
                             "R] [--pause-ms P]]\n");
        return 2;
    }
    std::printf(
        "full ring from vesk-sim (model 5, 240-byte payloads) over loopback, as vesk-cli download:\n");
    std::fflush(stdout);
    for (const qint64 n : {25000, 100000, 300000}) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(QCoreApplication::applicationFilePath(), {"--one", QString::number(n)});
        if (!one.waitForFinished(300000) || one.exitCode() != 0)
            return 1;
    }
    return 0;
}
