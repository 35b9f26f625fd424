// What connections cost and whether it comes back: resident memory with 1,000 idle connections
// open, after they close, and after 100,000 connections that come and go; and the CPU time spent
// while nothing happens, before and after. Each part runs in a child process of its own, so one
// part's memory is not counted in the next:
//
//   worker  the daemon worker alone, behind the link that vesk-cli uses;
//   page    the page over its worker, without views;
//   app     the application as the user meets it: the page with its views on the offscreen
//           platform (the build with the GUI only).
//
// Exits non-zero when a target is missed: 1,000 idle connections add at most 50 MB; two seconds
// after they close, and five after the cycles, resident memory is within 10 MB of the start; the
// idle CPU then is within one percent of a core of the idle CPU before any connection (the
// one-second ticker alone). Every figure is measured after the event loop was left alone, as a
// user would leave the application.
//
//   bench_connection_memory [--idle N] [--cycles N] [--idle-seconds S] [--part worker|page|app]
#include "link/instrument_link.h"
#include "shell/memory.h"
#include "shell/page/home_state.h"
#include "store/services.h"

#ifdef VESK_BENCH_VIEWS
#include "screens/gui/main_window.h"
#include "screens/page/home_build.h"
#include "screens/page/home_face.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(VeskPlugin)
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kIdleTargetMb = 50;
constexpr double kReturnTargetMb = 10;
constexpr double kCpuMarginPercent = 1;

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The event loop left alone for `ms`, as an application is while nobody does anything.
void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done`; false after `timeoutMs`. Inside an event loop as the
// application's own work is: objects deleted later are deleted when their loop returns, and
// outside any loop they would never be.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    bool met = done();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    if (!met) {
        check.start(5);
        loop.exec();
    }
    return met;
}

// CPU time of this process while idle, in percent of one core.
double idleCpuPercent(int seconds) {
    const double before = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    idleFor(seconds * 1000);
    return (cpuSeconds() - before) * 1e11 / static_cast<double>(clock.nsecsElapsed());
}

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0)
        return fd;
    std::perror("bench_connection_memory: connect");
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// What a part measures: the port its worker listens on and how many connections it has seen
// come and go, as the side under test reports them.
struct Subject {
    quint16 port = 0;
    std::function<qint64()> connected;
    std::function<qint64()> disconnected;
    std::function<qsizetype()> open; // as the side under test lists them
};

struct Options {
    int idle = 1000;
    int cycles = 100000;
    int idleSeconds = 5;
};

bool report(const char* what, double value, double limit, const char* unit) {
    const bool ok = value <= limit;
    std::printf("  %-44s %8.1f %s (target at most %.1f) %s\n", what, value, unit, limit,
                ok ? "ok" : "MISSED");
    std::fflush(stdout);
    return ok;
}

// The measurement itself, over any subject; true when every target is met.
bool measure(const char* part, const Subject& s, const Options& o) {
    // Let the start settle (the first frame, the file listing) before the baseline.
    idleFor(2000);
    const double start = residentMb();
    const double cpuBefore = idleCpuPercent(o.idleSeconds);
    std::printf("%s: start %.1f MB resident, idle CPU %.2f %%\n", part, start, cpuBefore);

    std::vector<int> fds;
    for (int i = 0; i < o.idle; ++i) {
        const int fd = connectTo(s.port);
        if (fd < 0)
            return false;
        fds.push_back(fd);
        // The listen queue holds a few thousand: let the worker take them up as they come.
        if (i % 512 == 511 && !runUntil([&] { return s.connected() > i - 256; }))
            return false;
    }
    if (!runUntil([&] { return s.open() == o.idle; })) {
        std::fprintf(stderr, "%s: %lld of %d connections seen\n", part, static_cast<long long>(s.open()),
                     o.idle);
        return false;
    }
    idleFor(2000);
    const double withIdle = residentMb();
    for (const int fd : fds)
        ::close(fd);
    fds.clear();
    if (!runUntil([&] { return s.open() == 0; }))
        return false;
    idleFor(2000);
    const double afterIdle = residentMb();

    QElapsedTimer clock;
    clock.start();
    const qint64 gone = s.disconnected();
    // In batches the listen queue holds, each closed as soon as it is open.
    constexpr int kBatch = 256;
    for (int done = 0; done < o.cycles;) {
        const int n = std::min(kBatch, o.cycles - done);
        for (int i = 0; i < n; ++i) {
            const int fd = connectTo(s.port);
            if (fd < 0)
                return false;
            ::close(fd);
        }
        done += n;
        if (!runUntil([&] { return s.disconnected() - gone >= done - kBatch; }))
            return false;
    }
    if (!runUntil([&] { return s.disconnected() - gone == o.cycles && s.open() == 0; }))
        return false;
    const double cycleSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // The views finish what the burst started (a scroll bar fading, the last frames) within a
    // few seconds; the idle level is what stays after.
    idleFor(5000);
    const double afterCycles = residentMb();
    const double cpuAfter = idleCpuPercent(o.idleSeconds);

    std::printf("%s: %d idle connections %.1f MB, closed %.1f MB; %d connect/close cycles in %.1f s "
                "(%.0f per second), then %.1f MB, idle CPU %.2f %%\n",
                part, o.idle, withIdle, afterIdle, o.cycles, cycleSeconds, o.cycles / cycleSeconds,
                afterCycles, cpuAfter);
    bool ok = true;
    ok &= report("added by the idle connections", withIdle - start, kIdleTargetMb, "MB");
    ok &= report("held after they closed", afterIdle - start, kReturnTargetMb, "MB");
    ok &= report("held after the cycles", afterCycles - start, kReturnTargetMb, "MB");
    ok &= report("idle CPU after the cycles", cpuAfter, cpuBefore + kCpuMarginPercent, "%");
    return ok;
}

// A link as vesk-cli holds it, whose events nobody but the counters looks at.
int runWorker(const Options& o) {
    InstrumentLink link;
    qint64 connected = 0, disconnected = 0;
    QObject::connect(&link, &InstrumentLink::connected, [&] { ++connected; });
    QObject::connect(&link, &InstrumentLink::disconnected, [&] { ++disconnected; });
    Subject s;
    s.port = link.start(0);
    if (s.port == 0)
        return 1;
    s.connected = [&] { return connected; };
    s.disconnected = [&] { return disconnected; };
    s.open = [&] { return static_cast<qsizetype>(connected - disconnected); };
    return measure("worker", s, o) ? 0 : 1;
}

Subject pageSubject(MyHomePageState& page, qint64& connected, qint64& disconnected) {
    QObject::connect(page.daemonWorker.get(), &InstrumentLink::connected, [&] { ++connected; });
    QObject::connect(page.daemonWorker.get(), &InstrumentLink::disconnected, [&] { ++disconnected; });
    Subject s;
    s.port = page.daemonWorker->port();
    s.connected = [&] { return connected; };
    s.disconnected = [&] { return disconnected; };
    s.open = [&page] { return page.clientIds.size(); };
    return s;
}

int runPage(const Options& o, const QString& documents) {
    Services services(documents);
    MyHomePageState page(services);
    page.daemonPort = 0;
    page.initState();
    qint64 connected = 0, disconnected = 0;
    const Subject s = pageSubject(page, connected, disconnected);
    if (s.port == 0)
        return 1;
    const bool ok = measure("page", s, o);
    page.dispose();
    return ok ? 0 : 1;
}

#ifdef VESK_BENCH_VIEWS
// The start of the application (src/shell/app/main.cpp) on another port.
int runApp(const Options& o, const QString& documents) {
    Services services(documents);
    MyHomeStateBuilder page(services);
    page.daemonPort = 0;
    HomeFace face(page);
    QQmlApplicationEngine engine;
    if (!loadMainWindow(engine, face))
        return 1;
    collectBeforeMemoryReturn([&engine] { engine.collectGarbage(); });
    page.initState();
    qint64 connected = 0, disconnected = 0;
    const Subject s = pageSubject(page, connected, disconnected);
    if (s.port == 0)
        return 1;
    const bool ok = measure("app", s, o);
    page.dispose();
    collectBeforeMemoryReturn({});
    return ok ? 0 : 1;
}
#endif

} // namespace

int main(int argc, char* argv[]) {
    QString part;
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray name = argv[i];
        if (name == "--part")
            part = QString::fromLocal8Bit(argv[i + 1]);
        else if (name == "--idle")
            o.idle = std::atoi(argv[i + 1]);
        else if (name == "--cycles")
            o.cycles = std::atoi(argv[i + 1]);
        else if (name == "--idle-seconds")
            o.idleSeconds = std::atoi(argv[i + 1]);
    }
    // Two descriptors per idle connection live in this process (its end and the worker's).
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    if (part.isEmpty()) {
        // Every part in a process of its own, with the same options.
        QCoreApplication app(argc, argv);
        QStringList parts{QStringLiteral("worker"), QStringLiteral("page")};
#ifdef VESK_BENCH_VIEWS
        parts << QStringLiteral("app");
#endif
        int failed = 0;
        for (const QString& p : parts) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            QStringList args = app.arguments().mid(1);
            args << QStringLiteral("--part") << p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
                env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), args);
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
                child.exitCode() != 0) {
                std::printf("%s: MISSED or failed\n", qPrintable(p));
                ++failed;
            }
        }
        return failed == 0 ? 0 : 1;
    }

    QTemporaryDir documents;
    if (part == QLatin1String("worker")) {
        QCoreApplication app(argc, argv);
        return runWorker(o);
    }
    if (part == QLatin1String("page")) {
        QCoreApplication app(argc, argv);
        return runPage(o, documents.path());
    }
#ifdef VESK_BENCH_VIEWS
    if (part == QLatin1String("app")) {
        QGuiApplication app(argc, argv);
        return runApp(o, documents.path());
    }
#endif
    std::fprintf(stderr, "bench_connection_memory: unknown part %s\n", qPrintable(part));
    return 2;
}
