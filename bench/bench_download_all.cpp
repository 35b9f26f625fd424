// Reading many instruments at once: `vesk-cli download --all` with N simulators connected
// against N single `vesk-cli download`s, each of one simulator with the same ring, all as child
// processes over loopback.
//
//   bench_download_all [--instruments N] [--records R] [--rounds K] [--status-ms S]
//
// Defaults: 10 simulators of model 5 with 10,000 records each (a ring of 10,001 slots, so each
// read takes all of them), 3 rounds, status lines every 200 ms. Each round times the N single
// downloads one after another (from starting vesk-cli until it has exited, the append on disk)
// and then the one --all run (the same span, with all N simulators started together), in fresh
// data folders. Prints both medians, records per second and their ratio; exits 1 when --all
// takes more than 1.5 times the N single downloads, or when a run fails.
#include "bench_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::AnyIPv4, 0))
        return 0;
    return probe.serverPort();
}

struct Timed {
    double seconds = -1;
    int appended = 0; // "appended R records" lines
};

// Starts vesk-cli download with `extra` on a free port, then the simulators of `serials`
// together, each started again while the command does not listen yet; returns once the
// command has exited.
Timed timeDownload(const QStringList& extra, const QList<int>& serials, int records, int statusMs) {
    QTemporaryDir docs;
    const quint16 port = freePort();
    QElapsedTimer clock;
    clock.start();
    QProcess cli;
    cli.start(QStringLiteral(VESK_CLI_PATH),
              QStringList{"--documents", docs.path(), "download", "--port", QString::number(port)} + extra);
    if (!cli.waitForStarted(10000))
        return {};
    std::vector<std::unique_ptr<QProcess>> sims;
    std::vector<QStringList> simArgs;
    for (const int serial : serials) {
        simArgs.push_back({"--port", QString::number(port), "--serial", QString::number(serial), "--model",
                           "5", "--capacity", QString::number(records + 1), "--records",
                           QString::number(records), "--start-time", "2025-09-01T00:00:00Z",
                           "--status-interval", QString::number(statusMs), "--quiet"});
        sims.push_back(std::make_unique<QProcess>());
        sims.back()->start(QStringLiteral(VESK_SIM_PATH), simArgs.back());
    }
    QDeadlineTimer deadline(300000);
    while (cli.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        cli.waitForFinished(5);
        for (size_t i = 0; i < sims.size(); ++i) {
            QProcess& sim = *sims[i];
            // A refused connection ends the simulator at once with status 1.
            if (sim.state() == QProcess::NotRunning && sim.exitCode() == 1)
                sim.start(QStringLiteral(VESK_SIM_PATH), simArgs[i]);
        }
    }
    Timed timed;
    timed.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (cli.state() != QProcess::NotRunning) {
        cli.kill();
        cli.waitForFinished(5000);
        std::fprintf(stderr, "bench_download_all: vesk-cli did not finish\n");
        return {};
    }
    for (auto& sim : sims)
        sim->waitForFinished(10000);
    const QByteArray out = cli.readAllStandardOutput();
    timed.appended =
        static_cast<int>(out.count(QByteArray("appended ") + QByteArray::number(records) + " records"));
    if (cli.exitCode() != 0) {
        std::fprintf(stderr, "bench_download_all: vesk-cli download %s failed: %s\n",
                     qPrintable(extra.join(' ')), cli.readAllStandardError().constData());
        return {};
    }
    return timed;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int instruments = std::max(1, bench::intArg(argc, argv, "--instruments", 10));
    const int records = std::max(1, bench::intArg(argc, argv, "--records", 10000));
    const int rounds = std::max(1, bench::intArg(argc, argv, "--rounds", 3));
    const int statusMs = std::max(1, bench::intArg(argc, argv, "--status-ms", 200));
    QList<int> serials;
    for (int i = 0; i < instruments; ++i)
        serials.append(3001 + i);
    std::printf("%d simulators (model 5) with %d records each, status lines every %d ms, over loopback:\n",
                instruments, records, statusMs);
    std::fflush(stdout);

    std::vector<double> singles, alls;
    for (int round = 1; round <= rounds; ++round) {
        double single = 0;
        for (const int serial : serials) {
            const Timed one = timeDownload({}, {serial}, records, statusMs);
            if (one.seconds < 0 || one.appended != 1)
                return 1;
            single += one.seconds;
        }
        const Timed all =
            timeDownload({"--all", "--count", QString::number(instruments)}, serials, records, statusMs);
        if (all.seconds < 0 || all.appended != instruments) {
            std::fprintf(stderr, "bench_download_all: --all appended %d of %d rings\n", all.appended,
                         instruments);
            return 1;
        }
        singles.push_back(single);
        alls.push_back(all.seconds);
        std::printf("  round %d: %d single downloads %.3f s, download --all %.3f s\n", round, instruments,
                    single, all.seconds);
        std::fflush(stdout);
    }
    const double single = bench::median(singles), all = bench::median(alls);
    const double total = static_cast<double>(instruments) * records;
    const double ratio = all / single;
    std::printf("\n%d x %d records: %d single vesk-cli downloads %.3f s (%.0f records/s), vesk-cli download "
                "--all %.3f s (%.0f records/s); ratio %.2f (target at most 1.5), median of %d rounds: %s\n",
                instruments, records, instruments, single, total / single, all, total / all, ratio, rounds,
                ratio <= 1.5 ? "met" : "MISSED");
    return ratio <= 1.5 ? 0 : 1;
}
