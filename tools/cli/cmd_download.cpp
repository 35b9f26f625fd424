// vesk-cli download: the read button of the home tab, for the first instrument that connects.
#include "cli.h"
#include "download_run.h"

#include "args.h"

#include <cstdio>
#include <unistd.h>

namespace {
int runDownloadCommand(Services& services, const QStringList& args) {
    const QString command = QStringLiteral("download");
    const auto parsed =
        CliArgs::parse(command, args, {{QStringLiteral("port"), true}, {QStringLiteral("timeout"), true}});
    if (!parsed)
        return CliUsage;
    DownloadRunOptions options;
    if (parsed->isSet(QStringLiteral("port"))) {
        const QString text = parsed->value(QStringLiteral("port"));
        const auto port = cliInteger(text, 1, 65535);
        if (!port)
            return cliUsageError(
                command, QStringLiteral("--port needs a port number from 1 to 65535, not '%1'").arg(text));
        options.port = static_cast<quint16>(*port);
    }
    if (parsed->isSet(QStringLiteral("timeout"))) {
        const QString text = parsed->value(QStringLiteral("timeout"));
        const auto seconds = cliInteger(text, 1, 86400);
        if (!seconds)
            return cliUsageError(
                command, QStringLiteral("--timeout needs whole seconds from 1 to 86400, not '%1'").arg(text));
        options.timeoutMs = static_cast<int>(*seconds * 1000);
    }
    const QString prefix = QStringLiteral("vesk-cli download: ");

    // Progress only for a person watching; redirected output stays one line per run.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    bool progressShown = false;
    if (terminal) {
        options.onListening = [](quint16 port) {
            cliErr(QStringLiteral("waiting for an instrument on port %1 ...").arg(port));
        };
        options.onProgress = [&progressShown](qint64 records, qint64 ringSize) {
            const QByteArray line = "\r" + downloadProgressText(records, ringSize).toUtf8() + "\033[K";
            std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
            std::fflush(stderr);
            progressShown = true;
        };
    }

    const DownloadRunResult result = runDownload(services, options);
    if (progressShown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    if (!result.ok) {
        cliErr(prefix + result.error);
        return CliFailed;
    }
    const qint64 n = result.outcome.records;
    cliOut(QStringLiteral("appended %1 record%2 to %3 in %4 s")
               .arg(n)
               .arg(n == 1 ? QString() : QStringLiteral("s"))
               .arg(result.outcome.fileName)
               .arg(static_cast<double>(result.transferMs) / 1000.0, 0, 'f', 2));
    if (result.outcome.overwritten)
        cliErr(result.outcome.warning);
    if (result.outcome.cutBytes > 0)
        cliErr(QStringLiteral("warning: removed a torn last line of %1 bytes from %2 before appending")
                   .arg(result.outcome.cutBytes)
                   .arg(result.outcome.fileName));
    if (result.outcome.rejected > 0)
        cliErr(QStringLiteral("warning: %1 record%2 could not be stored as data (payload not Base64, or an "
                              "impossible time) and went to %3%4")
                   .arg(result.outcome.rejected)
                   .arg(result.outcome.rejected == 1 ? QString() : QStringLiteral("s"))
                   .arg(result.outcome.rejectedFile)
                   .arg(result.outcome.error.isEmpty() ? QString()
                                                       : QStringLiteral(" (") + result.outcome.error + ')'));
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("download"),
    QStringLiteral("download [--port=N] [--timeout=SECONDS]  read new records from an instrument"),
    QStringLiteral("Usage: vesk-cli [--documents=DIR] download [--port=N] [--timeout=SECONDS]\n\n"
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
                   "                     (default 30)\n\n"
                   "Exit status: 0 appended (or nothing new), 1 failed and nothing written (no\n"
                   "instrument connects within the timeout, it does not answer \"info\" or send a\n"
                   "status line within the timeout, it stops answering for that long during the\n"
                   "download or it disconnects; the port cannot be bound or the data file cannot be\n"
                   "written), 2 usage error, 130 interrupted.\n\n"
                   "Examples:\n"
                   "  $ vesk-cli download\n"
                   "  $ vesk-cli download --port=9393 --timeout=120"),
    runDownloadCommand}};
} // namespace
