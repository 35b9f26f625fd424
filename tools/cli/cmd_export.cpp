// vesk-cli export: every sample of a data file, decoded, as CSV, JSON lines or NetCDF; or one
// table of all data files on one time base.
#include "args.h"
#include "cli.h"
#include "pass_options.h"
#include "store_cli.h"

#include "export/export.h"
#include "export/merged_table.h"
#include "shell/clock.h"
#include "shell/numbers.h"
#include "shell/time_grammar.h"
#include "store/data_files.h"
#include "store/services.h"
#include "subtitles/generate.h"

#include <cstdio>

namespace {
const QString kCommand = QStringLiteral("export");

// The sink both kinds of export use for stdout; a short write returns false. Since fwrite buffers,
// true does not yet mean the bytes have arrived, which is why the callers flush and check that as
// well.
bool writeStdoutBytes(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// Handles --all. run has already settled the format, the clock, the need for --output with NetCDF
// and the absence of NAME; what is left is the step, the range and the writing.
int runAll(Services& services, const CliArgs& args, ExportFormat format, bool utc, RecordClock clock) {
    const auto usage = [](const QString& why) { return cliUsageError(kCommand, why); };
    // Asks isSet and not whether the value is empty, so "--step=" is refused below instead of
    // quietly becoming 1s.
    const QString step =
        args.isSet(QStringLiteral("step")) ? args.value(QStringLiteral("step")) : QStringLiteral("1s");
    MergedTableOptions options;
    if (step == QLatin1String("1s"))
        options.step = MergeStep::Second;
    else if (step == QLatin1String("native"))
        options.step = MergeStep::Native;
    else
        return usage(QStringLiteral("--step is 1s or native, not '%1'").arg(step));
    if (args.isSet(QStringLiteral("segment")))
        return usage(
            QStringLiteral("--segment is a segment of one file; with --all give --from/--to or --pass"));
    options.format = format;
    options.utc = utc;
    options.zone = services.clock.zone;
    options.clock = clock;
    // With --utc the typed times are read in UTC as well as written in it; otherwise both use the
    // zone of the services' clock.
    const QTimeZone readZone = utc ? QTimeZone::utc() : options.zone;
    // The range comes either from a pass or from --from and --to; mixing them is refused, because
    // one would have to override the other unnoticed.
    if (args.isSet(QStringLiteral("pass"))) {
        if (args.isSet(QStringLiteral("from")) || args.isSet(QStringLiteral("to")))
            return usage(QStringLiteral("--pass gives the range; leave out --from and --to"));
        // Returned only when no range comes back, so resolvePassRange must set it before it gives
        // nullopt; otherwise a failure would exit 0.
        int exitCode = CliOk;
        // The empty name stands for no particular data file; the export of one file passes its
        // name here.
        const auto range = resolvePassRange(kCommand, services, args, QString(), clock, &exitCode);
        if (!range)
            return exitCode;
        options.from = range->from;
        options.to = range->to;
        options.rangeDescription = range->description;
    } else {
        // Both ends are required here, unlike the export of one file, where either may be left
        // open.
        if (!args.isSet(QStringLiteral("from")) || !args.isSet(QStringLiteral("to")))
            return usage(QStringLiteral("--all needs --from and --to, or --pass"));
        // Shared by both parses, which works because it is read only right after one has failed.
        QString error;
        const auto from = parseTimeText(args.value(QStringLiteral("from")), readZone, &error);
        if (!from)
            return usage(QStringLiteral("--from: ") + error);
        const auto to = parseTimeText(args.value(QStringLiteral("to")), readZone, &error);
        if (!to)
            return usage(QStringLiteral("--to: ") + error);
        // Equal times are refused too: --to itself is outside the range, so the range would be
        // empty. The message quotes the texts as typed.
        if (*to <= *from)
            return usage(QStringLiteral("--to (%1) is not after --from (%2)")
                             .arg(args.value(QStringLiteral("to")), args.value(QStringLiteral("from"))));
        options.from = *from;
        options.to = *to;
    }
    // The grid of seconds is held whole, as the subtitles hold it.
    if (options.step == MergeStep::Second) {
        // Native steps skip this check and have no length limit. A refusal other than RangeTooLong
        // is worded as a range that is too short, so a new status in checkSubtitleRange would need
        // its own text here. Dividing by 86400000 turns milliseconds into days.
        if (const auto refused = checkSubtitleRange(options.from, options.to)) {
            return usage(refused->status == GenerateStatus::RangeTooLong
                             ? QStringLiteral("--step 1s covers at most %1 days; --step native has no limit")
                                   .arg(kMaxSubtitleRangeMs / 86400000)
                             : QStringLiteral("--step 1s needs a range of at least one second"));
        }
    }
    // Messages from the export go to stderr, since stdout may be carrying the table itself.
    options.console = [](const QString& line) { cliErr(QStringLiteral("vesk-cli export: ") + line); };

    const QString output = args.value(QStringLiteral("output"));
    MergedTableResult result;
    // An --output that is absent or empty means stdout.
    if (output.isEmpty()) {
        result = exportMergedTable(services.files, options, writeStdoutBytes);
        // The flush runs even after a failed export, but its error is recorded only if the export
        // had succeeded, so the first cause is the one reported.
        if (std::fflush(stdout) != 0 && result.ok) {
            result.ok = false;
            result.error = QStringLiteral("writing to standard output failed");
        }
    } else {
        result = exportMergedTableTo(services.files, options, output);
    }
    // Returns before the notes below, which describe a finished table.
    if (!result.ok) {
        cliErr(QStringLiteral("vesk-cli export: ") + result.error);
        return CliFailed;
    }
    for (const QString& shared : result.sharedValues)
        cliErr(QStringLiteral("vesk-cli export: %1; where both have a reading, the first by name is taken")
                   .arg(shared));
    // A table without readings still counts as exported; this is a remark and the exit status
    // stays 0.
    if (result.noReadings)
        cliErr(QStringLiteral("vesk-cli export: no data file has a reading in the range"));
    // Says which clock logs the times went through, and stays silent when none was used.
    if (clock == RecordClock::Computer && !result.clockLogs.isEmpty())
        cliErr(QStringLiteral("vesk-cli export: times on the computer's clock, through %1")
                   .arg(result.clockLogs.join(QStringLiteral(", "))));
    return CliOk;
}

// Checks the options both forms share, hands --all over to runAll, then works out the selection
// for one file and exports it.
int run(Services& services, const QStringList& args) {
    QList<CliOption> known{
        {QStringLiteral("from"), true},   {QStringLiteral("to"), true},      {QStringLiteral("format"), true},
        {QStringLiteral("output"), true}, {QStringLiteral("segment"), true}, {QStringLiteral("clock"), true},
        {QStringLiteral("utc"), false},   {QStringLiteral("all"), false},    {QStringLiteral("step"), true}};
    known += passCliOptions();
    // The final 1 makes NAME optional for the parser, because --all takes none; the two checks
    // below then demand exactly one of NAME and --all.
    const auto parsed = CliArgs::parse(kCommand, args, known, {QStringLiteral("NAME")}, 1);
    if (!parsed)
        return CliUsage;
    const bool all = parsed->isSet(QStringLiteral("all"));
    // value(0) gives an empty string when there is no operand, so a missing NAME and an empty one
    // are treated alike.
    const QString name = parsed->operands().value(0);
    const auto usage = [](const QString& why) { return cliUsageError(kCommand, why); };
    if (all && !name.isEmpty())
        return usage(QStringLiteral("--all exports every data file; leave out NAME"));
    if (!all && name.isEmpty())
        return usage(QStringLiteral("missing NAME (or --all)"));
    if (!all && parsed->isSet(QStringLiteral("step")))
        return usage(QStringLiteral("--step goes with --all"));
    const QString from = parsed->value(QStringLiteral("from")), to = parsed->value(QStringLiteral("to"));
    const QString output = parsed->value(QStringLiteral("output")),
                  segment = parsed->value(QStringLiteral("segment"));
    // Only a missing --format means csv; "--format=" keeps its empty value and is refused below.
    const QString format = parsed->isSet(QStringLiteral("format")) ? parsed->value(QStringLiteral("format"))
                                                                   : QStringLiteral("csv");
    const bool utc = parsed->isSet(QStringLiteral("utc"));
    // The name is later joined to the data folder by pathOf, so a name with a slash, or one that
    // means a folder, could lead out of it. With --all the name is empty and passes.
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return usage(QStringLiteral("'%1' is not a bare file name").arg(name));

    ExportOptions options;
    options.utc = utc;
    options.zone = services.clock.zone;
    if (format == QLatin1String("csv"))
        options.format = ExportFormat::Csv;
    else if (format == QLatin1String("jsonl"))
        options.format = ExportFormat::Jsonl;
    else if (format == QLatin1String("netcdf"))
        options.format = ExportFormat::NetCdf;
    else
        return usage(QStringLiteral("--format is csv, jsonl or netcdf, not '%1'").arg(format));
    // NetCDF is written with seeks, into a file.
    if (options.format == ExportFormat::NetCdf && output.isEmpty())
        return usage(QStringLiteral("--format netcdf needs --output FILE.nc"));
    // Without --clock the default of ExportOptions stays, and runAll is given that same value.
    if (parsed->isSet(QStringLiteral("clock"))) {
        const auto clock = cliRecordClock(parsed->value(QStringLiteral("clock")));
        if (!clock)
            return usage(QStringLiteral("--clock is instrument or computer, not '%1'")
                             .arg(parsed->value(QStringLiteral("clock"))));
        options.clock = *clock;
    }
    PassOptions passOptions;
    // A returned text is the reason for refusal. This does not depend on --pass, so a bad pass
    // option is a usage error even when no pass was asked for.
    if (const auto refused = readPassOptions(*parsed, passOptions))
        return usage(*refused);
    if (!parsed->isSet(QStringLiteral("pass")) && parsed->isSet(QStringLiteral("depth-file")))
        return usage(QStringLiteral("--depth-file goes with --pass"));
    // Has to follow the shared checks above, as runAll does not repeat them. It receives the
    // parsed arguments and reads --from and --to itself, with its own rules.
    if (all)
        return runAll(services, *parsed, options.format, utc, options.clock);

    QString error;
    const QTimeZone readZone = utc ? QTimeZone::utc() : options.zone;
    // An absent bound leaves its side of the selection open. A text that cannot be parsed leaves
    // the optional empty too, so it must return here or it would be taken for an open side.
    if (!from.isEmpty()) {
        options.selection.from = parseTimeText(from, readZone, &error);
        if (!options.selection.from)
            return usage(QStringLiteral("--from: ") + error);
    }
    if (!to.isEmpty()) {
        options.selection.to = parseTimeText(to, readZone, &error);
        if (!options.selection.to)
            return usage(QStringLiteral("--to: ") + error);
    }
    if (!segment.isEmpty()) {
        // Only the form of the number is checked: 0 and "x" are usage errors, while a number
        // beyond the last segment is left for the export to refuse.
        const std::optional<qint64> n = parseDecimal(segment);
        if (!n || *n < 1)
            return usage(QStringLiteral("--segment needs a segment number from 1, not '%1'").arg(segment));
        options.selection.segment = n;
    }

    // Comes after the checks above, so "--segment=0" on a missing file exits 2 and not 1.
    if (!checkFileExists(kCommand, services, name))
        return CliFailed;
    if (parsed->isSet(QStringLiteral("pass"))) {
        // A pass sets both ends of the range, so any other way of narrowing it is refused.
        if (!from.isEmpty() || !to.isEmpty() || !segment.isEmpty())
            return usage(QStringLiteral("--pass gives the range; leave out --from, --to and --segment"));
        int exitCode = CliOk;
        const auto range = resolvePassRange(kCommand, services, *parsed, name, options.clock, &exitCode);
        if (!range)
            return exitCode;
        // Overwrites the open bounds with those of the pass, and hands on its number alongside the
        // range.
        options.selection.from = range->from;
        options.selection.to = range->to;
        options.pass = range->pass.number;
    }
    const QString path = services.files.pathOf(name);
    // Called by the export for each line it has something to say about, giving for example
    // "NAME:12: REASON; line skipped". Kinds other than Malformed and Undecodable fall through to
    // "record kept", so a new kind that drops data needs its own branch.
    const auto skipped = [&](const SkippedLine& line) {
        const QString consequence = line.kind == SkippedLine::Kind::Malformed ? QStringLiteral("line skipped")
                                    : line.kind == SkippedLine::Kind::Undecodable
                                        ? QStringLiteral("record skipped")
                                        : QStringLiteral("record kept");
        // Reason and consequence go in through one arg call, so a "%4" within the reason is not
        // mistaken for a place marker.
        cliErr(QStringLiteral("%1:%2: %3; %4").arg(name).arg(line.line).arg(line.reason, consequence));
    };
    ExportResult result;
    if (output.isEmpty()) {
        result = exportDataFile(path, options, writeStdoutBytes, skipped);
        // As in runAll, a failing flush turns success into failure but does not replace an earlier
        // error.
        if (std::fflush(stdout) != 0 && result.ok) {
            result.ok = false;
            result.error = QStringLiteral("writing to standard output failed");
        }
    } else {
        result = exportDataFileTo(path, options, output, skipped);
    }
    // Printed ahead of the result check, so the count of skipped lines is shown for a failed
    // export too; an empty summary means there is nothing to tell.
    const QString summary = skippedSummary(result.counts);
    if (!summary.isEmpty())
        cliErr(QStringLiteral("vesk-cli export: ") + summary);
    if (!result.ok) {
        cliErr(QStringLiteral("vesk-cli export: ") + result.error);
        return CliFailed;
    }
    // Names the clock log that belongs to this data file, so the reader can see where the shifted
    // times come from.
    if (options.clock == RecordClock::Computer)
        cliErr(QStringLiteral("vesk-cli export: times on the computer's clock, through %1")
                   .arg(clockLogNameFor(name)));
    return CliOk;
}

// The 15 passed to the help functions is the distance from an option's "--" to its description in
// the typed lines, as in "--output=PATH" plus two spaces. Changing the layout of one means
// changing the other.
CliRegistration reg{CliCommand{
    QStringLiteral("export"),
    QStringLiteral("export NAME|--all [OPTIONS]  write the decoded samples of a file, or of all"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] export NAME [--segment=N | --pass=N]\n"
                   "           [--from=TIME] [--to=TIME] [--format=csv|jsonl|netcdf] [--utc]\n"
                   "           [--clock=C] [--output=PATH]\n"
                   "  or:  vesk-cli [--documents=DIR] export --all --from=TIME --to=TIME | --pass=N\n"
                   "           [--step=1s|native] [--format=csv|jsonl|netcdf] [--utc] [--clock=C]\n"
                   "           [--output=PATH]\n\n"
                   "Writes every sample of the data file NAME (in the data folder) at its own rate,\n"
                   "one row per sample, decoded as the subtitles decode it: model 5 depth (3\n"
                   "decimals) and speed, model 7 heading, pitch and roll (2 decimals), model 3\n"
                   "gamma. The first column is the sample's time in ISO 8601 with milliseconds and\n"
                   "the local UTC offset (2025-03-01T08:00:00.100+08:00).\n\n"
                   "With --all, one table of every data file from --from to --to: with --step 1s\n"
                   "(the default) one row a second, each value what the subtitle file shows for\n"
                   "that second (the nearest sample less than a second away; of two files of one\n"
                   "model the first by name) at full resolution; with --step native a row for\n"
                   "every sample time of any instrument. A value without a reading is an empty\n"
                   "cell (CSV), null (JSON) or the fill value (NetCDF).\n\n"
                   "  --segment=N    only recording segment N, numbered as `vesk-cli summary`\n"
                   "                 numbers them (1 = oldest)\n"
                   "  --from=TIME    only samples at or after TIME\n"
                   "  --to=TIME      only samples before TIME\n"
                   "  --format=F     csv (a header row, then one row per sample; the default),\n"
                   "                 jsonl (one JSON object per line, no header) or netcdf (a\n"
                   "                 NetCDF-4 file following the CF-1.8 conventions; needs --output)\n"
                   "  --all          every data file on one time base (see above)\n"
                   "  --step=S       with --all: 1s or native\n"
                   "  --utc          write (and read --from/--to) in UTC, times ending in Z\n") +
        cliRecordClockHelp(15) + passNumberHelp(15) + depthFileHelp(15) + passTuningHelp(15) +
        QStringLiteral("  --tz=ZONE      write (and read) times in ZONE, an IANA name, instead of the\n"
                       "                 machine's zone (NetCDF times are always UTC)\n"
                       "  --output=PATH  write to PATH (replaced only when the export succeeds) instead\n"
                       "                 of stdout\n\n"
                       "A malformed line or an undecodable record is skipped and reported on stderr\n"
                       "with its line number; the export goes on. With --all a file is read as the\n"
                       "subtitles read it: one that does not read cleanly is left out, and said so.\n"
                       "Exit status: 0 exported (skipped lines are reported, not fatal), 1 failed (no\n"
                       "such file, unknown model, unreadable file, no such segment or pass, write\n"
                       "error), 2 usage error.\n\n") +
        timeGrammarHelp(),
    run}};
} // namespace
