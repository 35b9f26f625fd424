// vesk-cli summary: the recording segments of one file, as the files tab shows them.
#include "args.h"
#include "cli.h"
#include "pass_options.h"
#include "store_cli.h"

#include "export/passes.h"
#include "export/statistics.h"
#include "shell/define.h"
#include "shell/time_grammar.h"
#include "store/clock_log.h"
#include "store/services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {
// The comparison is case-sensitive: dive.ass matches, dive.ASS does not.
bool isSubtitleFileName(const QString& name) {
    return name.endsWith(QLatin1String(".ass"));
}

// Turns milliseconds into seconds with one decimal and an explicit sign: 1234 gives +1.2 and -1500
// gives -1.5. A small negative value such as -20 would round to -0.0, so that text is replaced by
// +0.0. The drift in ms per day passes through here too and comes out in seconds per day.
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
    // A log that could not be read is reported before a missing mapping is considered; otherwise
    // it would be described as a log that is not there.
    if (!log.error.isEmpty())
        return QStringLiteral("instrument clock: cannot read %1: %2").arg(logName, log.error);
    if (!mapping)
        return QStringLiteral(
                   "instrument clock: not measured (no %1 beside the file; vesk-cli download and the "
                   "application keep one)")
            .arg(logName);
    // The segments are ordered newest first, so the file's first record is in the last element and
    // its end in the first. The list must not be empty, since back() and front() have no valid
    // result then; the caller checks this.
    const qint64 first = segments.back().start, end = segments.front().end;
    // Empty when the drift cannot be told yet, even though the offsets are available.
    const std::optional<double> drift = mapping->driftMsPerDayAt(end);
    // The placeholders are filled in two steps, %1 to %3 and then %4 and %5. The file name goes in
    // with the last step, so a percent sign in it is not taken for a placeholder.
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

// The same sign rule as signedSeconds(), with three decimals and no change of unit: 0.25 gives
// +0.250, and -0.0004 gives +0.000 instead of a negative zero.
QString signedRate(double rate) {
    const QString text = formatFixed(rate, 3);
    if (text == QLatin1String("-0.000"))
        return QStringLiteral("+0.000");
    return text.startsWith(QLatin1Char('-')) ? text : QStringLiteral("+") + text;
}

// summary NAME --passes: the passes of a model 5 file, oldest first.
int printPasses(Services& services, const QString& name, const PassOptions& options, bool json) {
    // Runs directly on the file's path and returns when the passes are ready, without the callback
    // and wait that the plain summary uses.
    const PassList list = filePasses(services.files.pathOf(name), options);
    if (!list.ok) {
        cliErr(QStringLiteral("vesk-cli summary: ") + list.error);
        return CliFailed;
    }
    // The number of decimals for the depths in the text table, taken from the first value column
    // of model 5. The JSON output does not use it and carries the depths unrounded.
    const int d = valueColumns(5).front().decimals;
    if (json) {
        QJsonArray array;
        for (const Pass& p : list.passes) {
            array.append(QJsonObject{{QStringLiteral("number"), p.number},
                                     {QStringLiteral("segment"), p.segment},
                                     {QStringLiteral("kind"), QString::fromLatin1(passKindName(p.kind))},
                                     {QStringLiteral("startTime"), p.start},
                                     {QStringLiteral("endTime"), p.end},
                                     {QStringLiteral("samples"), p.samples},
                                     {QStringLiteral("startDepth"), p.startDepth},
                                     {QStringLiteral("endDepth"), p.endDepth},
                                     {QStringLiteral("minDepth"), p.minDepth},
                                     {QStringLiteral("maxDepth"), p.maxDepth},
                                     {QStringLiteral("meanRate"), p.meanRate}});
        }
        cliOut(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
        return CliOk;
    }
    // Tells apart the two ways to have no passes: a file without segments, and segments that hold
    // no depth reading. The JSON branch has already returned by now, with an empty array in either
    // case.
    if (list.passes.empty()) {
        cliOut(list.segments == 0 ? QStringLiteral("no passes: the file has no recording segments")
                                  : QStringLiteral("no passes: no segment has a depth reading"));
        return CliOk;
    }
    // Both ends of every pass are collected, so the zone line can account for all the times in the
    // table.
    QList<qint64> shown;
    for (const Pass& p : list.passes)
        shown << p.start << p.end;
    cliOut(QStringLiteral("Times in ") + zoneHeaderText(services.clock.zone, shown));
    cliOut(QStringLiteral("pass  segment  kind     start                end                  depth from - to"
                          "     mean rate/s"));
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    for (const Pass& p : list.passes) {
        // The field widths match the header: 4, 7 and 7 characters with gaps of two put the start
        // time at column 24, under its heading. The negative width aligns the second depth to the
        // left, so both depths sit close to the dash. They are the smallest and largest depth of
        // the pass; the depths at its start and end appear only in the JSON.
        cliOut(QStringLiteral("%1  %2  %3  %4  %5  %6 - %7  %8")
                   .arg(p.number, 4)
                   .arg(p.segment, 7)
                   .arg(QString::fromLatin1(passKindName(p.kind)).leftJustified(7))
                   .arg(formatLocal(p.start, pattern, services.clock),
                        formatLocal(p.end, pattern, services.clock))
                   .arg(formatFixed(p.minDepth, d), 10)
                   .arg(formatFixed(p.maxDepth, d), -10)
                   .arg(signedRate(p.meanRate), 8));
    }
    // Names the segments the table leaves out, so that a gap in the segment numbers is explained.
    // It is reached only when at least one other segment gave a pass.
    for (qint64 s : list.segmentsWithoutDepth)
        cliOut(QStringLiteral("segment %1 has no depth reading: no passes").arg(s));
    return CliOk;
}

// summary NAME --stats: count, minimum, maximum and mean of each value, per segment.
int printStatistics(Services& services, const QString& name, bool json) {
    // Like printPasses(), this works on the file directly and returns its error in the result,
    // with ok set to false.
    const FileStatistics stats = fileStatistics(services.files.pathOf(name));
    if (!stats.ok) {
        cliErr(QStringLiteral("vesk-cli summary: ") + stats.error);
        return CliFailed;
    }
    if (json) {
        QJsonArray array;
        for (const SegmentStatistics& s : stats.segments) {
            QJsonArray values;
            // The values of a segment run parallel to stats.columns: index c picks the reading's
            // statistics in one and its name and decimals in the other.
            for (size_t c = 0; c < stats.columns.size(); ++c) {
                const ValueStatistics& v = s.values[c];
                const int d = stats.columns[c].decimals;
                // Minimum and maximum are kept as scaled numbers, so they are divided by a power
                // of ten: with 2 decimals the unit is 100, and 1234 becomes 12.34. The mean is
                // given the decimals and does its own scaling.
                const double unit = std::pow(10.0, d);
                values.append(
                    QJsonObject{{QStringLiteral("name"), QString::fromLatin1(stats.columns[c].name)},
                                {QStringLiteral("count"), v.count},
                                {QStringLiteral("min"), static_cast<double>(v.min) / unit},
                                {QStringLiteral("max"), static_cast<double>(v.max) / unit},
                                {QStringLiteral("mean"), v.mean(d)}});
            }
            array.append(QJsonObject{{QStringLiteral("segment"), s.segment},
                                     {QStringLiteral("firstTime"), s.first},
                                     {QStringLiteral("lastTime"), s.last},
                                     {QStringLiteral("values"), values}});
        }
        cliOut(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
        return CliOk;
    }
    // Only the text output says this; with --json the same file gives an empty array.
    if (stats.segments.empty()) {
        cliOut(QStringLiteral("no readings"));
        return CliOk;
    }
    QList<qint64> shown;
    for (const SegmentStatistics& s : stats.segments)
        shown << s.first << s.last;
    cliOut(QStringLiteral("Times in ") + zoneHeaderText(services.clock.zone, shown));
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    for (const SegmentStatistics& s : stats.segments) {
        cliOut(QStringLiteral("segment %1  %2 - %3")
                   .arg(s.segment)
                   .arg(formatLocal(s.first, pattern, services.clock),
                        formatLocal(s.last, pattern, services.clock)));
        // Repeated for each segment. Its spacing follows the row format below: a name of 8, a
        // count of 9 and three numbers of 12 characters, each after one space.
        cliOut(QStringLiteral("  value        count          min          max         mean"));
        for (size_t c = 0; c < stats.columns.size(); ++c) {
            const ValueStatistics& v = s.values[c];
            const int d = stats.columns[c].decimals;
            // scaledText() and meanText() take the column's decimals, so the minimum, maximum and
            // mean of a value are written to match its scale.
            cliOut(QStringLiteral("  %1 %2 %3 %4 %5")
                       .arg(QString::fromLatin1(stats.columns[c].name).leftJustified(8))
                       .arg(v.count, 9)
                       .arg(scaledText(v.min, d), 12)
                       .arg(scaledText(v.max, d), 12)
                       .arg(meanText(v, d), 12));
        }
    }
    // What was skipped goes to stderr after the tables, which keeps stdout to the statistics
    // alone. The exit status stays CliOk, since the listing itself succeeded. The JSON and
    // no-readings branches return before this point.
    const QString skipped = skippedSummary(stats.counts);
    if (!skipped.isEmpty())
        cliErr(QStringLiteral("vesk-cli summary: ") + skipped);
    return CliOk;
}

// Checks the command line in full before touching the data folder, then picks one of three
// listings. Passes and statistics are handled by their own functions; the rest of this one prints
// the plain segment summary, as JSON or as text.
int runSummary(Services& services, const QStringList& args) {
    const QString command = QStringLiteral("summary");
    QList<CliOption> known{{QStringLiteral("json"), false},
                           {QStringLiteral("passes"), false},
                           {QStringLiteral("stats"), false},
                           {QStringLiteral("min-rate"), true},
                           {QStringLiteral("min-duration"), true}};
    // Declares NAME as an operand; the call to first() below relies on a successful parse having
    // delivered it.
    const auto cli = CliArgs::parse(command, args, known, {QStringLiteral("NAME")});
    if (!cli)
        return CliUsage;
    StoreArgs store;
    store.name = cli->operands().first();
    store.json = cli->isSet(QStringLiteral("json"));
    // The name is joined to the data folder: a path would reach files outside it.
    if (store.name.contains(QLatin1Char('/')) || store.name == QLatin1String(".") ||
        store.name == QLatin1String("..")) {
        return cliUsageError(
            command,
            QStringLiteral("NAME must be a bare file name in the data folder, not '%1'").arg(store.name));
    }
    const bool passes = cli->isSet(QStringLiteral("passes")), stats = cli->isSet(QStringLiteral("stats"));
    // Refused because only one listing is printed per run; without this test --passes would win
    // and --stats would be dropped without a word.
    if (passes && stats)
        return cliUsageError(command, QStringLiteral("--passes and --stats are separate listings; give one"));
    PassOptions passOptions;
    // Returns a message when a value is refused and otherwise fills passOptions. It runs even
    // without --passes, so a bad value is reported before the complaint that the option needs
    // --passes.
    if (const auto refused = readPassOptions(*cli, passOptions))
        return cliUsageError(command, *refused);
    if (!passes && (cli->isSet(QStringLiteral("min-rate")) || cli->isSet(QStringLiteral("min-duration"))))
        return cliUsageError(command, QStringLiteral("--min-rate and --min-duration go with --passes"));
    // Holds a value from here on, so the uses of parsed below need no test.
    const std::optional<StoreArgs> parsed = store;
    // Stands before the split so that all three listings share the same check.
    if (!checkFileExists(command, services, parsed->name))
        return CliFailed;
    if (passes)
        return printPasses(services, parsed->name, passOptions, parsed->json);
    if (stats)
        return printStatistics(services, parsed->name, parsed->json);
    // Created before the summary starts, so it is in place while the file is read. The error path
    // below returns without replaying it.
    StoreConsoleCapture console;
    const SummaryResult summary = runAndWait<SummaryResult>([&](QObject* context, auto done) {
        services.files.summary(parsed->name, services.clock, context, std::move(done));
    });
    // The file is tested again because it can vanish between the earlier check and the reading.
    // That case takes precedence over any error text the summary carries.
    const QString error = !summary.exists ? QStringLiteral("file does not exist") : summary.error;
    if (!error.isEmpty()) {
        cliErr(QStringLiteral("vesk-cli summary: %1: %2").arg(parsed->name, error));
        return CliFailed;
    }
    // A damaged line stops the segmentation; its reason is worth seeing beside the segments.
    console.replay();
    const QString logName = clockLogNameFor(parsed->name);
    ClockLogRead log;
    // The clock log is read only when the file has a log name and at least one segment to relate
    // it to. Otherwise log stays as constructed, with no error and no pairs read.
    if (!logName.isEmpty() && !summary.segments.isEmpty()) {
        log = runAndWait<ClockLogRead>([&](QObject* context, auto done) {
            services.files.readClock(logName, context, std::move(done));
        });
    }
    // May be empty, so both outputs below test it before use.
    const std::optional<ClockMapping> mapping = ClockMapping::from(log.pairs);
    if (parsed->json) {
        QJsonArray array;
        const QString zone = QString::fromUtf8(services.clock.zone.id());
        // The loop follows the lines, not the segments, because a line can exist without a
        // segment. Such an entry carries just its text and duration; value(i) gives a default
        // value where the durations list is shorter, so the index cannot run out of range.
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
                // Taken anew for each segment, since a file can span a clock change: in
                // Europe/Berlin a winter segment gives 3600 and a summer one 7200.
                segment.insert(QStringLiteral("utcOffsetSeconds"),
                               services.clock.toLocal(seg.start).offsetFromUtc());
                // The instrument's clock at the segment's start, from its clock log.
                const std::optional<double> drift =
                    mapping ? mapping->driftMsPerDayAt(seg.start) : std::nullopt;
                // The key is written even when nothing is known, with null as its value, so a
                // script finds the same keys for every segment. The offset can be known while the
                // drift is still null.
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
        // Start and end of every segment go to the zone line, which is left out when there is
        // nothing to list.
        QList<qint64> shown;
        for (const SegmentInfo& seg : summary.segments)
            shown << seg.start << seg.end;
        cliOut(QStringLiteral("Times in ") + zoneHeaderText(services.clock.zone, shown));
    }
    // Printed just as the summary delivers them, the same text that --json gives under "line".
    for (const QString& line : summary.lines)
        cliOut(line);
    // This must stay the same condition as the one for reading the log above. A looser one would
    // call clockSummary() with no segments, which it cannot handle, or report a clock as not
    // measured when its log was never read.
    if (!logName.isEmpty() && !summary.segments.isEmpty())
        cliOut(clockSummary(logName, log, mapping, summary.segments));
    return CliOk;
}

// The tuning options' help comes from passTuningHelp(), which the subtitles command also uses, so
// the two texts stay alike; the argument here is 11 where that command passes 18.
CliRegistration reg{CliCommand{
    QStringLiteral("summary"),
    QStringLiteral("summary NAME [--passes|--stats]  show the segments of a file, its passes or statistics"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] summary NAME [--passes | --stats] [--json]\n\n"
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
                   "  --tz=ZONE  show times in ZONE, an IANA name or UTC (default: the machine's)\n"
                   "  --passes   list the passes of a model 5 file instead, oldest first: each\n"
                   "             segment split by its depth rate into down, bottom, up and surface\n"
                   "             (number, segment, kind, start, end, depth range, mean rate per\n"
                   "             second, positive going down)\n"
                   "  --stats    list each segment's count, minimum, maximum and mean of each value\n"
                   "             instead\n") +
        passTuningHelp(11) +
        QStringLiteral("\nFails (exit 1) when there is no such file or it is not UTF-8 text, and for\n"
                       "--passes when the file records no depth (it is not of model 5)."),
    runSummary}};
} // namespace
