// vesk-cli export: every sample of a data file, decoded, as CSV or JSON lines.
#include "cli.h"

#include "shell/clock.h"
#include "shell/numbers.h"
#include "shell/services.h"
#include "store/data_files.h"
#include "subtitles/export.h"

#include <cstdio>

namespace {
const QString kPrefix = QStringLiteral("vesk-cli export: ");

int usage(const QString& why) {
    cliErr(kPrefix + why);
    cliErr(QStringLiteral("usage: vesk-cli [--documents DIR] export NAME [--from TIME] [--to TIME] "
                          "[--segment N] [--format csv|jsonl] [--utc] [--output PATH]"));
    return CliUsage;
}

int run(Services& services, const QStringList& args) {
    QString name, from, to, output, format = QStringLiteral("csv"), segment;
    bool utc = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool valued = a == QLatin1String("--from") || a == QLatin1String("--to") ||
                            a == QLatin1String("--format") || a == QLatin1String("--output") ||
                            a == QLatin1String("--segment");
        if (valued) {
            if (i + 1 >= args.size())
                return usage(QStringLiteral("%1 needs a value").arg(a));
            const QString value = args[++i];
            if (a == QLatin1String("--from"))
                from = value;
            else if (a == QLatin1String("--to"))
                to = value;
            else if (a == QLatin1String("--format"))
                format = value;
            else if (a == QLatin1String("--output"))
                output = value;
            else
                segment = value;
            continue;
        }
        if (a == QLatin1String("--utc")) {
            utc = true;
            continue;
        }
        if (a.startsWith(QLatin1Char('-')) || !name.isEmpty())
            return usage(QStringLiteral("unexpected argument '%1'").arg(a));
        name = a;
    }
    if (name.isEmpty())
        return usage(QStringLiteral("needs the name of a data file"));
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
    if (!from.isEmpty()) {
        options.selection.from = parseExportTime(from, options.zone, utc, &error);
        if (!options.selection.from)
            return usage(QStringLiteral("--from: ") + error);
    }
    if (!to.isEmpty()) {
        options.selection.to = parseExportTime(to, options.zone, utc, &error);
        if (!options.selection.to)
            return usage(QStringLiteral("--to: ") + error);
    }
    if (!segment.isEmpty()) {
        const std::optional<qint64> n = parseDecimal(segment);
        if (!n || *n < 1)
            return usage(QStringLiteral("--segment needs a segment number from 1, not '%1'").arg(segment));
        options.selection.segment = n;
    }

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
        cliErr(kPrefix + summary);
    if (!result.ok) {
        cliErr(kPrefix + result.error);
        return CliFailed;
    }
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("export"),
    QStringLiteral(
        "export NAME [--segment N] [--from T] [--to T] [--format csv|jsonl] [--utc] [--output PATH]\n"
        "                          write every sample of a data file, decoded"),
    QStringLiteral(
        "usage: vesk-cli [--documents DIR] export NAME [--segment N] [--from TIME] [--to TIME]\n"
        "                [--format csv|jsonl] [--utc] [--output PATH]\n\n"
        "Writes every sample of the data file NAME (in the data folder) at its own rate, one row per\n"
        "sample, decoded as the subtitles decode it: model 5 depth (3 decimals) and speed, model 7\n"
        "heading, pitch and roll (2 decimals), model 3 gamma. The first column is the sample's time in\n"
        "ISO 8601 with milliseconds and the local UTC offset (2025-03-01T08:00:00.100+08:00).\n\n"
        "  --segment N   only recording segment N, numbered as `vesk-cli summary` numbers them (1 = oldest)\n"
        "  --from TIME   only samples at or after TIME, \"YYYY-MM-DD HH:MM:SS[.mmm]\" (local time)\n"
        "  --to TIME     only samples before TIME\n"
        "  --format F    csv (a header row, then one row per sample; the default) or jsonl (one JSON\n"
        "                object per line, no header)\n"
        "  --utc         write (and read --from/--to) in UTC, times ending in Z\n"
        "  --output PATH write to PATH (replaced only when the export succeeds) instead of stdout\n\n"
        "A malformed line or an undecodable record is skipped and reported on stderr with its line\n"
        "number; the export goes on. Exit status: 0 exported (skipped lines are reported, not fatal),\n"
        "1 failed (unknown model, unreadable file, no such segment, write error), 2 usage error."),
    run}};
} // namespace
