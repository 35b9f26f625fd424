// Subtitle generation against plain reading, on a synthetic data folder of 30 days from three
// instruments (models 3, 5 and 7, records of 240 payload bytes back to back, about 130 MB).
//
// Both figures come from child processes measured the same way (wall time from spawn to exit,
// peak resident memory from wait4): the generation is `vesk-cli subtitles` for 24 hours in
// the middle of the month, the plain read is this program reading every line of the same
// files with the same line reader. The files are read once before timing, so both find them
// in the page cache.
//
//   bench_subtitles [--rounds N] [--keep]

#include "shell/line_reader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {
constexpr qint64 kStart = 1740787200000LL; // 2025-03-01 00:00:00 UTC
constexpr qint64 kDays = 30;
constexpr int kPayloadBytes = 240;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string& out, const unsigned char* p, size_t n) {
    for (size_t i = 0; i + 2 < n; i += 3) {
        const unsigned v = unsigned{p[i]} << 16 | unsigned{p[i + 1]} << 8 | p[i + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
}

struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    std::uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
};

// One instrument's file: records of kPayloadBytes, each starting where the previous ends.
qint64 writeFile(const QString& path, int model, int sampleSize, qint64 intervalMs) {
    Rng rng;
    rng.s += static_cast<std::uint64_t>(model);
    const int samples = kPayloadBytes / sampleSize;
    const qint64 recordMs = samples * intervalMs;
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    std::string buf;
    unsigned char payload[kPayloadBytes];
    qint64 bytes = 0;
    for (qint64 t = kStart; t < kStart + kDays * 86400000; t += recordMs) {
        for (int s = 0; s < samples; ++s) {
            unsigned char* b = payload + s * sampleSize;
            const std::uint32_t r = rng.next();
            if (model == 3) {
                b[0] = r & 0xFF;
                b[1] = r >> 8 & 0x0F;
            } else if (model == 5) {
                b[0] = 1;
                b[1] = 0;
                b[2] = r >> 8 & 0xFF;
                b[3] = r & 0xFF;
                b[4] = 0;
                b[5] = r >> 16 & 0x7F;
            } else {
                // Signed decimal groups: a sign digit and five decimal digits each.
                for (int g = 0; g < 3; ++g) {
                    const std::uint32_t d = rng.next();
                    b[3 * g] = static_cast<unsigned char>((g == 1 ? 0x10 : 0) | (d % 10));
                    b[3 * g + 1] = static_cast<unsigned char>((d / 10 % 10) << 4 | (d / 100 % 10));
                    b[3 * g + 2] = static_cast<unsigned char>((d / 1000 % 10) << 4 | (d / 10000 % 10));
                }
                b[9] = 0;
            }
        }
        buf += std::to_string(t);
        buf += ' ';
        appendBase64(buf, payload, kPayloadBytes);
        buf += '\n';
        if (buf.size() > (1 << 20)) {
            std::fwrite(buf.data(), 1, buf.size(), f);
            bytes += static_cast<qint64>(buf.size());
            buf.clear();
        }
    }
    std::fwrite(buf.data(), 1, buf.size(), f);
    bytes += static_cast<qint64>(buf.size());
    std::fclose(f);
    return bytes;
}

int plainRead(int argc, char** argv) {
    qint64 lines = 0, bytes = 0;
    for (int i = 2; i < argc; ++i) {
        LineReader reader(QString::fromLocal8Bit(argv[i]));
        if (!reader.open())
            return 1;
        std::string_view line;
        while (reader.next(line)) {
            ++lines;
            bytes += static_cast<qint64>(line.size());
        }
        if (reader.failed())
            return 1;
    }
    std::printf("%lld lines, %lld bytes\n", static_cast<long long>(lines), static_cast<long long>(bytes));
    return 0;
}

struct Run {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

Run runChild(const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--plain-read") == 0)
        return plainRead(argc, argv);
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

    QTemporaryDir root(QStringLiteral("/tmp/vesk-bench-subtitles-XXXXXX"));
    root.setAutoRemove(!keep);
    const QString folder = root.filePath(QStringLiteral(".vesk.data"));
    QDir().mkpath(folder);
    std::printf("building 30 days of data in %s ...\n", qPrintable(folder));
    std::vector<std::string> files;
    qint64 total = 0;
    for (auto [model, size, interval] :
         {std::tuple{3, 2, 100}, std::tuple{5, 6, 1000}, std::tuple{7, 10, 1000}}) {
        const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.txt").arg(1000 + model).arg(model));
        const qint64 bytes = writeFile(path, model, size, interval);
        total += bytes;
        files.push_back(path.toStdString());
        std::printf("  %s  %.1f MB\n", qPrintable(QFileInfo(path).fileName()),
                    static_cast<double>(bytes) / 1e6);
    }
    std::printf("  total %.1f MB\n", static_cast<double>(total) / 1e6);

    std::vector<std::string> readArgs{QCoreApplication::applicationFilePath().toStdString(), "--plain-read"};
    readArgs.insert(readArgs.end(), files.begin(), files.end());
    const std::vector<std::string> genArgs{
        VESK_CLI_PATH,         "--documents", root.path().toStdString(), "subtitles", "--from",
        "2025-03-15 00:00:00", "--to",        "2025-03-16 00:00:00"};

    // Warm the page cache and check both commands work.
    if (runChild(readArgs, false).status != 0 || runChild(genArgs, false).status != 0) {
        std::fprintf(stderr, "a child failed\n");
        return 1;
    }
    std::vector<double> readTimes, genTimes;
    long readRss = 0, genRss = 0;
    for (int r = 0; r < rounds; ++r) {
        const Run read = runChild(readArgs, true);
        const Run gen = runChild(genArgs, true);
        if (read.status != 0 || gen.status != 0) {
            std::fprintf(stderr, "a child failed\n");
            return 1;
        }
        readTimes.push_back(read.seconds);
        genTimes.push_back(gen.seconds);
        readRss = std::max(readRss, read.maxRssKb);
        genRss = std::max(genRss, gen.maxRssKb);
        std::printf("round %d: plain read %.3f s, generation %.3f s\n", r + 1, read.seconds, gen.seconds);
    }
    const double readMedian = median(readTimes), genMedian = median(genTimes);
    std::printf("\nplain read of every line:   %.3f s (median of %d), peak RSS %.1f MB\n", readMedian, rounds,
                static_cast<double>(readRss) / 1024);
    std::printf("24-hour subtitle generation: %.3f s (median of %d), peak RSS %.1f MB\n", genMedian, rounds,
                static_cast<double>(genRss) / 1024);
    std::printf("generation / plain read:     %.2f (target at most 4), peak RSS target under 300 MB\n",
                genMedian / readMedian);
    if (keep)
        std::printf("kept %s\n", qPrintable(root.path()));
    return 0;
}
