/*
 * Defines the command that copies a video with generated subtitles added as a stream. The work is
 * done by runVideoCopy(), which is given the command's name, its message texts, a check of the
 * output name and a MuxJob. That check asks muxSubtitleCodec() whether the output can carry
 * subtitles at all. The registration object at the end ties the name and help text to run().
 */
#include "cli.h"
#include "video_copy.h"
#include "video_options.h"

#include "shell/time_grammar.h"
#include "subtitles/mux.h"

namespace {
// Returns an empty string when the output is acceptable, otherwise the message to show. The
// endings in the message are written out by hand, so they must be kept in step with what
// muxSubtitleCodec() accepts.
QString outputRefused(const QString& output) {
    if (muxSubtitleCodec(output))
        return QString();
    return QStringLiteral("--output must end in .mkv (the subtitles keep their layout) "
                          "or .mp4, .m4v, .mov (plain text)");
}

// The job lives in this stack frame, so nothing may hold on to it after runVideoCopy() returns.
int run(Services& services, const QStringList& args) {
    MuxJob job;
    return runVideoCopy(services, args,
                        VideoCopyCommand{QStringLiteral("mux"), QStringLiteral("copying into "),
                                         QStringLiteral("failed:\n"), outputRefused},
                        job);
}

// The help text is put together while static objects are initialized, so the help functions called
// here must not depend on dynamically initialized globals of other source files.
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
                   subtitleOptionsHelp(false) + QStringLiteral("\n") + timeGrammarHelp() +
                   QStringLiteral("\nExit status: 0 written, 1 failed (ffmpeg's message on stderr), 2 usage\n"
                                  "error, 130 interrupted.\n\n"
                                  "Examples:\n"
                                  "  $ vesk-cli mux --video=dive.mp4 --output=dive-readings.mkv\n"
                                  "  $ vesk-cli mux --video=dive.mp4 --offset=-3 --output=dive-readings.mp4"),
               run}};
} // namespace
