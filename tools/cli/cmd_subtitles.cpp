/*
 * Writes a subtitle file for a time range given directly, by a video or by a pass number. A pass
 * is first turned into ordinary --from and --to arguments, so that everything after the second
 * parse handles all three forms alike. The request then goes through an overwrite check and early
 * warnings before generateSubtitles() runs under an interrupt guard with a progress bar. Only the
 * finished file's path is printed with cliOut(); errors go through cliErr().
 */
#include "args.h"
#include "cli.h"
#include "pass_options.h"

#include "shell/time_grammar.h"
#include "store/services.h"
#include "subtitles/generate.h"
#include "video_options.h"

#include <QFileInfo>

#include <cstdio>

namespace {
constexpr const char* kPrefix = "vesk-cli subtitles: ";

// Parses the arguments twice: the first result shows whether --pass was given and which options
// clash with it, the second is read for the actual request.
int run(Services& services, const QStringList& args) {
    const QString command = QStringLiteral("subtitles");
    const auto given = CliArgs::parse(command, args, subtitleCliOptions() + passCliOptions());
    if (!given)
        return CliUsage;
    const Clock& clock = services.clock;
    int exitCode = CliOk;
    // --pass N stands for --from and --to: the pass's start and end on the data's clock.
    QStringList effective = args;
    if (given->isSet(QStringLiteral("pass"))) {
        // These options would compete with the range that the pass supplies. The first one found
        // in this order is named in the error, so with both --to and --video given the message
        // speaks of --to.
        for (const char* other : {"from", "to", "video", "video-start", "offset"}) {
            if (given->isSet(QLatin1String(other)))
                return cliUsageError(
                    command,
                    QStringLiteral("--pass gives the range; leave out --%1").arg(QLatin1String(other)));
        }
        // Decides on which clock the pass's bounds are expressed; without --clock it is the
        // instrument's.
        RecordClock recordClock = RecordClock::Instrument;
        if (given->isSet(QStringLiteral("clock"))) {
            const auto c = cliRecordClock(given->value(QStringLiteral("clock")));
            if (!c)
                return cliUsageError(command, QStringLiteral("--clock is instrument or computer, not \"%1\"")
                                                  .arg(given->value(QStringLiteral("clock"))));
            recordClock = *c;
        }
        // resolvePassRange() sets exitCode when it finds no range, so the caller can tell a usage
        // error from a failure.
        const auto range = resolvePassRange(command, services, *given, QString(), recordClock, &exitCode);
        if (!range)
            return exitCode;
        // Added to a copy of the arguments, in the @ form that takes a bare number: a pass
        // starting at 1700000000000 adds --from=@1700000000000.
        effective << QStringLiteral("--from=@%1").arg(range->from)
                  << QStringLiteral("--to=@%1").arg(range->to);
    } else {
        // Without a pass these options would have no effect, so they are refused instead of being
        // silently ignored.
        for (const char* passOnly : {"depth-file", "min-rate", "min-duration"}) {
            if (given->isSet(QLatin1String(passOnly)))
                return cliUsageError(command,
                                     QStringLiteral("--%1 goes with --pass").arg(QLatin1String(passOnly)));
        }
    }
    // The original --pass argument is still in the list, which is why this parse must know the
    // pass options as well.
    const auto parsed = CliArgs::parse(command, effective, subtitleCliOptions() + passCliOptions());
    if (!parsed)
        return CliUsage;
    auto request = readSubtitleRequest(command, *parsed, clock, false, &exitCode);
    if (!request)
        return exitCode;
    // Checked before generation, so a refusal costs no reading of data. It covers only an output
    // path named by the user; an empty one skips the test.
    if (!request->output.isEmpty() && !request->force && QFileInfo::exists(request->output)) {
        cliErr(kPrefix + QStringLiteral("%1 exists; --force overwrites it").arg(request->output));
        return CliFailed;
    }
    warnBeforeSubtitles(command, *request, clock, services.files);

    // Must be a named object that lives through generation; an unnamed temporary would be
    // destroyed at the end of this statement.
    const InterruptGuard interrupt;
    TerminalBar bar;
    // Any phase other than Reading is labelled as writing, so a new phase would need its own case
    // here.
    const GenerateOptions options = cliGenerateOptions(*request, bar, [](const GenerateProgress& p) {
        return (p.phase == GenerateProgress::Phase::Reading ? QStringLiteral("reading ")
                                                            : QStringLiteral("writing ")) +
               p.message;
    });
    const GenerateResult result =
        generateSubtitles(request->fromTime, request->toTime, services.files, clock, options);
    // Clears the bar before anything else is printed, so that its text does not run into an error,
    // a warning or the path.
    bar.clear();
    // A cancelled run gets its own exit code, so a script can tell an interruption from a real
    // failure; both print the reason.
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
                   "  or:  vesk-cli [--documents=DIR] subtitles --pass=N [OPTIONS]\n"
                   "  or:  vesk-cli [--documents=DIR] subtitles --video=FILE [OPTIONS]\n\n"
                   "Generates a subtitle file (.ass) with one entry per second from --from to --to,\n"
                   "merging the readings of every data file in the data folder, and prints its\n"
                   "path on stdout. Ranges shorter than one second or longer than 31 days are\n"
                   "refused.\n\n"
                   "  --from=TIME  the start of the range\n"
                   "  --to=TIME    the end of the range\n"
                   "  --pass=N     the range of pass N of the depth file instead (as `vesk-cli\n"
                   "               summary NAME --passes` numbers them)\n") +
        subtitleOptionsHelp() + depthFileHelp(18) + passTuningHelp(18) +
        QStringLiteral("  --tz=ZONE    read TIME in ZONE (an IANA name or UTC) instead of the\n"
                       "               machine's zone\n\n") +
        timeGrammarHelp() +
        QStringLiteral("\n"
                       "Exit status: 0 written, 1 nothing written (the reason on stderr), 2 usage\n"
                       "error (a reversed, empty or too long range included), 130 interrupted.\n"
                       "Warnings go to stderr: no reading in the range, a file over 100 MB, no font\n"
                       "for the Chinese labels."),
    run}};
} // namespace
