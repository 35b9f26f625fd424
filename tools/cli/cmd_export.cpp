// vesk-cli export: every sample of a data file, decoded, as CSV or JSON lines.
#include "args.h"
#include "cli.h"
#include "store_cli.h"

#include "export/export.h"
#include "shell/clock.h"
#include "shell/numbers.h"
#include "shell/time_grammar.h"
#include "store/data_files.h"
#include "store/services.h"

#include <cstdio>

namespace {
const QString kCommand = QStringLiteral("export");

int run(Services& services, const QStringList& args) {
    const auto parsed = CliArgs::parse(kCommand, args,
                                       {{QStringLiteral("from"), true},
                                        {QStringLiteral("to"), true},
                                        {QStringLiteral("format"), true},
                                        {QStringLiteral("output"), true},
                                        {QStringLiteral("segment"), true},
                                        {QStringLiteral("clock"), true},
                                        {QStringLiteral("utc"), false}},
                                       {QStringLiteral("NAME")});
    if (!parsed)
        return CliUsage;
    const QString name = parsed->operands().first();
    const QString from = parsed->value(QStringLiteral("from")), to = parsed->value(QStringLiteral("to"));
    const QString output = parsed->value(QStringLiteral("output")),
                  segment = parsed->value(QStringLiteral("segment"));
    const QString format = parsed->isSet(QStringLiteral("format")) ? parsed->value(QStringLiteral("format"))
                                                                   : QStringLiteral("csv");
    const bool utc = parsed->isSet(QStringLiteral("utc"));
    const auto usage = [](const QString& why) { return cliUsageError(kCommand, why); };
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return usage(QStringLiteral("'%1' is not a bare file name").arg(name));

    ExportOptions options;
    options.utc = utc;
    options.zone = services.clock.zone;
    if (format == QLatin1String("csv"))
        options.format = ExportFormat::Csv;
    else if (format == QLatin1String("jsonl"))
        options.format = ExportFormat::Jsonl;
    else
        return usage(QStringLiteral("--format is csv or jsonl, not '%1'").arg(format));
    QString error;
    const QTimeZone readZone = utc ? QTimeZone::utc() : options.zone;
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
    if (parsed->isSet(QStringLiteral("clock"))) {
        const auto clock = cliRecordClock(parsed->value(QStringLiteral("clock")));
        if (!clock)
            return usage(QStringLiteral("--clock is instrument or computer, not '%1'")
                             .arg(parsed->value(QStringLiteral("clock"))));
        options.clock = *clock;
    }
    if (!segment.isEmpty()) {
        const std::optional<qint64> n = parseDecimal(segment);
        if (!n || *n < 1)
            return usage(QStringLiteral("--segment needs a segment number from 1, not '%1'").arg(segment));
        options.selection.segment = n;
    }

    if (!checkFileExists(kCommand, services, name))
        return CliFailed;
    const QString path = services.files.pathOf(name);
    const auto skipped = [&](const SkippedLine& line) {
        const QString consequence = line.kind == SkippedLine::Kind::Malformed ? QStringLiteral("line skipped")
                                    : line.kind == SkippedLine::Kind::Undecodable
                                        ? QStringLiteral("record skipped")
                                        : QStringLiteral("record kept");
        cliErr(QStringLiteral("%1:%2: %3; %4").arg(name).arg(line.line).arg(line.reason, consequence));
    };
    ExportResult result;
    if (output.isEmpty()) {
        result = exportDataFile(
            path, options,
            [](std::string_view bytes) {
                return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
            },
            skipped);
        if (std::fflush(stdout) != 0 && result.ok) {
            result.ok = false;
            result.error = QStringLiteral("writing to standard output failed");
        }
    } else {
        result = exportDataFileTo(path, options, output, skipped);
    }
    const QString summary = skippedSummary(result.counts);
    if (!summary.isEmpty())
        cliErr(QStringLiteral("vesk-cli export: ") + summary);
    if (!result.ok) {
        cliErr(QStringLiteral("vesk-cli export: ") + result.error);
        return CliFailed;
    }
    if (options.clock == RecordClock::Computer)
        cliErr(QStringLiteral("vesk-cli export: times on the computer's clock, through %1")
                   .arg(clockLogNameFor(name)));
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("export"),
    QStringLiteral("export NAME [OPTIONS]  write every sample of a data file, decoded"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] export NAME [--segment=N] [--from=TIME]\n"
                   "           [--to=TIME] [--format=csv|jsonl] [--utc] [--clock=C] [--output=PATH]\n\n"
                   "Writes every sample of the data file NAME (in the data folder) at its own rate,\n"
                   "one row per sample, decoded as the subtitles decode it: model 5 depth (3\n"
                   "decimals) and speed, model 7 heading, pitch and roll (2 decimals), model 3\n"
                   "gamma. The first column is the sample's time in ISO 8601 with milliseconds and\n"
                   "the local UTC offset (2025-03-01T08:00:00.100+08:00).\n\n"
                   "  --segment=N    only recording segment N, numbered as `vesk-cli summary`\n"
                   "                 numbers them (1 = oldest)\n"
                   "  --from=TIME    only samples at or after TIME\n"
                   "  --to=TIME      only samples before TIME\n"
                   "  --format=F     csv (a header row, then one row per sample; the default) or\n"
                   "                 jsonl (one JSON object per line, no header)\n"
                   "  --utc          write (and read --from/--to) in UTC, times ending in Z\n") +
        cliRecordClockHelp(15) +
        QStringLiteral("  --tz=ZONE      write (and read) times in ZONE, an IANA name, instead of the\n"
                       "                 machine's zone\n"
                       "  --output=PATH  write to PATH (replaced only when the export succeeds) instead\n"
                       "                 of stdout\n\n"
                       "A malformed line or an undecodable record is skipped and reported on stderr\n"
                       "with its line number; the export goes on.\n\n") +
        timeGrammarHelp() +
        QStringLiteral("\nExit status: 0 exported (skipped lines are reported, not fatal), 1 failed\n"
                       "(no such file, unknown model, unreadable file, no such segment, write error),\n"
                       "2 usage error.\n\n"
                       "Examples:\n"
                       "  $ vesk-cli export 10001-5.txt --segment=2 --output=dive.csv\n"
                       "  $ vesk-cli export 10001-5.txt --from=\"2025-09-02 08:00\" --to=2025-09-02T09:00\n"
                       "  $ vesk-cli export 10001-5.txt --format=jsonl --utc"),
    run}};
} // namespace
