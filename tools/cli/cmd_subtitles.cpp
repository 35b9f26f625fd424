#include "args.h"
#include "cli.h"

#include "shell/time_grammar.h"
#include "store/services.h"
#include "subtitles/generate.h"
#include "video_options.h"

#include <QFileInfo>

#include <cstdio>

namespace {
constexpr const char* kPrefix = "vesk-cli subtitles: ";

int run(Services& services, const QStringList& args) {
    const QString command = QStringLiteral("subtitles");
    const auto parsed = CliArgs::parse(command, args, subtitleCliOptions());
    if (!parsed)
        return CliUsage;
    const Clock& clock = services.clock;
    int exitCode = CliOk;
    auto request = readSubtitleRequest(command, *parsed, clock, false, &exitCode);
    if (!request)
        return exitCode;
    if (!request->output.isEmpty() && !request->force && QFileInfo::exists(request->output)) {
        cliErr(kPrefix + QStringLiteral("%1 exists; --force overwrites it").arg(request->output));
        return CliFailed;
    }
    warnBeforeSubtitles(command, *request, clock, services.files);

    const InterruptGuard interrupt;
    TerminalBar bar;
    const GenerateOptions options = cliGenerateOptions(*request, bar, [](const GenerateProgress& p) {
        return (p.phase == GenerateProgress::Phase::Reading ? QStringLiteral("reading ")
                                                            : QStringLiteral("writing ")) +
               p.message;
    });
    const GenerateResult result =
        generateSubtitles(request->fromTime, request->toTime, services.files, clock, options);
    bar.clear();
    if (!result.written()) {
        cliErr(kPrefix + result.reason);
        return result.status == GenerateStatus::Cancelled ? kCliInterrupted : CliFailed;
    }
    warnAfterSubtitles(command, *request, result, clock);
    cliOut(result.path);
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("subtitles"),
    QStringLiteral("subtitles --from=TIME --to=TIME | --video=FILE  write a subtitle file"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] subtitles --from=TIME --to=TIME [OPTIONS]\n"
                   "  or:  vesk-cli [--documents=DIR] subtitles --video=FILE [OPTIONS]\n\n"
                   "Generates a subtitle file (.ass) with one entry per second from --from to --to,\n"
                   "merging the readings of every data file in the data folder, and prints its\n"
                   "path on stdout. Ranges shorter than one second or longer than 31 days are\n"
                   "refused.\n\n"
                   "  --from=TIME  the start of the range\n"
                   "  --to=TIME    the end of the range\n") +
        subtitleOptionsHelp() +
        QStringLiteral("  --tz=ZONE    read TIME in ZONE (an IANA name or UTC) instead of the\n"
                       "               machine's zone\n\n") +
        timeGrammarHelp() +
        QStringLiteral("\n"
                       "Exit status: 0 written, 1 nothing written (the reason on stderr), 2 usage\n"
                       "error (a reversed, empty or too long range included), 130 interrupted.\n"
                       "Warnings go to stderr: no reading in the range, a file over 100 MB, no font\n"
                       "for the Chinese labels.\n\n"
                       "Examples:\n"
                       "  $ vesk-cli subtitles --from=\"2025-09-02 08:00\" --to=\"2025-09-02 08:10\"\n"
                       "  $ vesk-cli subtitles --video=dive.mp4 --offset=-8h --fields=time,depth\n"
                       "  $ vesk-cli subtitles --video=dive.mp4 --labels=en --hide-absent --force"),
    run}};
} // namespace
