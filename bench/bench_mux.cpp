// The subtitle track against the burn-in, on a 60 s 1280x720 H.264 clip with a minute of
// readings: `vesk-cli mux` (streams copied, the subtitles added as a track) against `vesk-cli
// burn` (the picture decoded, drawn on and encoded again) over the same clip and data, timed the
// same way (wall time from spawn to exit) in alternating pairs after one warm run of each. The
// target: mux takes at most 5 % of the burn's time; the run fails (exit 1) when it misses it.
//
//   bench_mux [--seconds N] [--rounds N] [--container mkv|mp4] [--keep]

#include "bench_util.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

int main(int argc, char** argv) {
    const double seconds = bench::doubleArg(argc, argv, "--seconds", 60);
    const int rounds = std::max(1, bench::intArg(argc, argv, "--rounds", 3));
    const bool keep = bench::flag(argc, argv, "--keep");
    std::string container = "mkv";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--container") == 0)
            container = argv[i + 1];
    QCoreApplication app(argc, argv);
    setenv("TZ", "UTC", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryDir root(QStringLiteral("/tmp/vesk-bench-mux-XXXXXX"));
    root.setAutoRemove(!keep);
    const QString folder = root.filePath(QStringLiteral(".vesk.data"));
    QDir().mkpath(folder);
    // The clip starts an hour into the data; the readings cover it with a day to spare.
    for (int model : {5, 7}) {
        const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.txt").arg(1000 + model).arg(model));
        bench::writeDataFile(path, model, bench::kStart, 1);
    }
    const std::string clip = root.filePath(QStringLiteral("clip.mp4")).toStdString();
    const std::string start = QDateTime::fromMSecsSinceEpoch(bench::kStart + 3600000, QTimeZone::utc())
                                  .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.000000Z"))
                                  .toStdString();
    std::printf("making a %.0f s 1280x720 H.264 clip in %s ...\n", seconds, clip.c_str());
    const bench::Run made =
        bench::runChild({"ffmpeg",
                         "-hide_banner",
                         "-loglevel",
                         "error",
                         "-y",
                         "-f",
                         "lavfi",
                         "-i",
                         "testsrc2=s=1280x720:r=30:d=" + std::to_string(seconds),
                         "-f",
                         "lavfi",
                         "-i",
                         "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                         "-metadata",
                         "creation_time=" + start,
                         "-c:v",
                         "libx264",
                         "-preset",
                         "veryfast",
                         "-pix_fmt",
                         "yuv420p",
                         "-c:a",
                         "aac",
                         clip});
    if (made.status != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    std::printf("  %.1f MB\n", static_cast<double>(QFileInfo(QString::fromStdString(clip)).size()) / 1e6);

    const std::string docs = root.path().toStdString();
    const std::string muxed = root.filePath(QStringLiteral("muxed.")).toStdString() + container;
    const std::string burned = root.filePath(QStringLiteral("burned.mp4")).toStdString();
    const std::vector<std::string> mux{VESK_CLI_PATH, "--documents", docs,  "mux",    "--video",
                                       clip,          "--output",    muxed, "--force"};
    const std::vector<std::string> burn{VESK_CLI_PATH, "--documents", docs,   "burn",   "--video",
                                        clip,          "--output",    burned, "--force"};
    const bench::Pair pair = bench::pairedMedian("mux vs burn", mux, burn, rounds, [&] {
        QFile::remove(QString::fromStdString(muxed));
        QFile::remove(QString::fromStdString(burned));
    });
    if (!pair.ok)
        return 1;

    std::printf("\n");
    const double ratio = pair.oursSeconds / pair.yardSeconds;
    std::printf("vesk-cli mux %.3f s (peak RSS %.1f MB), vesk-cli burn %.3f s; CPU mux %.3f s, burn %.3f s; "
                "median of %d pairs\n",
                pair.oursSeconds, static_cast<double>(pair.oursRssKb) / 1024, pair.yardSeconds, pair.oursCpu,
                pair.yardCpu, rounds);
    if (keep)
        std::printf("kept %s\n", qPrintable(root.path()));
    if (ratio > 0.05) {
        std::printf("MISSED: mux took %.1f %% of the burn's time (target at most 5 %%)\n", ratio * 100);
        return 1;
    }
    std::printf("met: mux took %.1f %% of the burn's time (target at most 5 %%)\n", ratio * 100);
    return 0;
}
