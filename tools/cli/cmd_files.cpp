// vesk-cli files: the file list of the files tab.
#include "cli.h"
#include "store_cli.h"

#include "shell/define.h"
#include "shell/time_grammar.h"
#include "store/services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Turns the store's asynchronous listing into one of three outputs: a JSON array, a single
// sentence for an empty folder, or a table. The listing's own error is checked before anything
// goes to stdout, so a failed run prints no partial list.
int runFiles(Services& services, const QStringList& args) {
    const auto parsed = parseStoreArgs(QStringLiteral("files"), args, false, true);
    if (!parsed)
        return CliUsage;
    // Created before the listing starts and replayed only once it has succeeded; a failed listing
    // returns earlier and reports listed.error.
    StoreConsoleCapture console;
    const FileListResult listed = runAndWait<FileListResult>(
        [&](QObject* context, auto done) { services.files.list(context, std::move(done)); });
    if (!listed.ok) {
        cliErr(QStringLiteral("vesk-cli files: ") + listed.error);
        return CliFailed;
    }
    console.replay();
    // Comes before the test for an empty folder, so a script gets an empty array there and not the
    // sentence meant for people.
    if (parsed->json) {
        QJsonArray array;
        for (const MyFileInfo& file : listed.files) {
            // The zone's offset at the file's first record (at now for a file without one), so
            // a script shows the times as the table does.
            const qint64 at = file.startTime > 0 ? file.startTime : services.clock.now();
            // The times go out as the store gave them, without the table's dash: a file with no
            // first record keeps its raw startTime, and only the offset falls back to the current
            // time.
            array.append(QJsonObject{
                {QStringLiteral("fileName"), file.fileName},
                {QStringLiteral("startTime"), file.startTime},
                {QStringLiteral("endTime"), file.endTime},
                {QStringLiteral("size"), file.size},
                {QStringLiteral("lastRecordTime"), file.lastRecordTime},
                {QStringLiteral("zone"), QString::fromUtf8(services.clock.zone.id())},
                {QStringLiteral("utcOffsetSeconds"), services.clock.toLocal(at).offsetFromUtc()}});
        }
        cliOut(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
        return CliOk;
    }
    if (listed.files.isEmpty()) {
        cliOut(QStringLiteral("no files in %1").arg(shownName(services.files.folder())));
        return CliOk;
    }
    // One line per file under a header, with the files tab's times and sizes; "-" where a file
    // has no readable first record (a subtitle file, an empty data file) or its time lies
    // outside any calendar date.
    qsizetype width = 4;
    // The width starts at the four letters of NAME, so the header fits above shorter names too. It
    // measures shownName() because that is the text the rows print.
    for (const MyFileInfo& file : listed.files)
        width = std::max(width, shownName(file.fileName).size());
    // Pads to 19 characters so that a dash takes as much room as a full date and time. Zero and
    // negative times skip the formatter and give the dash.
    const auto time = [&](qint64 ms) {
        const QString text = ms > 0 ? formatTimeShortOrEmpty(ms, services.clock) : QString();
        return (text.isEmpty() ? QStringLiteral("-") : text).leftJustified(19);
    };
    QList<qint64> shown;
    for (const MyFileInfo& file : listed.files) {
        if (file.startTime > 0)
            shown << file.startTime << file.endTime;
    }
    // With no dated file the zone line is worked out for the current time, so zoneHeaderText()
    // gets at least one time.
    if (shown.isEmpty())
        shown.append(services.clock.now());
    cliOut(QStringLiteral("Times in ") + zoneHeaderText(services.clock.zone, shown));
    // Each time column is 19 wide plus a gap of two: FIRST RECORD is 12 characters and 9 spaces,
    // END is 3 and 18, both 21, which puts SIZE over the sizes. Change these together with the
    // padding in time().
    cliOut(QStringLiteral("NAME").leftJustified(width) + QStringLiteral("  FIRST RECORD         END") +
           QString(18, QLatin1Char(' ')) + QStringLiteral("SIZE"));
    for (const MyFileInfo& file : listed.files) {
        // One test governs both columns: without a first record the end is passed as 0 too and
        // shows a dash, whatever endTime holds.
        const bool spanned = file.startTime > 0;
        cliOut(shownName(file.fileName).leftJustified(width) + QStringLiteral("  ") +
               time(spanned ? file.startTime : 0) + QStringLiteral("  ") + time(spanned ? file.endTime : 0) +
               QStringLiteral("  ") + formatBytes(file.size));
    }
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("files"), QStringLiteral("files [--json]  list the data and subtitle files"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] files [--json]\n\n"
                   "Lists the data files and subtitle files of the data folder (.vesk.data in the\n"
                   "documents folder) in name order, as the files tab does: a line naming the\n"
                   "time zone, a header line, then for each file its name, its first record time,\n"
                   "its end and its size (\"-\" for the times when the file has no readable first\n"
                   "record). An empty folder prints \"no files in\" and the folder. The data folder\n"
                   "is created when missing.\n\n"
                   "  --json     print an array of {fileName, startTime, endTime, size,\n"
                   "             lastRecordTime, zone, utcOffsetSeconds} (times in ms since the\n"
                   "             Unix epoch, size in bytes, -1 for a vanished file; the zone's\n"
                   "             offset from UTC at the first record)\n"
                   "  --tz=ZONE  show times in ZONE, an IANA name or UTC (default: the machine's)\n\n"
                   "Exit status: 0 listed, 1 failed (the data folder cannot be made or read), 2\n"
                   "usage error.\n\n"
                   "Examples:\n"
                   "  $ vesk-cli files\n"
                   "  $ vesk-cli files --json --tz=UTC"),
    runFiles}};
} // namespace
