// Start-up: the application's time to its first frame and its resident memory then, next to a
// minimal Qt Quick Controls window in the same style (bench_minimal_window), each started as a
// child process in turn, the median of several pairs. The frame that shows the application's
// tab is timed too: it is the first frame while the tab is made with the window. Needs a display: run it
// under xvfb-run on a machine without one. The application gets an empty documents folder.
//
//   bench_startup [--rounds N]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One line of the child's: "first frame N KiB" or "tab frame N KiB", and when it came.
struct Frame {
    double ms = -1;
    double kib = -1;
};
struct Start {
    Frame first;
    Frame tab; // the application's only: the frame that shows its tab
};

Start startOnce(const QString& program, const QStringList& arguments, const QString& documents,
                bool withTab) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The documents folder comes from the user's directories file, so a configuration folder
    // of our own points it at an empty one.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), documents + QStringLiteral("/config"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    Start start;
    QByteArray out;
    const int lines = withTab ? 2 : 1;
    std::vector<double> at;
    while (static_cast<int>(at.size()) < lines && child.waitForReadyRead(30000)) {
        out += child.readAllStandardOutput();
        while (static_cast<int>(at.size()) < out.count('\n'))
            at.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    child.waitForFinished(30000);
    const QList<QByteArray> rows = out.trimmed().split('\n');
    const auto frame = [&](int i, const char* name) {
        const QList<QByteArray> words = rows.value(i).trimmed().split(' ');
        if (i >= static_cast<int>(at.size()) || words.size() != 4 || words[0] != name)
            return Frame{};
        return Frame{at[static_cast<size_t>(i)], words[2].toDouble()};
    };
    start.first = frame(0, "first");
    if (withTab)
        start.tab = frame(1, "tab");
    if (start.first.ms < 0 || (withTab && start.tab.ms < 0)) {
        std::fprintf(stderr, "bench_startup: %s gave no %s: %s %s\n", qPrintable(program),
                     start.first.ms < 0 ? "first frame" : "tab frame", out.constData(),
                     child.readAllStandardError().constData());
        return {};
    }
    return start;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int rounds = 7;
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--rounds"))
        rounds = std::max(1, args[2].toInt());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_startup: no display; run it under xvfb-run -a\n");
        return 2;
    }
    QTemporaryDir documents;
    QDir(documents.path()).mkpath(QStringLiteral("config"));
    QFile dirs(documents.path() + QStringLiteral("/config/user-dirs.dirs"));
    if (!dirs.open(QIODevice::WriteOnly) ||
        dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.path().toUtf8() + "\"\n") < 0)
        return 1;
    dirs.close();
    std::vector<double> oursMs, oursKib, tabMs, tabKib, minimalMs, minimalKib;
    for (int r = 0; r < rounds; ++r) {
        const Start ours = startOnce(QStringLiteral(VESK_APP_PATH), {QStringLiteral("--first-frame")},
                                     documents.path(), true);
        const Start minimal =
            startOnce(QStringLiteral(VESK_MINIMAL_WINDOW_PATH), {}, documents.path(), false);
        if (ours.first.ms < 0 || minimal.first.ms < 0)
            return 1;
        oursMs.push_back(ours.first.ms);
        oursKib.push_back(ours.first.kib);
        tabMs.push_back(ours.tab.ms);
        tabKib.push_back(ours.tab.kib);
        minimalMs.push_back(minimal.first.ms);
        minimalKib.push_back(minimal.first.kib);
        std::printf(
            "round %d: vesk %.0f ms %.1f MB, its tab %.0f ms %.1f MB   minimal window %.0f ms %.1f MB\n",
            r + 1, ours.first.ms, ours.first.kib / 1024, ours.tab.ms, ours.tab.kib / 1024, minimal.first.ms,
            minimal.first.kib / 1024);
        std::fflush(stdout);
    }
    const double ms = median(oursMs), kib = median(oursKib);
    const double yardMs = median(minimalMs), yardKib = median(minimalKib);
    std::printf(
        "median: vesk %.0f ms, %.1f MB   minimal window %.0f ms, %.1f MB   time %.2fx (target <= 1.5), "
        "memory %.2fx (target <= 1.3)\n",
        ms, kib / 1024, yardMs, yardKib / 1024, ms / yardMs, kib / yardKib);
    // The frame that shows the home tab, against the same first frame of the minimal window.
    std::printf(
        "median: vesk's tab on screen %.0f ms, %.1f MB   time %.2fx, memory %.2fx the minimal window's "
        "first frame\n",
        median(tabMs), median(tabKib) / 1024, median(tabMs) / yardMs, median(tabKib) / yardKib);
    return 0;
}
