// The application's read button against vesk-cli download, in one run: the real application
// (its page, its QML views in the real Main.qml, rendering on the platform given, offscreen when
// there is no display) with a vesk-sim of N records in a ring of C slots connected; the read
// button is found by its objectName and clicked with the mouse, and the time runs from that
// click until the appended data file is on disk (the notice that says how many were saved).
// Then vesk-cli download reads the same ring from a fresh simulator and reports its own time
// (from its first request until the append is on disk). Both in alternating rounds; medians.
//
//   bench_app_read [--records N] [--capacity C] [--rounds R]     (60000, 65535, 3)
//
// Targets: the application at least 50,000 records/s, and at most 2 times the time of vesk-cli.
// Exits 1 when a target is missed (or a run failed), 0 otherwise.
#include "link/instrument_link.h"
#include "screens/gui/main_window.h"
#include "screens/page/home_face.h"
#include "store/data_files.h"
#include "store/services.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include "bench_util.h"

#include <cstdio>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

namespace {

constexpr qint64 kSerial = 10001;

QStringList simArguments(quint16 port, qint64 records, qint64 capacity) {
    return {"--port",
            QString::number(port),
            "--serial",
            QString::number(kSerial),
            "--model",
            "5",
            "--records",
            QString::number(records),
            "--capacity",
            QString::number(capacity),
            "--start-time",
            "2025-09-01T00:00:00Z",
            "--status-interval",
            "200",
            "--quiet"};
}

// Runs the event loop until `done` holds (looked at every few milliseconds, and whenever
// `signal` of `sender` fires) or `ms` have passed; true when it holds. The loop sleeps in
// between: a busy wait would take a core from the read it measures.
template <typename Sender, typename Signal>
bool waitUntil(const std::function<bool()>& done, int ms, const Sender* sender, Signal signal) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start(10);
    loop.exec();
    return done();
}
bool waitUntil(const std::function<bool()>& done, int ms) {
    return waitUntil(done, ms, QCoreApplication::instance(), &QObject::destroyed);
}

// The item named `name` below `item`, through the visual tree as the QML test's findChild goes.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

qint64 lineCount(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    while (!f.atEnd())
        lines += f.read(1 << 20).count('\n');
    return lines;
}

struct AppRun {
    bool ok = false;
    double seconds = 0;
    qint64 records = 0;
    int frames = 0;        // frames the window drew during the read
    double cpuSeconds = 0; // the application's, all its threads (the simulator's not)
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One read in the application, from the click on the read button to the notice of the append.
AppRun readInApplication(qint64 records, qint64 capacity) {
    AppRun run;
    QTemporaryDir documents;
    Services services(documents.path());
    MyHomeStateBuilder page(services);
    page.daemonPort = 0;
    HomeFace face(page);
    QQmlApplicationEngine engine;
    // As the application's entry loads its window.
    QQuickWindow* window = loadMainWindow(engine, face);
    if (!window) {
        std::fprintf(stderr, "bench_app_read: the window did not load\n");
        return run;
    }
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
    page.initState();
    const quint16 port = page.daemonWorker ? page.daemonWorker->port() : 0;
    if (port == 0) {
        std::fprintf(stderr, "bench_app_read: the application did not listen\n");
        return run;
    }
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(VESK_SIM_PATH), simArguments(port, records, capacity));
    QQuickItem* button = nullptr;
    // Identified (the command row shows the read button) and its write index known.
    const bool ready = waitUntil(
        [&] {
            button = findItem(window->contentItem(), QStringLiteral("readButton"));
            return frames > 0 && button && button->isVisible() && button->isEnabled() &&
                   page.device.deviceTime > 0 && page.device.capacity == capacity;
        },
        30000);
    if (!ready) {
        std::fprintf(
            stderr,
            "bench_app_read: the instrument did not show up in the application (frames %d, button %s, "
            "status %s, ring %lld)\n",
            frames, button ? (button->isVisible() ? "shown" : "hidden") : "missing",
            page.device.deviceTime > 0 ? "known" : "unknown", static_cast<long long>(page.device.capacity));
        return run;
    }
    const QString expected = QStringLiteral("已保存 %1 条记录").arg(records);
    QString notice;
    QObject::connect(&page, &MyHomePageState::noticeChanged, &page, [&] { notice = page.notice.text; });
    // The button is clicked where the last frame showed it. The column may still be settling
    // (the instrument's record just arrived): a click that missed is made again after the next
    // frame, as a user would.
    int framesBefore = 0;
    double cpuBefore = 0;
    QElapsedTimer clock;
    for (int attempt = 0; !page.downloadRunning(); ++attempt) {
        if (attempt == 5) {
            std::fprintf(stderr, "bench_app_read: clicking the read button started no read\n");
            return run;
        }
        const int shown = frames;
        waitUntil([&] { return frames > shown; }, 5000);
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        framesBefore = frames;
        cpuBefore = cpuSeconds();
        clock.start();
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    const bool saved =
        waitUntil([&] { return !notice.isEmpty(); }, 120000, &page, &MyHomePageState::noticeChanged);
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    run.cpuSeconds = cpuSeconds() - cpuBefore;
    run.frames = frames - framesBefore;
    run.records = lineCount(services.files.pathOf(dataFileName(kSerial, 5)));
    if (!saved) {
        // What the page was waiting for, and the last lines it saw.
        std::fprintf(stderr,
                     "bench_app_read: the application's read did not end in 2 minutes: command \"%s\", %lld "
                     "records read; the log, newest first:\n",
                     qPrintable(page.talk.command), static_cast<long long>(page.downloadProgress().records));
        for (const QString& line : page.logLines.mid(0, 8))
            std::fprintf(stderr, "  %s\n", qPrintable(line.left(100)));
        return run;
    }
    if (notice != expected || run.records != records) {
        std::fprintf(stderr,
                     "bench_app_read: the application's read ended with \"%s\" and %lld records on disk\n",
                     qPrintable(notice), static_cast<long long>(run.records));
        return run;
    }
    page.dispose();
    sim.waitForFinished(10000);
    run.ok = true;
    return run;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

struct CliRun {
    bool ok = false;
    double seconds = 0;
    qint64 records = 0;
};

// vesk-cli download over a fresh simulator: its own figure, from its first request until the
// append is on disk.
CliRun readWithCli(qint64 records, qint64 capacity) {
    CliRun run;
    QTemporaryDir documents;
    const quint16 port = freePort();
    QProcess cli;
    cli.start(QStringLiteral(VESK_CLI_PATH),
              {"--documents", documents.path(), "download", "--port", QString::number(port)});
    if (!cli.waitForStarted(10000))
        return run;
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList args = simArguments(port, records, capacity);
    sim.start(QStringLiteral(VESK_SIM_PATH), args);
    // The simulator gives up on a refused connection: it is started again until the command
    // listens.
    QDeadlineTimer deadline(120000);
    while (!cli.waitForFinished(50) && cli.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (sim.state() == QProcess::NotRunning && sim.exitStatus() == QProcess::NormalExit &&
            sim.exitCode() == 1)
            sim.start(QStringLiteral(VESK_SIM_PATH), args);
    }
    sim.waitForFinished(10000);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    static const QRegularExpression line(QStringLiteral("^appended (\\d+) records to \\S+ in ([0-9.]+) s"));
    const QRegularExpressionMatch m = line.match(out);
    if (cli.exitCode() != 0 || !m.hasMatch()) {
        std::fprintf(stderr, "bench_app_read: vesk-cli download failed: %s%s\n", qPrintable(out),
                     cli.readAllStandardError().constData());
        return run;
    }
    run.records = m.captured(1).toLongLong();
    run.seconds = m.captured(2).toDouble();
    run.ok = run.records == records && run.seconds > 0;
    return run;
}

} // namespace

int main(int argc, char* argv[]) {
    const qint64 records = bench::intArg(argc, argv, "--records", 60000);
    const qint64 capacity = bench::intArg(argc, argv, "--capacity", 65535);
    const int rounds = std::max(1, bench::intArg(argc, argv, "--rounds", 3));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setOrganizationName(QStringLiteral("VeskProject"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_app_read"));
    QGuiApplication app(argc, argv);
    if (records < 1 || capacity <= records) {
        std::fprintf(stderr, "usage: bench_app_read [--records N] [--capacity C > N] [--rounds R]\n");
        return 2;
    }
    std::printf("%lld records of model 5 in a ring of %lld slots, on the %s platform\n",
                static_cast<long long>(records), static_cast<long long>(capacity),
                qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    std::vector<double> appSeconds, cliSeconds;
    for (int r = 1; r <= rounds; ++r) {
        const AppRun a = readInApplication(records, capacity);
        const CliRun c = readWithCli(records, capacity);
        if (!a.ok || !c.ok)
            return 1;
        appSeconds.push_back(a.seconds);
        cliSeconds.push_back(c.seconds);
        std::printf("  round %d: application %.3f s (%.0f records/s; CPU %.3f s; %d frames drawn), vesk-cli "
                    "download %.3f s (%.0f records/s)\n",
                    r, a.seconds, static_cast<double>(records) / a.seconds, a.cpuSeconds, a.frames, c.seconds,
                    static_cast<double>(records) / c.seconds);
        std::fflush(stdout);
    }
    const double appRate = static_cast<double>(records) / bench::median(appSeconds);
    const double cliRate = static_cast<double>(records) / bench::median(cliSeconds);
    const double ratio = cliRate / appRate;
    const bool met = appRate >= 50000 && ratio <= 2;
    std::printf("application read (click to file on disk): %.0f records/s (target >= 50000)\n", appRate);
    std::printf("vesk-cli download (first request to file on disk): %.0f records/s\n", cliRate);
    std::printf("ratio vesk-cli / application: %.2f (target <= 2); median of %d rounds: %s\n", ratio, rounds,
                met ? "targets met" : "TARGET MISSED");
    return met ? 0 : 1;
}
