// vesk-cli summary: the recording segments of one file, as the files tab shows them.
#include "cli.h"
#include "store_cli.h"

#include "shell/define.h"
#include "shell/time_grammar.h"
#include "store/clock_log.h"
#include "store/services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
bool isSubtitleFileName(const QString& name) {
    return name.endsWith(QLatin1String(".ass"));
}

QString signedSeconds(double ms) {
    const QString text = formatFixed(ms / 1000.0, 1);
    if (text == QLatin1String("-0.0"))
        return QStringLiteral("+0.0");
    return text.startsWith(QLatin1Char('-')) ? text : QStringLiteral("+") + text;
}

// What the clock log beside the data file says of the instrument's clock over the file's
// span: its offset at the first record and at the end, and its drift.
QString clockSummary(const QString& logName, const ClockLogRead& log,
                     const std::optional<ClockMapping>& mapping, const QList<SegmentInfo>& segments) {
    if (!log.error.isEmpty())
        return QStringLiteral("instrument clock: cannot read %1: %2").arg(logName, log.error);
    if (!mapping)
        return QStringLiteral(
                   "instrument clock: not measured (no %1 beside the file; vesk-cli download and the "
                   "application keep one)")
            .arg(logName);
    const qint64 first = segments.back().start, end = segments.front().end;
    const std::optional<double> drift = mapping->driftMsPerDayAt(end);
    return QStringLiteral(
               "instrument clock minus computer clock: %1 s at the first record, %2 s at the end; %3 "
               "(%4 in %5)")
        .arg(signedSeconds(static_cast<double>(mapping->offsetAt(first))),
             signedSeconds(static_cast<double>(mapping->offsetAt(end))),
             drift ? QStringLiteral("drift %1 s/day").arg(signedSeconds(*drift))
                   : QStringLiteral("drift not yet known"))
        .arg(mapping->pairCount() == 1 ? QStringLiteral("1 pair")
                                       : QStringLiteral("%1 pairs").arg(mapping->pairCount()),
             logName);
}

int runSummary(Services& services, const QStringList& args) {
    const auto parsed = parseStoreArgs(QStringLiteral("summary"), args, true, true);
    if (!parsed)
        return CliUsage;
    if (!checkFileExists(QStringLiteral("summary"), services, parsed->name))
        return CliFailed;
    StoreConsoleCapture console;
    const SummaryResult summary = runAndWait<SummaryResult>([&](QObject* context, auto done) {
        services.files.summary(parsed->name, services.clock, context, std::move(done));
    });
    const QString error = !summary.exists ? QStringLiteral("file does not exist") : summary.error;
    if (!error.isEmpty()) {
        cliErr(QStringLiteral("vesk-cli summary: %1: %2").arg(parsed->name, error));
        return CliFailed;
    }
    // A damaged line stops the segmentation; its reason is worth seeing beside the segments.
    console.replay();
    const QString logName = clockLogNameFor(parsed->name);
    ClockLogRead log;
    if (!logName.isEmpty() && !summary.segments.isEmpty()) {
        log = runAndWait<ClockLogRead>([&](QObject* context, auto done) {
            services.files.readClock(logName, context, std::move(done));
        });
    }
    const std::optional<ClockMapping> mapping = ClockMapping::from(log.pairs);
    if (parsed->json) {
        QJsonArray array;
        const QString zone = QString::fromUtf8(services.clock.zone.id());
        for (qsizetype i = 0; i < summary.lines.size(); ++i) {
            QJsonObject segment{{QStringLiteral("line"), summary.lines[i]},
                                {QStringLiteral("duration"), summary.durations.value(i)}};
            if (i < summary.segments.size()) {
                const SegmentInfo& seg = summary.segments[i];
                segment.insert(QStringLiteral("number"), seg.number);
                segment.insert(QStringLiteral("startTime"), seg.start);
                segment.insert(QStringLiteral("endTime"), seg.end);
                segment.insert(QStringLiteral("bytes"), seg.bytes);
                segment.insert(QStringLiteral("zone"), zone);
                segment.insert(QStringLiteral("utcOffsetSeconds"),
                               services.clock.toLocal(seg.start).offsetFromUtc());
                // The instrument's clock at the segment's start, from its clock log.
                const std::optional<double> drift =
                    mapping ? mapping->driftMsPerDayAt(seg.start) : std::nullopt;
                segment.insert(QStringLiteral("clockOffsetMs"),
                               mapping ? QJsonValue(mapping->offsetAt(seg.start)) : QJsonValue());
                segment.insert(QStringLiteral("clockDriftMsPerDay"),
                               drift ? QJsonValue(*drift) : QJsonValue());
            }
            array.append(segment);
        }
        cliOut(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
        return CliOk;
    }
    // The files tab's own line for a subtitle file is Chinese, like the rest of its interface.
    if (isSubtitleFileName(parsed->name)) {
        cliOut(QStringLiteral("(a subtitle file: its content is not shown)"));
        return CliOk;
    }
    if (summary.lines.isEmpty()) {
        cliOut(QStringLiteral("no recording segments"));
    } else {
        QList<qint64> shown;
        for (const SegmentInfo& seg : summary.segments)
            shown << seg.start << seg.end;
        cliOut(QStringLiteral("Times in ") + zoneHeaderText(services.clock.zone, shown));
    }
    for (const QString& line : summary.lines)
        cliOut(line);
    if (!logName.isEmpty() && !summary.segments.isEmpty())
        cliOut(clockSummary(logName, log, mapping, summary.segments));
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("summary"), QStringLiteral("summary NAME [--json]  show the recording segments of a file"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] summary NAME [--json]\n\n"
                   "Prints the recording segments of the file NAME in the data folder, newest first,\n"
                   "under a line naming the time zone: start, end, \"#\" and the segment number\n"
                   "(1 = oldest), length, payload bytes. A pause of more than 3000 ms after a\n"
                   "record's end starts a new segment. A subtitle file has no segments; an empty\n"
                   "data file prints \"no recording segments\".\n\n"
                   "A last line tells the instrument's clock over the file, from the clock log\n"
                   "beside it (SERIAL-MODEL.clock): how far it was ahead of the computer's clock at\n"
                   "the first record and at the end, and its drift.\n\n"
                   "  --json     print an array of {line, duration, number, startTime, endTime,\n"
                   "             bytes, zone, utcOffsetSeconds, clockOffsetMs, clockDriftMsPerDay}\n"
                   "             (times in ms since the Unix epoch; the zone's offset from UTC, the\n"
                   "             instrument's clock offset and its drift at the segment's start;\n"
                   "             null where the clock log does not tell)\n"
                   "  --tz=ZONE  show times in ZONE, an IANA name or UTC (default: the machine's)\n\n"
                   "Exit status: 0 shown, 1 failed (no such file, not UTF-8 text), 2 usage error.\n\n"
                   "Examples:\n"
                   "  $ vesk-cli summary 10001-5.txt\n"
                   "  $ vesk-cli summary 10001-5.txt --json --tz=Asia/Shanghai"),
    runSummary}};
} // namespace
