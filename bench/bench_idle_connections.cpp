// The cost of idle connections during a download: the same ring read from vesk-sim with no other
// connection open, and with 1,000 idle ones (other instruments that say nothing), side by side,
// alternating, the median of several runs each. The idle connections come from 127.0.0.2, so the
// download takes the simulator (127.0.0.1) as its instrument.
//
//   bench_idle_connections [--records N] [--idle N] [--rounds N]
#include "download_run.h"

#include "store/services.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<int> openIdle(quint16 port, int count) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000002); // 127.0.0.2
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            std::perror("bench_idle_connections: idle connection");
            if (fd >= 0)
                ::close(fd);
            break;
        }
        fds.push_back(fd);
    }
    return fds;
}

// Seconds for one download of `records` with `idle` idle connections, or a negative value.
double runOnce(qint64 records, int idle) {
    QTemporaryDir docs;
    Services services(docs.path());
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    std::vector<int> idleFds;
    DownloadRunOptions options;
    options.port = 0;
    options.timeoutMs = 120000;
    options.isInstrument = [](const QString& address) {
        return address.startsWith(QLatin1String("127.0.0.1:"));
    };
    options.onListening = [&](quint16 port) {
        idleFds = openIdle(port, idle);
        sim.start(QStringLiteral(VESK_SIM_PATH),
                  {"--port", QString::number(port), "--capacity", QString::number(records), "--records",
                   QString::number(records), "--model", "5", "--start-time", "2025-09-01T00:00:00Z",
                   "--status-interval", "200", "--quiet"});
        sim.waitForStarted(10000);
    };
    const DownloadRunResult result = runDownload(services, options);
    for (const int fd : idleFds)
        ::close(fd);
    sim.waitForFinished(10000);
    if (!result.ok || static_cast<int>(idleFds.size()) != idle) {
        std::fprintf(stderr, "bench_idle_connections: %s\n", qPrintable(result.error));
        return -1;
    }
    return static_cast<double>(result.downloadMs) / 1000.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    qint64 records = 50000;
    int idle = 1000;
    int rounds = 3;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--records"))
            records = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--idle"))
            idle = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }
    // Two descriptors per idle connection live in this process (its end and the worker's).
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    std::vector<double> none, many;
    for (int r = 0; r < rounds; ++r) {
        const double a = runOnce(records, 0);
        const double b = runOnce(records, idle);
        if (a < 0 || b < 0)
            return 1;
        none.push_back(a);
        many.push_back(b);
        std::printf("round %d: %lld records  no idle %.3f s   %d idle %.3f s\n", r + 1,
                    static_cast<long long>(records), a, idle, b);
        std::fflush(stdout);
    }
    const double a = median(none), b = median(many);
    std::printf("median: no idle %.3f s (%.0f records/s)   %d idle %.3f s (%.0f records/s)   ratio %.2f "
                "(target <= 1.3)\n",
                a, static_cast<double>(records) / a, idle, b, static_cast<double>(records) / b, b / a);
    return 0;
}
