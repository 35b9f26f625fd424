/*
 * Registers the burn command, whose run function hands the services, the arguments, the command's
 * own texts and a fresh BurnJob to runVideoCopy and returns its result as the exit code.
 */
#include "cli.h"
#include "video_copy.h"
#include "video_options.h"

#include "shell/time_grammar.h"
#include "subtitles/burn.h"

namespace {
int run(Services& services, const QStringList& args) {
    // The job lives in this stack frame, so nothing may keep hold of it after runVideoCopy
    // returns.
    BurnJob job;
    return runVideoCopy(services, args,
                        VideoCopyCommand{QStringLiteral("burn"), QStringLiteral("burning into "),
                                         QStringLiteral("ffmpeg failed:\n"), nullptr},
                        job);
}

// The help text is put together while static objects are being constructed, so subtitleOptionsHelp
// and timeGrammarHelp must not rely on static objects of other source files, whose construction
// order is not fixed.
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
