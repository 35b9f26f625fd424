// vesk-cli download: the read button of the home tab, for the first instrument that connects,
// for each that connects (--all), or for each whenever it connects (--watch).
#include "cli.h"
#include "download_run.h"

#include "args.h"
#include "video_options.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace {

// The warnings of a written read, one line each.
QStringList readWarnings(const DownloadOutcome& outcome) {
    // Each condition adds at most one line, so a read gives between zero and three warnings, in
    // this fixed order. Both the plain output and the JSON use this list.
    QStringList warnings;
    // The text for this case comes ready-made in the outcome; the other two are worded here from
    // their counts.
    if (outcome.overwritten)
        warnings.append(outcome.warning);
    if (outcome.cutBytes > 0)
        warnings.append(
            QStringLiteral("warning: removed a torn last line of %1 bytes from %2 before appending")
                .arg(outcome.cutBytes)
                .arg(outcome.fileName));
    // One rejected record reads "1 record could not be stored", three read "3 records could not be
    // stored". A non-empty outcome.error is added in parentheses after the name of the file they
    // went to; it does not make the read a failure here.
    if (outcome.rejected > 0)
        warnings.append(
            QStringLiteral("warning: %1 record%2 could not be stored as data (payload not Base64, or an "
                           "impossible time) and went to %3%4")
                .arg(outcome.rejected)
                .arg(outcome.rejected == 1 ? QString() : QStringLiteral("s"))
                .arg(outcome.rejectedFile)
                .arg(outcome.error.isEmpty() ? QString() : QStringLiteral(" (") + outcome.error + ')'));
    return warnings;
}

// Which instrument a line is about: serial-model once known, else its connection's address.
QString instrumentName(const InstrumentRead& read) {
    // A serial of 0 or less counts as not yet known. Serial 1234 with model 5 gives "1234-5"; a
    // connection that failed before telling its serial is named by its address.
    if (read.serial > 0)
        return QStringLiteral("%1-%2").arg(read.serial).arg(read.model);
    return read.address;
}

// Builds the --json object for one read. The same eight keys are present whether the read worked
// or not, so a script can rely on them and test "error" for null.
QByteArray readJson(const InstrumentRead& read) {
    QJsonObject o;
    // Serial and model become known together as far as the output goes: both are null until the
    // serial is above 0, so a model is not shown without its serial.
    o.insert(QStringLiteral("serial"), read.serial > 0 ? QJsonValue(read.serial) : QJsonValue());
    o.insert(QStringLiteral("model"), read.serial > 0 ? QJsonValue(read.model) : QJsonValue());
    o.insert(QStringLiteral("address"), read.address);
    o.insert(QStringLiteral("file"), read.ok ? QJsonValue(read.outcome.fileName) : QJsonValue());
    // A failed read reports 0 records, a null file and no warnings, whatever its outcome holds,
    // because the outcome is consulted only when read.ok is set.
    o.insert(QStringLiteral("records"), read.ok ? read.outcome.records : 0);
    // Dividing by 1000.0 keeps the fraction: 2500 ms becomes 2.5.
    o.insert(QStringLiteral("seconds"), static_cast<double>(read.transferMs) / 1000.0);
    o.insert(QStringLiteral("warnings"),
             QJsonArray::fromStringList(read.ok ? readWarnings(read.outcome) : QStringList()));
    o.insert(QStringLiteral("error"), read.ok ? QJsonValue() : QJsonValue(read.error));
    // Compact form has no line breaks, which is what makes the output one object per line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Turns the options into DownloadRunOptions, hangs the output on its callbacks and lets
// runDownload do the work. Usage errors return before any listening starts.
int runDownloadCommand(Services& services, const QStringList& args) {
    const QString command = QStringLiteral("download");
    // No operand names are passed, so any operand is refused as surplus.
    const auto parsed = CliArgs::parse(command, args,
                                       {{QStringLiteral("port"), true},
                                        {QStringLiteral("timeout"), true},
                                        {QStringLiteral("all"), false},
                                        {QStringLiteral("count"), true},
                                        {QStringLiteral("watch"), false},
                                        {QStringLiteral("json"), false}});
    if (!parsed)
        return CliUsage;
    DownloadRunOptions options;
    // Without --port the field is left alone and the default of DownloadRunOptions holds;
    // --timeout and --count work the same way.
    if (parsed->isSet(QStringLiteral("port"))) {
        const QString text = parsed->value(QStringLiteral("port"));
        // The upper bound is also what lets the cast to quint16 below keep the value; port 0 is
        // refused.
        const auto port = cliInteger(text, 1, 65535);
        if (!port)
            return cliUsageError(
                command, QStringLiteral("--port needs a port number from 1 to 65535, not '%1'").arg(text));
        options.port = static_cast<quint16>(*port);
    }
    if (parsed->isSet(QStringLiteral("timeout"))) {
        const QString text = parsed->value(QStringLiteral("timeout"));
        // The limit of 86400 keeps the milliseconds within int: 86400 * 1000 is 86400000. Raising
        // it past 2147483 would overflow the cast.
        const auto seconds = cliInteger(text, 1, 86400);
        if (!seconds)
            return cliUsageError(
                command, QStringLiteral("--timeout needs whole seconds from 1 to 86400, not '%1'").arg(text));
        options.timeoutMs = static_cast<int>(*seconds * 1000);
    }
    const bool all = parsed->isSet(QStringLiteral("all"));
    const bool watch = parsed->isSet(QStringLiteral("watch"));
    // Checked before --count, so giving all three options reports this conflict first.
    if (all && watch)
        return cliUsageError(command, QStringLiteral("--all and --watch exclude each other"));
    if (parsed->isSet(QStringLiteral("count"))) {
        // Tested before the number is parsed, so "--count=x" without --all complains about the
        // missing --all and not about the x.
        if (!all)
            return cliUsageError(command, QStringLiteral("--count goes with --all"));
        const QString text = parsed->value(QStringLiteral("count"));
        const auto count = cliInteger(text, 1, 1000000);
        if (!count)
            return cliUsageError(
                command,
                QStringLiteral("--count needs a whole number from 1 to 1000000, not '%1'").arg(text));
        options.count = static_cast<int>(*count);
    }
    // The check above rules out both flags together, so the order of the two tests does not
    // matter.
    options.scope = all ? DownloadScope::All : watch ? DownloadScope::Watch : DownloadScope::First;
    const bool json = parsed->isSet(QStringLiteral("json"));
    // True for --all and --watch. It decides the plural wording, whether failures name their
    // instrument, and whether Ctrl-C is handled here.
    const bool many = options.scope != DownloadScope::First;
    const QString prefix = QStringLiteral("vesk-cli download: ");

    // Progress only for a person watching; redirected output stays one line per read.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // The callbacks below change this by reference, so it must outlive the runDownload call.
    bool progressShown = false;
    // Does nothing unless a progress line is on screen, so it can be called before any output, and
    // with stderr redirected it writes no escape codes.
    const auto clearProgress = [&progressShown] {
        if (!progressShown)
            return;
        // Goes back to the first column and erases to the end of the line. Without a newline, the
        // next message takes the place of the progress text.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        progressShown = false;
    };
    // With stderr redirected neither callback is set, so no progress text or waiting message is
    // written.
    if (terminal) {
        options.onListening = [many](quint16 port) {
            cliErr((many ? QStringLiteral("waiting for instruments on port %1 ...")
                         : QStringLiteral("waiting for an instrument on port %1 ..."))
                       .arg(port));
        };
        options.onProgress = [&progressShown](qint64 records, qint64 ringSize) {
            // The erase code at the end removes what is left of a longer earlier text, which the
            // carriage return alone would leave standing.
            const QByteArray line = "\r" + downloadProgressText(records, ringSize).toUtf8() + "\033[K";
            std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
            std::fflush(stderr);
            progressShown = true;
        };
    }
    // Each read's line as it ends: --watch runs until Ctrl-C, and a script reads them as they come.
    options.onRead = [&](const InstrumentRead& read) {
        // Has to come before any output, since stdout and stderr usually share the terminal and
        // the result would otherwise be written onto the progress line.
        clearProgress();
        // Runs for failed reads too, ahead of the failure branch, so each read that ends yields
        // one object on stdout.
        if (json)
            cliOut(QString::fromUtf8(readJson(read)));
        if (!read.ok) {
            // The instrument is named only when several may be read; with a single read the reason
            // follows the command's prefix directly. The message appears with --json as well.
            cliErr(prefix + (many ? instrumentName(read) + QStringLiteral(": ") : QString()) + read.error);
            return;
        }
        const qint64 n = read.outcome.records;
        // The time is printed with two decimals: 1234 ms shows as "1.23 s". One record drops the
        // plural "s", while 0 records keeps it.
        if (!json)
            cliOut(QStringLiteral("appended %1 record%2 to %3 in %4 s")
                       .arg(n)
                       .arg(n == 1 ? QString() : QStringLiteral("s"))
                       .arg(read.outcome.fileName)
                       .arg(static_cast<double>(read.transferMs) / 1000.0, 0, 'f', 2));
        // Also runs with --json, so the warnings appear both inside the object and on stderr.
        for (const QString& warning : readWarnings(read.outcome))
            cliErr(warning);
    };
    // Ctrl-C: the read in progress is written first.
    std::optional<InterruptGuard> guard;
    // Only the modes that read several instruments install the guard; for a single read
    // options.interrupt stays as it was. The optional lives at function scope so that the guard is
    // still in place while runDownload runs, which a guard declared inside this block would not
    // be.
    if (many) {
        guard.emplace();
        options.interrupt = InterruptGuard::flag();
    }

    const DownloadRunResult result = runDownload(services, options);
    // A run can end after the last progress update without a further onRead, so the line is
    // cleared once more before anything else is printed.
    clearProgress();
    // Comes before the ok test so that Ctrl-C gives 130 even if the run is also marked as not ok.
    if (result.interrupted)
        return kCliInterrupted;
    // In the single mode onRead has printed the reason of a read that failed, so the error is
    // repeated only if no read took place, for example when nothing connected. With --all or
    // --watch the result's error is printed in addition to the lines of the single reads.
    if (!result.ok) {
        // A read's own failure has been said with its line.
        if (result.reads.isEmpty() || many)
            cliErr(prefix + result.error);
        return CliFailed;
    }
    return CliOk;
}

// The defaults 9292 and 30 are typed into this text and are not set in the command function, so
// the text has to be changed along with the defaults of DownloadRunOptions.
CliRegistration reg{CliCommand{
    QStringLiteral("download"),
    QStringLiteral("download [--all [--count=N] | --watch] [--json]  read new records from instruments"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] download [--port=N] [--timeout=SECONDS]\n"
                   "                [--all [--count=N] | --watch] [--json]\n\n"
                   "Listens for instruments on port N (default 9292), takes the first one that\n"
                   "connects, asks it for \"info\" until its model is known and waits for its first\n"
                   "status line. Then reads its ring from the newest record down, ten records per\n"
                   "request, until it meets a record already in its data file (SERIAL-MODEL.txt in\n"
                   "the data folder) or has gone once around the ring, and appends the new records,\n"
                   "oldest first, to that file. The append is on disk before the command prints on\n"
                   "stdout:\n\n"
                   "  appended N records to SERIAL-MODEL.txt in T s\n\n"
                   "(T: seconds from the first request to the append on disk) and exits 0. A line\n"
                   "starting with \"warning:\" goes to stderr when the download went once around\n"
                   "the ring without meeting a stored record although the file had one: records\n"
                   "may then have been overwritten on the instrument before they could be read.\n"
                   "While it runs on a terminal, stderr shows the records collected so far and,\n"
                   "once the instrument has answered \"info\", its ring size as their upper bound.\n\n"
                   "  --port=N           the port to listen on (default 9292)\n"
                   "  --timeout=SECONDS  how long to wait for the instrument at each step\n"
                   "                     (default 30); with --all also how long to wait for a\n"
                   "                     new instrument once every one so far has been read\n"
                   "  --all              read each instrument that connects once, one after\n"
                   "                     another in the order they connected, until N have been\n"
                   "                     read or none has connected for SECONDS\n"
                   "  --count=N          with --all: end after N instruments\n"
                   "  --watch            keep listening and read every instrument whenever it\n"
                   "                     connects; Ctrl-C ends it once the read in progress is\n"
                   "                     written (exit status 130)\n"
                   "  --json             one JSON object per read on stdout instead of the line:\n"
                   "                     serial, model, address, file, records, seconds,\n"
                   "                     warnings, and error (null when written)\n\n"
                   "With --all and --watch each instrument has its own line; one that fails is\n"
                   "named on stderr (\"vesk-cli download: SERIAL-MODEL: REASON\") and the others\n"
                   "are still read. --all exits 0 when every instrument was written, 1 when one\n"
                   "failed or none connected.\n\n"
                   "Fails (exit 1, nothing written) when no instrument connects within the timeout,\n"
                   "when it does not answer \"info\" or send a status line within the timeout, when it\n"
                   "stops answering for that long during the download, or when it disconnects; also\n"
                   "when the port cannot be bound or the data file cannot be written."),
    runDownloadCommand}};
} // namespace
