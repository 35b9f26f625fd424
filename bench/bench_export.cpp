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
// 2. Plot: opening a 12-hour model 3 segment (432,000 samples) as the view does: read the
//    segment from the file, then reduce it for a chart 1000 pixels wide; once from a file
//    holding only that segment, once as segment 2 behind the 30-day segment of the large file.
//
// The files are read once before timing, so every run finds them in the page cache.
//
//   bench_export [--rounds N] [--keep]

#include "bench_util.h"
#include "export/plot_series.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {
using bench::appendBase64;
using bench::kPayloadBytes;
using bench::kStart;
using bench::median;
using bench::Run;
using bench::runChild;

constexpr qint64 kRecordMs = kPayloadBytes / 2 * 100; // model 3: 120 samples, 12 s

// Model 3 records back to back from `from` for `ms`, appended to `f`.
void writeModel3(std::FILE* f, qint64 from, qint64 ms, std::uint64_t seed) {
    std::uint64_t s = seed;
    std::string buf;
    unsigned char payload[kPayloadBytes];
    for (qint64 t = from; t < from + ms; t += kRecordMs) {
        for (int i = 0; i < kPayloadBytes; i += 2) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            const auto r = static_cast<std::uint32_t>(s >> 33);
            payload[i] = r & 0xFF;
            payload[i + 1] = r >> 8 & 0x0F;
        }
        buf += std::to_string(t);
        buf += ' ';
        appendBase64(buf, payload, kPayloadBytes);
        buf += '\n';
        if (buf.size() > (1 << 20)) {
            std::fwrite(buf.data(), 1, buf.size(), f);
            buf.clear();
        }
    }
    std::fwrite(buf.data(), 1, buf.size(), f);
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

// Opening the plot as the view does: the segment's samples, then one reduction.
double timePlotOpen(const QString& path, qint64 segment, int rounds, size_t* samples) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const SeriesLoad load = loadSegmentSeries(path, segment);
        const ReducedSeries reduced = reduceSeries(load.series, load.series.start, load.series.end, 1000);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!load.ok || reduced.filled.empty()) {
            std::fprintf(stderr, "loading %s failed: %s\n", qPrintable(path), qPrintable(load.error));
            std::exit(1);
        }
        *samples = load.series.times.size();
    }
    return median(times);
}
} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
    }
    QCoreApplication app(argc, argv);
    setenv("TZ", "UTC", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir root(QStringLiteral("/tmp/vesk-bench-export-XXXXXX"));
    root.setAutoRemove(!keep);
    const QString folder = root.filePath(QStringLiteral(".vesk.data"));
    QDir().mkpath(folder);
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

    size_t samples = 0;
    timePlotOpen(twelve, 1, 1, &samples);
    const double openAlone = timePlotOpen(twelve, 1, rounds, &samples);
    std::printf("\nplot of a 12-hour model 3 segment (%zu samples), read and reduced to 1000 columns\n",
                samples);
    std::printf("  file holding only that segment:  %.0f ms (median of %d; target at most 300 ms)\n",
                openAlone * 1000, rounds);
    timePlotOpen(large, 2, 1, &samples);
    const double openBehind = timePlotOpen(large, 2, rounds, &samples);
    std::printf("  segment 2 behind 30 days:        %.0f ms (median of %d)\n", openBehind * 1000, rounds);
    // The view holds a segment's samples whole: a segment of 30 days is what it costs most.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const double openMonth = timePlotOpen(large, 1, 1, &samples);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf(
        "  the 30-day segment 1 (%zu samples): %.0f ms (one run), peak RSS %.0f MB (before: %.0f MB)\n",
        samples, openMonth * 1000, static_cast<double>(after.ru_maxrss) / 1024,
        static_cast<double>(before.ru_maxrss) / 1024);
    if (keep)
        std::printf("kept %s\n", qPrintable(root.path()));
    return 0;
}
