// Start-up: the application's time to its first frame and its resident memory then, next to a
// minimal Qt Quick Controls window in the same style (bench_minimal_window), each started as a
// child process in turn, the median of several pairs. Needs a display: run it under xvfb-run
// on a machine without one. The application gets an empty documents folder.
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

struct Start {
    double ms = -1;
    double kib = -1;
};

Start startOnce(const QString& program, const QStringList& arguments, const QString& documents) {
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
    while (child.waitForReadyRead(30000)) {
        out += child.readAllStandardOutput();
        if (out.contains('\n')) {
            start.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    child.waitForFinished(30000);
    const QList<QByteArray> words = out.trimmed().split(' ');
    if (start.ms < 0 || words.size() != 4 || words[0] != "first") {
        std::fprintf(stderr, "bench_startup: %s gave no first frame: %s %s\n", qPrintable(program),
                     out.constData(), child.readAllStandardError().constData());
        return {};
    }
    start.kib = words[2].toDouble();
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
    std::vector<double> oursMs, oursKib, minimalMs, minimalKib;
    for (int r = 0; r < rounds; ++r) {
        const Start ours =
            startOnce(QStringLiteral(VESK_APP_PATH), {QStringLiteral("--first-frame")}, documents.path());
        const Start minimal = startOnce(QStringLiteral(VESK_MINIMAL_WINDOW_PATH), {}, documents.path());
        if (ours.ms < 0 || minimal.ms < 0)
            return 1;
        oursMs.push_back(ours.ms);
        oursKib.push_back(ours.kib);
        minimalMs.push_back(minimal.ms);
        minimalKib.push_back(minimal.kib);
        std::printf("round %d: vesk %.0f ms %.1f MB   minimal window %.0f ms %.1f MB\n", r + 1, ours.ms,
                    ours.kib / 1024, minimal.ms, minimal.kib / 1024);
        std::fflush(stdout);
    }
    const double ms = median(oursMs), kib = median(oursKib);
    const double yardMs = median(minimalMs), yardKib = median(minimalKib);
    std::printf(
        "median: vesk %.0f ms, %.1f MB   minimal window %.0f ms, %.1f MB   time %.2fx (target <= 1.5), "
        "memory %.2fx (target <= 1.3)\n",
        ms, kib / 1024, yardMs, yardKib / 1024, ms / yardMs, kib / yardKib);
    return 0;
}
