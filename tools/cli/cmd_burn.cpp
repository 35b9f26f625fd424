#include "args.h"
#include "cli.h"
#include "video_options.h"

#include "shell/time_grammar.h"
#include "store/services.h"
#include "subtitles/burn.h"
#include "subtitles/generate.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr const char* kPrefix = "vesk-cli burn: ";

int run(Services& services, const QStringList& args) {
    const QString command = QStringLiteral("burn");
    const auto parsed = CliArgs::parse(command, args, subtitleCliOptions());
    if (!parsed)
        return CliUsage;
    if (parsed->value(QStringLiteral("output")).isEmpty())
        return cliUsageError(command, QStringLiteral("needs --output, the video to write"));
    const Clock& clock = services.clock;
    int exitCode = CliOk;
    auto request = readSubtitleRequest(command, *parsed, clock, true, &exitCode);
    if (!request)
        return exitCode;
    const QString output = request->output;
    if (QFileInfo(output).absoluteFilePath() == QFileInfo(request->video).absoluteFilePath())
        return cliUsageError(command, QStringLiteral("--output must not be the video itself"));
    if (!request->force && nameTaken(output)) {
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

    BurnJob job;
    BurnResult result;
    QEventLoop loop;
    QObject::connect(&job, &BurnJob::progress, &loop, [&](double fraction) {
        if (terminal)
            bar.draw(fraction, QStringLiteral("burning into ") + QFileInfo(output).fileName());
    });
    QObject::connect(&job, &BurnJob::finished, &loop, [&](const BurnResult& r) {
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
    BurnRequest burn{request->video, request->output, output, request->videoInfo->durationMs,
                     QStringLiteral("ffmpeg")};
    burn.replace = request->force;
    job.start(burn);
    if (job.running())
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
        cliErr(kPrefix + QStringLiteral("ffmpeg failed:\n") + result.error);
        return CliFailed;
    }
    return CliFailed;
}

CliRegistration reg{CliCommand{
    QStringLiteral("burn"),
    QStringLiteral("burn --video=FILE --output=FILE  draw the readings into a copy of a video"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] burn --video=FILE --output=FILE [OPTIONS]\n\n"
                   "Generates the subtitles for the video (as `vesk-cli subtitles --video` does)\n"
                   "and has ffmpeg draw them into a copy of it, the sound copied unchanged. The\n"
                   "new video's path goes to stdout. Ctrl-C stops ffmpeg and leaves no file.\n\n"
                   "  --output=FILE       the video to write; its extension picks the container\n") +
        subtitleOptionsHelp(false) + QStringLiteral("\n") + timeGrammarHelp() +
        QStringLiteral("\nExit status: 0 written, 1 failed (ffmpeg's message on stderr), 2 usage\n"
                       "error, 130 interrupted.\n\n"
                       "Examples:\n"
                       "  $ vesk-cli burn --video=dive.mp4 --output=dive-readings.mp4\n"
                       "  $ vesk-cli burn --video=dive.mp4 --fields=time,depth --output=d.mkv"),
    run}};
} // namespace
