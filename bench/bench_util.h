#pragma once
// What the benchmarks share: synthetic data files, child processes timed from spawn to exit with
// their peak resident memory, and the median of paired runs.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <vector>

extern char** environ;

namespace bench {

inline constexpr qint64 kStart = 1740787200000LL; // 2025-03-01 00:00:00 UTC
inline constexpr int kPayloadBytes = 240;

inline void appendBase64(std::string& out, const unsigned char* p, size_t n) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i + 2 < n; i += 3) {
        const unsigned v = unsigned{p[i]} << 16 | unsigned{p[i + 1]} << 8 | p[i + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
}

// Record lines, "<time> <payload in Base64>", written to `f` through a buffer of a megabyte.
class RecordLines {
  public:
    explicit RecordLines(std::FILE* f) : m_f(f) {}
    ~RecordLines() { flush(); }
    void add(qint64 time, const unsigned char* payload, size_t n) {
        m_buf += std::to_string(time);
        m_buf += ' ';
        appendBase64(m_buf, payload, n);
        m_buf += '\n';
        if (m_buf.size() > (1 << 20))
            flush();
    }
    // Nothing to write, nothing done: the file may be closed by then.
    void flush() {
        if (m_buf.empty())
            return;
        std::fwrite(m_buf.data(), 1, m_buf.size(), m_f);
        m_written += static_cast<qint64>(m_buf.size());
        m_buf.clear();
    }
    // Written so far, the buffer included.
    qint64 bytes() const { return m_written + static_cast<qint64>(m_buf.size()); }

  private:
    std::FILE* m_f;
    std::string m_buf;
    qint64 m_written = 0;
};

struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    std::uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
};

// One instrument's data file: records of kPayloadBytes back to back from `start`, until `bytes`
// are written or `days` are covered, whichever comes first (0: no limit).
inline qint64 writeDataFile(const QString& path, int model, qint64 start, double days, qint64 maxBytes = 0) {
    const int sampleSize = model == 3 ? 2 : model == 5 ? 6 : 10;
    const qint64 intervalMs = model == 3 ? 100 : 1000;
    Rng rng;
    rng.s += static_cast<std::uint64_t>(model);
    const int samples = kPayloadBytes / sampleSize;
    const qint64 recordMs = samples * intervalMs;
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    RecordLines lines(f);
    unsigned char payload[kPayloadBytes];
    const qint64 end = days > 0 ? start + static_cast<qint64>(days * 86400000) : INT64_MAX;
    for (qint64 t = start; t < end && (maxBytes == 0 || lines.bytes() < maxBytes); t += recordMs) {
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
        lines.add(t, payload, kPayloadBytes);
    }
    lines.flush();
    std::fclose(f);
    return lines.bytes();
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0; // user + system
    long maxRssKb = 0;
    int status = -1;
};

// Starts a program (found on PATH) with its stdout to /dev/null; its pid, or -1.
inline pid_t spawnQuiet(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program with its stdout to /dev/null; wall time from spawn to exit, peak RSS from wait4.
inline Run runChild(const std::vector<std::string>& args) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawnQuiet(args);
    if (pid < 0)
        return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Pair {
    double oursSeconds = 0;
    double yardSeconds = 0;
    double oursCpu = 0;
    double yardCpu = 0;
    long oursRssKb = 0;
    long yardRssKb = 0;
    bool ok = false;
};

// Alternating rounds of ours and the yardstick (each first run once to warm the page cache);
// `between` runs before each of our runs (for example to remove the previous output).
inline Pair pairedMedian(const char* label, const std::vector<std::string>& ours,
                         const std::vector<std::string>& yard, int rounds,
                         const std::function<void()>& between = {}) {
    Pair result;
    if (between)
        between();
    if (runChild(ours).status != 0 || runChild(yard).status != 0) {
        std::fprintf(stderr, "%s: a child failed\n", label);
        return result;
    }
    std::vector<double> o, y, oc, yc;
    for (int r = 0; r < rounds; ++r) {
        if (between)
            between();
        const Run a = runChild(ours);
        const Run b = runChild(yard);
        if (a.status != 0 || b.status != 0) {
            std::fprintf(stderr, "%s: a child failed\n", label);
            return result;
        }
        o.push_back(a.seconds);
        y.push_back(b.seconds);
        oc.push_back(a.cpuSeconds);
        yc.push_back(b.cpuSeconds);
        result.oursRssKb = std::max(result.oursRssKb, a.maxRssKb);
        result.yardRssKb = std::max(result.yardRssKb, b.maxRssKb);
        std::printf("  %s round %d: ours %.3f s (CPU %.3f s), yardstick %.3f s (CPU %.3f s)\n", label, r + 1,
                    a.seconds, a.cpuSeconds, b.seconds, b.cpuSeconds);
    }
    result.oursSeconds = median(o);
    result.yardSeconds = median(y);
    result.oursCpu = median(oc);
    result.yardCpu = median(yc);
    result.ok = true;
    return result;
}

// The wall-time ratio is the target's; the CPU-time ratio (user + system) is steadier on a
// machine that others load at the same time.
inline void printPair(const char* what, const char* yardName, const Pair& p, int rounds, double target) {
    std::printf("%s: ours %.3f s (peak RSS %.1f MB), %s %.3f s, ratio %.2f (target at most %.1f); "
                "CPU ours %.3f s, %s %.3f s, ratio %.2f; median of %d pairs\n",
                what, p.oursSeconds, static_cast<double>(p.oursRssKb) / 1024, yardName, p.yardSeconds,
                p.oursSeconds / p.yardSeconds, target, p.oursCpu, yardName, p.yardCpu, p.oursCpu / p.yardCpu,
                rounds);
}

inline int intArg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}
inline double doubleArg(int argc, char** argv, const char* name, double fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atof(argv[i + 1]);
    return fallback;
}
inline bool flag(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

} // namespace bench
