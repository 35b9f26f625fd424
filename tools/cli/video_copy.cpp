/*
 * Makes a new video from a video and its subtitles in two steps: the subtitles go to a temporary
 * folder, then ffmpeg combines them with the video into --output. Checks on options, names and the
 * ffmpeg program come before the slow work. One InterruptGuard spans both steps; the generator
 * reads its flag directly, while the ffmpeg job is cancelled by a timer in a local event loop. The
 * outcome of each step becomes the exit code.
 */
#include "video_copy.h"

#include "args.h"
#include "cli.h"
#include "video_options.h"

#include "store/services.h"
#include "subtitles/ffmpeg_job.h"
#include "subtitles/generate.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int runVideoCopy(Services& services, const QStringList& args, const VideoCopyCommand& command,
                 FfmpegJob& job) {
    const QString prefix = QStringLiteral("vesk-cli ") + command.name + QStringLiteral(": ");
    const auto parsed = CliArgs::parse(command.name, args, subtitleCliOptions());
    if (!parsed)
        return CliUsage;
    const QString output = parsed->value(QStringLiteral("output"));
    if (output.isEmpty())
        return cliUsageError(command.name, QStringLiteral("needs --output, the video to write"));
    // The callback is optional; calling an empty std::function would throw.
    if (command.outputRefused) {
        if (const QString why = command.outputRefused(output); !why.isEmpty())
            return cliUsageError(command.name, why);
    }
    const Clock& clock = services.clock;
    int exitCode = CliOk;
    auto request = readSubtitleRequest(command.name, *parsed, clock, true, &exitCode);
    if (!request)
        return exitCode;
    // Both paths are made absolute, so a relative and a full spelling of the same name compare
    // equal. Writing over the input would destroy it while ffmpeg reads it.
    if (QFileInfo(output).absoluteFilePath() == QFileInfo(request->video).absoluteFilePath())
        return cliUsageError(command.name, QStringLiteral("--output must not be the video itself"));
    // A link there, dangling too, is a name taken: only --force replaces it (the link itself,
    // never what it points to), and a name that appears during the run is kept without it.
    if (!request->force && nameTaken(output)) {
        cliErr(prefix + QStringLiteral("%1 exists; --force overwrites it").arg(output));
        return CliFailed;
    }
    if (!programAvailable(QStringLiteral("ffmpeg"))) {
        cliErr(prefix + QStringLiteral("ffmpeg is not installed (sudo apt-get install ffmpeg)"));
        return CliFailed;
    }
    // The subtitles are a step on the way: they live only as long as the run.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        cliErr(prefix + QStringLiteral("cannot make a temporary folder: %1").arg(scratch.errorString()));
        return CliFailed;
    }
    // Replaces the output that the request took from --output: the generator must write the
    // scratch file, while `output` keeps the name of the video.
    request->output = scratch.filePath(QStringLiteral("subtitles.ass"));
    warnBeforeSubtitles(command.name, *request, clock, services.files);

    // Must outlive both the generator and the event loop; once it is destroyed, Ctrl-C has its
    // former effect again.
    const InterruptGuard interrupt;
    const bool terminal = isatty(fileno(stderr)) != 0;
    TerminalBar bar;
    const GenerateOptions options = cliGenerateOptions(
        *request, bar, [](const GenerateProgress& p) { return QStringLiteral("subtitles ") + p.message; });
    const GenerateResult subtitles =
        generateSubtitles(request->fromTime, request->toTime, services.files, clock, options);
    // The bar has no line feed of its own, so it is wiped before a message is printed.
    bar.clear();
    if (!subtitles.written()) {
        cliErr(prefix + subtitles.reason);
        return subtitles.status == GenerateStatus::Cancelled ? kCliInterrupted : CliFailed;
    }
    warnAfterSubtitles(command.name, *request, subtitles, clock);

    BurnResult result;
    QEventLoop loop;
    // The loop is the context object of both connections: they end with it, so the caller's job
    // cannot call into these locals after the return.
    QObject::connect(&job, &FfmpegJob::progress, &loop, [&](double fraction) {
        if (terminal)
            bar.draw(fraction, command.progressText + QFileInfo(output).fileName());
    });
    QObject::connect(&job, &FfmpegJob::finished, &loop, [&](const BurnResult& r) {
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
    FfmpegRequest copy{request->video, request->output, output, request->videoInfo->durationMs};
    copy.replace = request->force;
    job.start(copy);
    // A job that ends within start() has already called loop.quit(), which does nothing before
    // exec(). Entering the loop then would wait for a signal that has passed.
    if (job.running())
        loop.exec();
    bar.clear();
    switch (result.status) {
    case BurnResult::Status::Done:
        cliOut(result.output);
        return CliOk;
    case BurnResult::Status::Cancelled:
        cliErr(prefix + QStringLiteral("interrupted; %1 was not written").arg(output));
        return kCliInterrupted;
    case BurnResult::Status::Failed:
        cliErr(prefix + command.failedText + result.error);
        return CliFailed;
    }
    // Taken for a status that none of the cases above handles.
    return CliFailed;
}
