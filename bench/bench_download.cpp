// Record download throughput: a full ring read from the vesk-sim program over loopback through
// the code path of `vesk-cli download` (the link, its worker, the line protocol, the download).
//
//   bench_download                 rings of 25,000, 100,000 and 300,000 records, one process each
//   bench_download --one N         one ring of N records in this process
//
// Prints records per second as `vesk-cli download` reports them (the first request until the
// append is on disk), and the process's resident memory before the download and at its peak,
// against the targets: at least 100,000 records/s, and a peak of at most 1.5 times the appended
// bytes above the idle size.
#include "download_run.h"

#include "shell/services.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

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

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--one"))
        return runOne(args[2].toLongLong());
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: bench_download [--one RECORDS]\n");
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
