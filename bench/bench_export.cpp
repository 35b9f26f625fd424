// The decoded export and the plot's load, on synthetic data files.
//
// 1. Export: the largest file the subtitle benchmark builds (30 days of a model 3 instrument at
//    10 Hz, records of 240 payload bytes back to back, about 72 MB and 26 million samples),
//    exported by `vesk-cli export` as a child process, next to `wc -l` of the same file, both
//    measured the same way (wall time from spawn to exit, peak resident memory from wait4).
//    The export goes to /dev/null through stdout, and once more to a file with --output, whose
//    size and `wc -l` time are printed too: the CSV is about 13 times the data file.
//    Then the same file as NetCDF (--format netcdf --output), in alternating rounds with the CSV
//    export to a file of the same data: their medians, the ratio (target at most 2) and the
//    NetCDF run's peak memory, which must stay flat with the file's size.
// 2. Plot: opening a 12-hour model 3 segment (432,000 samples) as the view does: the plot's
//    state loads the segment, then the chart takes a reduction 1000 pixels wide; once from a
//    file holding only that segment, once as segment 2 behind the 30-day segment of the large
//    file. Then the 30-day segment itself (26 million samples): the time to open it, the memory
//    it takes (targets: within 500 ms, at most 100 MB more than before, within 20 MB of it
//    again once closed), a readout under the pointer and a narrow view.
// 3. The plot of a depth file: a 30-day segment of a model 5 instrument (2.6 million samples,
//    casts up and down every three hours) with a model 7 instrument recording beside it. Opened
//    as the view does (the time plot, and its statistics and passes), then in the depth mode
//    (every track against the depth), then closed: time and memory as in 2, same targets.
//
// Exits non-zero when a plot target or the NetCDF target is missed.
//
// The files are read once before timing, so every run finds them in the page cache.
//
//   bench_export [--rounds N] [--keep] [--depth-only]

#include "bench_util.h"
#include "export/page/segment_plot.h"
#include "export/page/segment_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {
using bench::kPayloadBytes;
using bench::kStart;
using bench::median;
using bench::Run;
using bench::runChild;

constexpr qint64 kRecordMs = kPayloadBytes / 2 * 100; // model 3: 120 samples, 12 s

// Model 3 records back to back from `from` for `ms`, appended to `f`.
void writeModel3(std::FILE* f, qint64 from, qint64 ms, std::uint64_t seed) {
    std::uint64_t s = seed;
    bench::RecordLines lines(f);
    unsigned char payload[kPayloadBytes];
    for (qint64 t = from; t < from + ms; t += kRecordMs) {
        for (int i = 0; i < kPayloadBytes; i += 2) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            const auto r = static_cast<std::uint32_t>(s >> 33);
            payload[i] = r & 0xFF;
            payload[i + 1] = r >> 8 & 0x0F;
        }
        lines.add(t, payload, kPayloadBytes);
    }
}

// Model 5 records back to back from `from` for `ms`: a probe going down to about 75 m and up
// again about every half hour, at up to 0.13 m/s, waves on top, and noise, as a profiling
// mooring's winch moves it.
void writeModel5Casts(std::FILE* f, qint64 from, qint64 ms) {
    constexpr int kSample = 6, kSamples = kPayloadBytes / kSample;
    std::uint64_t s = 5;
    bench::RecordLines lines(f);
    unsigned char payload[kPayloadBytes];
    qint64 n = 0;
    for (qint64 t = from; t < from + ms; t += kSamples * 1000) {
        for (int k = 0; k < kSamples; ++k, ++n) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            const double noise = (static_cast<double>(s >> 40) / (1 << 24) - 0.5) * 0.6;
            const double x = static_cast<double>(n);
            const double depth = std::max(0.0, 40 + 38 * std::sin(x / 300) + 2 * std::sin(x / 20) + noise);
            const auto raw = static_cast<std::uint32_t>(depth * 100); // scale code 99: raw / 100
            const auto speed = static_cast<std::uint32_t>(120 + 60 * std::sin(x / 900));
            unsigned char* b = payload + k * kSample;
            b[0] = 99;
            b[1] = raw >> 16 & 0xFF;
            b[2] = raw >> 8 & 0xFF;
            b[3] = raw & 0xFF;
            b[4] = speed >> 8 & 0xFF;
            b[5] = speed & 0xFF;
        }
        lines.add(t, payload, kPayloadBytes);
    }
}

// Median wall time and peak RSS of `rounds` runs; exits on a failed child.
std::pair<double, long> timeChild(const std::vector<std::string>& args, int rounds) {
    std::vector<double> times;
    long rss = 0;
    for (int r = 0; r < rounds; ++r) {
        const Run run = runChild(args);
        if (run.status != 0) {
            std::fprintf(stderr, "%s failed (%d)\n", args[0].c_str(), run.status);
            std::exit(1);
        }
        times.push_back(run.seconds);
        rss = std::max(rss, run.maxRssKb);
    }
    return {median(times), rss};
}

// Resident and peak resident memory of this process, in MB; the peak can be started afresh.
double statusMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                       .trimmed()
                       .split(' ')
                       .value(0)
                       .toDouble() /
                   1024;
    return -1;
}
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Opening the plot as the view does: the state loads the segment off this thread, then the
// charts take one reduction 1000 pixels wide. Seconds from the open to the reduction.
double openPlot(SegmentPlotState& plot, const QString& name, qint64 segment) {
    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QObject::connect(&plot, &SegmentPlotState::loadedChanged, &loop, [&] {
        if (!plot.loading())
            loop.quit();
    });
    if (!plot.open(name, static_cast<int>(segment))) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(name));
        std::exit(1);
    }
    loop.exec();
    const ReducedSeries& reduced = plot.reduced(1000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!plot.ready() || reduced.filled.empty()) {
        std::fprintf(stderr, "loading %s failed: %s\n", qPrintable(name), qPrintable(plot.message()));
        std::exit(1);
    }
    return seconds;
}

double timePlotOpen(SegmentPlotState& plot, const QString& name, qint64 segment, int rounds) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        times.push_back(openPlot(plot, name, segment));
        plot.close();
    }
    return median(times);
}

// The event loop left alone for `ms`, as the application is after the view closed.
void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Until `state` has finished loading.
template <class State> void waitLoaded(State& state) {
    if (!state.loading())
        return;
    QEventLoop loop;
    QObject::connect(&state, &State::loadedChanged, &loop, [&] {
        if (!state.loading())
            loop.quit();
    });
    loop.exec();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Part 3 on the data folder of `documents`; false when a target is missed.
bool depthFilePlot(const QString& documents) {
    const QString name = QStringLiteral("1005-5.txt");
    SegmentPlotState plot;
    SegmentProfileState profile;
    plot.setDocuments(documents);
    profile.setDocuments(documents);
    const auto open = [&] {
        if (!plot.open(name, 1) || !profile.open(name, 1)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(name));
            std::exit(1);
        }
        waitLoaded(plot);
        waitLoaded(profile);
        plot.reduced(1000);
        if (!plot.ready() || profile.passes().empty()) {
            std::fprintf(stderr, "loading %s failed: %s %s\n", qPrintable(name), qPrintable(plot.message()),
                         qPrintable(profile.message()));
            std::exit(1);
        }
    };
    open(); // once, for the page cache and the pool's threads
    plot.close();
    profile.close();

    idleFor(1500);
    const double before = statusMb("VmRSS:");
    const bool peakReset = resetPeak();
    auto start = std::chrono::steady_clock::now();
    open();
    const double openSeconds = secondsSince(start);
    const double peak = statusMb("VmHWM:");
    const double held = statusMb("VmRSS:");

    resetPeak();
    start = std::chrono::steady_clock::now();
    profile.setDepthMode(true);
    waitLoaded(profile);
    const size_t tracks = profile.profile().tracks.size();
    for (size_t t = 0; t < tracks; ++t)
        profile.reduced(static_cast<int>(t), 600);
    const double depthSeconds = secondsSince(start);
    const double depthPeak = statusMb("VmHWM:");
    const double depthHeld = statusMb("VmRSS:");
    if (!profile.ready()) {
        std::fprintf(stderr, "the depth mode of %s failed: %s\n", qPrintable(name),
                     qPrintable(profile.message()));
        std::exit(1);
    }
    start = std::chrono::steady_clock::now();
    for (int k = 0; k <= 100; ++k)
        profile.pointAt(k / 100.0);
    const double readoutMs = secondsSince(start) * 1000 / 101;
    profile.pointAt(0.5);
    const QString readout = profile.readout();
    const qint64 samples = plot.sampleCount();
    const size_t passes = profile.passes().size();
    plot.close();
    profile.close();
    idleFor(2500);
    const double closed = statusMb("VmRSS:");
    // The time of two more opens, for a median of three (the memory is the first's).
    std::vector<double> opens{openSeconds};
    for (int r = 0; r < 2; ++r) {
        start = std::chrono::steady_clock::now();
        open();
        opens.push_back(secondsSince(start));
        plot.close();
        profile.close();
    }

    std::printf("\nplot of a 30-day segment of a depth file (model 5, %lld samples, %zu passes), a model 7 "
                "file beside it\n",
                static_cast<long long>(samples), passes);
    std::printf("  by time, with its statistics and passes: %.0f ms (median of 3; target at most 500 ms)\n",
                median(opens) * 1000);
    std::printf("    resident before %.1f MB, %s %.1f MB (%+.1f; target at most +100), open %.1f MB "
                "(%+.1f; target at most +100)\n",
                before, peakReset ? "peak during the open" : "peak of the whole run", peak, peak - before,
                held, held - before);
    std::printf("  by depth, %zu tracks: %.0f ms more (one run)\n", tracks, depthSeconds * 1000);
    std::printf(
        "    peak %.1f MB (%+.1f against before the open; target at most +100), open %.1f MB (%+.1f)\n",
        depthPeak, depthPeak - before, depthHeld, depthHeld - before);
    std::printf("    a readout at the pointer's depth %.2f ms; halfway down: %s\n", readoutMs,
                qPrintable(readout));
    std::printf("  closed %.1f MB (%+.1f; target at most +20)\n", closed, closed - before);

    bool ok = true;
    const auto check = [&](bool met, const char* what) {
        if (!met) {
            std::printf("MISSED: %s\n", what);
            ok = false;
        }
    };
    check(median(opens) <= 0.5, "a 30-day depth file's segment opens within 500 ms");
    check(peak - before <= 100 && held - before <= 100,
          "a 30-day depth file's segment takes at most 100 MB more");
    check(depthPeak - before <= 100 && depthHeld - before <= 100,
          "its depth mode takes at most 100 MB more than before the plot opened");
    check(closed - before <= 20, "closing it returns the memory to within 20 MB");
    return ok;
}
} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    bool keep = false;
    bool depthOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--depth-only") == 0)
            depthOnly = true;
    }
    QCoreApplication app(argc, argv);
    setenv("TZ", "UTC", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir root(QStringLiteral("/tmp/vesk-bench-export-XXXXXX"));
    root.setAutoRemove(!keep);
    const QString folder = root.filePath(QStringLiteral(".vesk.data"));
    QDir().mkpath(folder);
    // The depth file and its neighbour in documents of their own: a model 3 month beside them
    // would be a third instrument in the depth mode.
    const QString depthDocuments = root.filePath(QStringLiteral("depth"));
    {
        const QString depthFolder = QDir(depthDocuments).filePath(QStringLiteral(".vesk.data"));
        QDir().mkpath(depthFolder);
        std::FILE* f = std::fopen(
            QFile::encodeName(QDir(depthFolder).filePath(QStringLiteral("1005-5.txt"))).constData(), "wb");
        writeModel5Casts(f, kStart, 30 * 86400000LL);
        std::fclose(f);
        bench::writeDataFile(QDir(depthFolder).filePath(QStringLiteral("1007-7.txt")), 7, kStart, 30);
    }
    if (depthOnly)
        return depthFilePlot(depthDocuments) ? 0 : 1;
    const QString large = QDir(folder).filePath(QStringLiteral("1003-3.txt"));
    const QString twelve = QDir(folder).filePath(QStringLiteral("1004-3.txt"));
    std::printf("building data files in %s ...\n", qPrintable(folder));
    {
        // 30 days in one segment, then an hour's pause and a 12-hour segment: segment 2.
        std::FILE* f = std::fopen(QFile::encodeName(large).constData(), "wb");
        writeModel3(f, kStart, 30 * 86400000LL, 3);
        const qint64 later = kStart + 30 * 86400000LL + 3600000;
        writeModel3(f, later, 12 * 3600000LL, 4);
        std::fclose(f);
        f = std::fopen(QFile::encodeName(twelve).constData(), "wb");
        writeModel3(f, later, 12 * 3600000LL, 4);
        std::fclose(f);
    }
    std::printf("  %s  %.1f MB\n  %s  %.1f MB\n", qPrintable(QFileInfo(large).fileName()),
                static_cast<double>(QFileInfo(large).size()) / 1e6, qPrintable(QFileInfo(twelve).fileName()),
                static_cast<double>(QFileInfo(twelve).size()) / 1e6);

    const std::string docs = root.path().toStdString();
    const std::string csv = root.filePath(QStringLiteral("export.csv")).toStdString();
    const std::vector<std::string> wcArgs{"wc", "-l", large.toStdString()};
    const std::vector<std::string> exportArgs{VESK_CLI_PATH, "--documents", docs, "export", "1003-3.txt"};
    std::vector<std::string> exportFileArgs = exportArgs;
    exportFileArgs.insert(exportFileArgs.end(), {"--output", csv});

    // Warm the page cache and check the commands work.
    timeChild(wcArgs, 1);
    timeChild(exportArgs, 1);
    const auto [wcTime, wcRss] = timeChild(wcArgs, rounds);
    const auto [exportTime, exportRss] = timeChild(exportArgs, rounds);
    const auto [fileTime, fileRss] = timeChild(exportFileArgs, 1);
    const qint64 csvBytes = QFileInfo(QString::fromStdString(csv)).size();
    const auto [wcCsvTime, wcCsvRss] = timeChild({"wc", "-l", csv}, rounds);
    QFile::remove(QString::fromStdString(csv));

    std::printf("\nexport of %s (%.1f MB, largest file)\n", qPrintable(QFileInfo(large).fileName()),
                static_cast<double>(QFileInfo(large).size()) / 1e6);
    std::printf("  wc -l of the data file:          %.3f s (median of %d), peak RSS %.1f MB\n", wcTime,
                rounds, static_cast<double>(wcRss) / 1024);
    std::printf("  vesk-cli export > /dev/null:     %.3f s (median of %d), peak RSS %.1f MB\n", exportTime,
                rounds, static_cast<double>(exportRss) / 1024);
    std::printf("  export / wc -l:                  %.1f (target at most 4)\n", exportTime / wcTime);
    std::printf("  vesk-cli export --output FILE:   %.3f s (one run), peak RSS %.1f MB, %.1f MB of CSV\n",
                fileTime, static_cast<double>(fileRss) / 1024, static_cast<double>(csvBytes) / 1e6);
    std::printf(
        "  wc -l of that CSV:               %.3f s (median of %d); export / wc -l of its output %.1f\n",
        wcCsvTime, rounds, exportTime / wcCsvTime);

    // NetCDF against CSV, both into a file, in alternating rounds so that neither gets the
    // quieter moments of the machine.
    const std::string nc = root.filePath(QStringLiteral("export.nc")).toStdString();
    std::vector<std::string> netcdfArgs = exportArgs;
    netcdfArgs.insert(netcdfArgs.end(), {"--format", "netcdf", "--output", nc});
    timeChild(netcdfArgs, 1);
    std::vector<double> csvTimes, ncTimes;
    long csvRss = 0, ncRss = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto [c, cr] = timeChild(exportFileArgs, 1);
        const auto [n, nr] = timeChild(netcdfArgs, 1);
        csvTimes.push_back(c);
        ncTimes.push_back(n);
        csvRss = std::max(csvRss, cr);
        ncRss = std::max(ncRss, nr);
    }
    const qint64 ncBytes = QFileInfo(QString::fromStdString(nc)).size();
    // Memory flat with the file's size: the 12-hour file's export against the 30 days'.
    const auto [smallTime, smallRss] = timeChild(
        {VESK_CLI_PATH, "--documents", docs, "export", "1004-3.txt", "--format", "netcdf", "--output", nc},
        1);
    (void)smallTime;
    const qint64 csvFileBytes = QFileInfo(QString::fromStdString(csv)).size();
    QFile::remove(QString::fromStdString(nc));
    QFile::remove(QString::fromStdString(csv));
    std::printf("\nNetCDF export of the same file, against the CSV export into a file (alternating)\n");
    std::printf("  vesk-cli export --output FILE.csv: %.3f s (median of %d), peak RSS %.1f MB, %.1f MB\n",
                median(csvTimes), rounds, static_cast<double>(csvRss) / 1024,
                static_cast<double>(csvFileBytes) / 1e6);
    std::printf("  --format netcdf --output FILE.nc:  %.3f s (median of %d), peak RSS %.1f MB, %.1f MB\n",
                median(ncTimes), rounds, static_cast<double>(ncRss) / 1024,
                static_cast<double>(ncBytes) / 1e6);
    std::printf("  peak RSS of the NetCDF export of the 12-hour file: %.1f MB (30 days: %.1f MB)\n",
                static_cast<double>(smallRss) / 1024, static_cast<double>(ncRss) / 1024);
    std::printf("  netcdf / csv:                      %.2f (target at most 2)\n",
                median(ncTimes) / median(csvTimes));

    SegmentPlotState plot;
    plot.setDocuments(root.path());
    timePlotOpen(plot, QStringLiteral("1004-3.txt"), 1, 1);
    const double openAlone = timePlotOpen(plot, QStringLiteral("1004-3.txt"), 1, rounds);
    std::printf("\nplot of a 12-hour model 3 segment (432000 samples), opened and reduced to 1000 columns\n");
    std::printf("  file holding only that segment:  %.0f ms (median of %d; target at most 300 ms)\n",
                openAlone * 1000, rounds);
    const double openBehind = timePlotOpen(plot, QStringLiteral("1003-3.txt"), 2, rounds);
    std::printf("  segment 2 behind 30 days:        %.0f ms (median of %d)\n", openBehind * 1000, rounds);

    // The segment of 30 days: the plot holds its pyramid, not its samples. Memory is this
    // process's, before the open, at its peak during it, held while open, and once the view has
    // closed and the freed memory has gone back (a second after the close).
    idleFor(1500);
    const double before = statusMb("VmRSS:");
    const bool peakReset = resetPeak();
    const double openMonth = openPlot(plot, QStringLiteral("1003-3.txt"), 1);
    const double peak = statusMb("VmHWM:");
    const double held = statusMb("VmRSS:");
    const qint64 samples = plot.sampleCount();
    const auto readoutStart = std::chrono::steady_clock::now();
    for (int k = 0; k <= 100; ++k)
        plot.pointAt(k / 100.0);
    const double readoutMs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - readoutStart).count() * 1000 / 101;
    plot.zoom(0.001, 0.5);
    const auto narrowStart = std::chrono::steady_clock::now();
    plot.reduced(1000);
    const double narrowMs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - narrowStart).count() * 1000;
    const bool narrowExact = plot.reducedExactly();
    plot.close();
    idleFor(2500);
    const double closed = statusMb("VmRSS:");
    std::printf("  the 30-day segment 1 (%lld samples): %.0f ms (one run; target at most 500 ms)\n",
                static_cast<long long>(samples), openMonth * 1000);
    std::printf("    resident before %.1f MB, %s %.1f MB (%+.1f; target at most +100), open %.1f MB "
                "(%+.1f; target at most +100)\n",
                before, peakReset ? "peak during the open" : "peak of the whole run", peak, peak - before,
                held, held - before);
    std::printf("    closed %.1f MB (%+.1f; target at most +20)\n", closed, closed - before);
    std::printf(
        "    a readout %.2f ms (the sample read back); a view of 1/1000 of it drawn from %s in %.1f ms\n",
        readoutMs, narrowExact ? "its samples" : "the pyramid", narrowMs);

    bool ok = true;
    const auto check = [&](bool met, const char* what) {
        if (!met) {
            std::printf("MISSED: %s\n", what);
            ok = false;
        }
    };
    check(openAlone <= 0.3, "a 12-hour segment opens within 300 ms");
    check(openMonth <= 0.5, "a 30-day segment opens within 500 ms");
    check(peak - before <= 100 && held - before <= 100, "a 30-day segment takes at most 100 MB more");
    check(closed - before <= 20, "closing it returns the memory to within 20 MB");
    check(median(ncTimes) <= 2 * median(csvTimes), "the NetCDF export within twice the CSV export's time");
    if (!depthFilePlot(depthDocuments))
        ok = false;
    if (keep)
        std::printf("kept %s\n", qPrintable(root.path()));
    return ok ? 0 : 1;
}
