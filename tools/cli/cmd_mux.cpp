#include "args.h"
#include "cli.h"
#include "video_options.h"

#include "shell/time_grammar.h"
#include "store/services.h"
#include "subtitles/generate.h"
#include "subtitles/mux.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr const char* kPrefix = "vesk-cli mux: ";

int run(Services& services, const QStringList& args) {
    const QString command = QStringLiteral("mux");
    const auto parsed = CliArgs::parse(command, args, subtitleCliOptions());
    if (!parsed)
        return CliUsage;
    const QString output = parsed->value(QStringLiteral("output"));
    if (output.isEmpty())
        return cliUsageError(command, QStringLiteral("needs --output, the video to write"));
    if (!muxSubtitleCodec(output))
        return cliUsageError(command,
                             QStringLiteral("--output must end in .mkv (the subtitles keep their layout) "
                                            "or .mp4, .m4v, .mov (plain text)"));
    const Clock& clock = services.clock;
    int exitCode = CliOk;
    auto request = readSubtitleRequest(command, *parsed, clock, true, &exitCode);
    if (!request)
        return exitCode;
    if (QFileInfo(output).absoluteFilePath() == QFileInfo(request->video).absoluteFilePath())
        return cliUsageError(command, QStringLiteral("--output must not be the video itself"));
    if (!request->force && QFileInfo::exists(output)) {
        cliErr(kPrefix + QStringLiteral("%1 exists; --force overwrites it").arg(output));
        return CliFailed;
    }
    if (!programAvailable(QStringLiteral("ffmpeg"))) {
        cliErr(kPrefix + QStringLiteral("ffmpeg is not installed (sudo apt-get install ffmpeg)"));
        return CliFailed;
    }
    // The subtitles are a step on the way: they live only as long as the run.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        cliErr(kPrefix + QStringLiteral("cannot make a temporary folder: %1").arg(scratch.errorString()));
        return CliFailed;
    }
    request->output = scratch.filePath(QStringLiteral("subtitles.ass"));
    warnBeforeSubtitles(command, *request, clock, services.files);

    const InterruptGuard interrupt;
    const bool terminal = isatty(fileno(stderr)) != 0;
    TerminalBar bar;
    const GenerateOptions options = cliGenerateOptions(
        *request, bar, [](const GenerateProgress& p) { return QStringLiteral("subtitles ") + p.message; });
    const GenerateResult subtitles =
        generateSubtitles(request->fromTime, request->toTime, services.files, clock, options);
    bar.clear();
    if (!subtitles.written()) {
        cliErr(kPrefix + subtitles.reason);
        return subtitles.status == GenerateStatus::Cancelled ? kCliInterrupted : CliFailed;
    }
    warnAfterSubtitles(command, *request, subtitles, clock);

    MuxJob job;
    BurnResult result;
    QEventLoop loop;
    QObject::connect(&job, &MuxJob::progress, &loop, [&](double fraction) {
        if (terminal)
            bar.draw(fraction, QStringLiteral("copying into ") + QFileInfo(output).fileName());
    });
    QObject::connect(&job, &MuxJob::finished, &loop, [&](const BurnResult& r) {
        result = r;
        loop.quit();
    });
    // The signal handler only sets a flag; looking at it often is enough for a person's key.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &job, [&] {
        if (InterruptGuard::interrupted())
            job.cancel();
    });
    poll.start(50);
    job.start(MuxRequest{request->video, request->output, output, request->videoInfo->durationMs,
                         QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")});
    loop.exec();
    bar.clear();
    switch (result.status) {
    case BurnResult::Status::Done:
        cliOut(result.output);
        return CliOk;
    case BurnResult::Status::Cancelled:
        cliErr(kPrefix + QStringLiteral("interrupted; %1 was not written").arg(output));
        return kCliInterrupted;
    case BurnResult::Status::Failed:
        cliErr(kPrefix + QStringLiteral("failed:\n") + result.error);
        return CliFailed;
    }
    return CliFailed;
}

CliRegistration reg{
    CliCommand{QStringLiteral("mux"),
               QStringLiteral("mux --video=FILE --output=FILE  add the readings as a subtitle track"),
               QStringLiteral("Usage: vesk-cli [--documents=DIR] mux --video=FILE --output=FILE [OPTIONS]\n\n"
                              "Generates the subtitles for the video (as `vesk-cli subtitles --video` does)\n"
                              "and has ffmpeg copy the video with them as a subtitle stream, picture and\n"
                              "sound copied unchanged (no re-encoding: about as fast as copying the file).\n"
                              "Players switch the track on and off. The new video's path goes to stdout;\n"
                              "Ctrl-C stops ffmpeg and leaves no file.\n\n"
                              "  --output=FILE       the video to write: .mkv keeps the subtitles' layout\n"
                              "                      (ASS), .mp4, .m4v and .mov take them as plain text\n"
                              "                      (mov_text) in the player's own style\n") +
                   subtitleOptionsHelp() + QStringLiteral("\n") + timeGrammarHelp() +
                   QStringLiteral("\nExit status: 0 written, 1 failed (ffmpeg's message on stderr), 2 usage\n"
                                  "error, 130 interrupted.\n\n"
                                  "Examples:\n"
                                  "  $ vesk-cli mux --video=dive.mp4 --output=dive-readings.mkv\n"
                                  "  $ vesk-cli mux --video=dive.mp4 --offset=-3 --output=dive-readings.mp4"),
               run}};
} // namespace
