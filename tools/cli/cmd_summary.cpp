// vesk-cli summary: the recording segments of one file, as the files tab shows them.
#include "cli.h"
#include "store_cli.h"

#include "shell/time_grammar.h"
#include "store/services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
bool isSubtitleFileName(const QString& name) {
    return name.endsWith(QLatin1String(".ass"));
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
                   "  --json     print an array of {line, duration, number, startTime, endTime,\n"
                   "             bytes, zone, utcOffsetSeconds} (times in ms since the Unix epoch,\n"
                   "             the zone's offset from UTC at the segment's start)\n"
                   "  --tz=ZONE  show times in ZONE, an IANA name or UTC (default: the machine's)\n\n"
                   "Fails (exit 1) when there is no such file or it is not UTF-8 text."),
    runSummary}};
} // namespace
