// The resident memory of a download against the instrument's word: `vesk-cli download` and the
// application's page (MyHomePageState, as the window drives it, without the window) each read
//  - a hostile instrument that reports a ring of 1,000,000,000 slots and answers every "get" with
//    ten valid records of 6.4 KB (inside every bound of a reply), until --hostile-mb have come
//    (its temporary file takes that much disk for the run), then leaves;
//  - vesk-sim --records 1000000 --capacity 1048576 (a data file of about 335 MB).
// Each reader is a child process: its resident memory while it waits for the instrument (idle)
// and its peak (wait4), against the target of at most 64 MB above idle.
//
//   bench_download_memory [--hostile-mb 1000] [--sim-records 1000000]
#include "bench_util.h"

#include "shell/page/home_state.h"
#include "store/record_download.h"
#include "store/services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <thread>

namespace {

qint64 rssKiB(pid_t pid, const char* key) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(std::strlen(key)))
                .trimmed()
                .split(' ')
                .first()
                .toLongLong();
    }
    return -1;
}

// A free port on 127.0.0.1 for the reader to listen on.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The instrument that never stops: ring 1,000,000,000, ten 6.4 KB records per "get", every one
// newer than anything stored; it leaves once `limitBytes` of records have gone out.
class HostileInstrument : public QObject {
  public:
    HostileInstrument(quint16 port, qint64 limitBytes) : m_limit(limitBytes) {
        m_payload = QByteArray(4800, 'x').toBase64();
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { onRead(); });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] { m_gone = true; });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool gone() const { return m_gone; }
    qint64 sent() const { return m_sent; }
    qint64 records() const { return m_records; }

  private:
    void onRead() {
        m_pending += m_socket.readAll();
        qsizetype nl;
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(nl).trimmed();
            m_pending.remove(0, nl + 1);
            handle(line);
        }
    }
    void handle(const QByteArray& line) {
        if (line == "info") {
            m_socket.write("OK\nVESK 2.3.1 2025-08-30 666 1000000000 5\n\n^STAT 666 " +
                           QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + " 0 0 0\n");
            return;
        }
        if (!line.startsWith("get "))
            return;
        qint64 index = line.split(' ').value(1).toLongLong();
        QByteArray reply = "OK\n";
        for (int i = 0; i < 10; ++i, --index) {
            reply += QByteArray::number(index, 16) + ' ' + QByteArray::number(1700000000000LL + index, 16) +
                     " a " + m_payload + '\n';
            ++m_records;
        }
        reply += '\n';
        m_sent += reply.size();
        m_socket.write(reply);
        if (m_sent >= m_limit)
            m_socket.disconnectFromHost();
    }

    QTcpSocket m_socket;
    QByteArray m_payload, m_pending;
    qint64 m_limit;
    qint64 m_sent = 0, m_records = 0;
    bool m_gone = false;
};

// The page's side, in a child: listens on `port`, asks "info" once a second as the page's ticker
// does, presses read once the instrument is known, and ends with the download.
int runPage(quint16 port, const QString& documents) {
    Services services(documents);
    MyHomePageState page(services);
    page.daemonPort = port;
    page.startServer();
    bool started = false;
    int exitCode = 1;
    QTimer ticker;
    ticker.setInterval(1000);
    QObject::connect(&ticker, &QTimer::timeout, &page, [&] { page.tick(); });
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &page, [&] {
        if (started || page.device.model == 0 || page.device.deviceTime == 0)
            return;
        started = true;
        page.readData([&](const DownloadOutcome& outcome) {
            exitCode = outcome.ending == DownloadOutcome::Written ? 0 : 1;
            std::fprintf(stderr, "page: %lld records, ending %d %s\n",
                         static_cast<long long>(outcome.records), static_cast<int>(outcome.ending),
                         qPrintable(outcome.error));
            QCoreApplication::exit(exitCode);
        });
    });
    ticker.start();
    poll.start();
    return QCoreApplication::exec();
}

struct Measure {
    double idleMB = 0, peakMB = 0, seconds = 0;
    int status = -1;
};

// Starts the reader, lets it settle, notes its idle memory, then runs `instrument` until the
// reader ends.
Measure measure(const std::vector<std::string>& reader, const std::function<void(quint16)>& instrument,
                quint16 port) {
    Measure m;
    const pid_t pid = bench::spawnQuiet(reader);
    if (pid < 0)
        return m;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    m.idleMB = static_cast<double>(rssKiB(pid, "VmRSS:")) / 1024;
    QElapsedTimer clock;
    clock.start();
    instrument(port);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = static_cast<double>(clock.elapsed()) / 1000;
    m.peakMB = static_cast<double>(usage.ru_maxrss) / 1024;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

void report(const char* reader, const char* instrument, const Measure& m, const QString& extra) {
    std::printf(
        "%-17s %-34s idle %6.1f MB, peak %6.1f MB: +%5.1f MB (target at most 64)  %6.1f s  exit %d  %s\n",
        reader, instrument, m.idleMB, m.peakMB, m.peakMB - m.idleMB, m.seconds, m.status, qPrintable(extra));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--page") == 0)
        return runPage(static_cast<quint16>(std::atoi(argv[2])), QString::fromLocal8Bit(argv[3]));
    const qint64 hostileBytes = static_cast<qint64>(bench::doubleArg(argc, argv, "--hostile-mb", 1000) * 1e6);
    const int simRecords = bench::intArg(argc, argv, "--sim-records", 1000000);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    const auto hostile = [&](quint16 port) -> QString {
        HostileInstrument peer(port, hostileBytes);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (peer.gone())
                loop.quit();
        });
        poll.start(50);
        loop.exec();
        return QStringLiteral("%1 records (%2 MB) sent, then left")
            .arg(peer.records())
            .arg(peer.sent() / 1000000);
    };
    const auto sim = [&](quint16 port) {
        QProcess p;
        p.start(QStringLiteral(VESK_SIM_PATH),
                {QStringLiteral("--port"), QString::number(port), QStringLiteral("--records"),
                 QString::number(simRecords), QStringLiteral("--capacity"), QStringLiteral("1048576"),
                 QStringLiteral("--start-time"), QStringLiteral("2025-01-01T00:00:00Z"),
                 QStringLiteral("--quiet")});
        p.waitForFinished(-1);
    };

    for (const bool page : {false, true}) {
        for (const bool isHostile : {true, false}) {
            QTemporaryDir docs;
            const quint16 port = freePort();
            std::vector<std::string> reader;
            if (page)
                reader = {self, "--page", std::to_string(port), docs.path().toStdString()};
            else
                reader = {VESK_CLI_PATH, "--documents", docs.path().toStdString(),
                          "download",    "--port",      std::to_string(port),
                          "--timeout",   "60"};
            QString extra;
            const Measure m = measure(
                reader,
                [&](quint16 p) {
                    if (isHostile)
                        extra = hostile(p);
                    else
                        sim(p);
                },
                port);
            const QString data = docs.path() + QStringLiteral("/.vesk.data");
            qint64 fileBytes = 0;
            QStringList names = QDir(data).entryList(QDir::Files | QDir::Hidden);
            for (const QString& n : names)
                fileBytes += QFileInfo(data + QLatin1Char('/') + n).size();
            if (!isHostile)
                extra =
                    QStringLiteral("data file %1 MB").arg(static_cast<double>(fileBytes) / 1e6, 0, 'f', 1);
            else
                extra += QStringLiteral("; left in the folder: %1")
                             .arg(names.isEmpty() ? QStringLiteral("nothing") : names.join(' '));
            report(page ? "application page" : "vesk-cli download",
                   isHostile ? "hostile instrument (ring 1e9)"
                             : qPrintable(QStringLiteral("vesk-sim %1 records").arg(simRecords)),
                   m, extra);
        }
    }
    return 0;
}
