// vesk-cli download: the read button of the home tab, for the first instrument that connects.
#include "cli.h"
#include "download_run.h"

#include "shell/numbers.h"

#include <cstdio>
#include <unistd.h>

namespace {
int runDownloadCommand(Services& services, const QStringList& args)
{
    const QString prefix = QStringLiteral("vesk-cli download: ");
    DownloadRunOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool isPort = arg == QLatin1String("--port");
        const bool isTimeout = arg == QLatin1String("--timeout");
        if (!isPort && !isTimeout) {
            cliErr(prefix + QStringLiteral("unexpected argument '%1' (see vesk-cli download --help)").arg(arg));
            return CliUsage;
        }
        if (i + 1 >= args.size()) {
            cliErr(prefix + QStringLiteral("%1 needs a value").arg(arg));
            return CliUsage;
        }
        const auto value = parseDecimal(args[++i]);
        if (isPort) {
            if (!value || *value < 1 || *value > 65535) {
                cliErr(prefix + QStringLiteral("--port needs a port number from 1 to 65535, not '%1'").arg(args[i]));
                return CliUsage;
            }
            options.port = static_cast<quint16>(*value);
        } else {
            if (!value || *value < 1 || *value > 86400) {
                cliErr(prefix + QStringLiteral("--timeout needs whole seconds from 1 to 86400, not '%1'").arg(args[i]));
                return CliUsage;
            }
            options.timeoutMs = static_cast<int>(*value * 1000);
        }
    }

    // Progress only for a person watching; redirected output stays one line per run.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    bool progressShown = false;
    if (terminal) {
        options.onListening = [](quint16 port) {
            cliErr(QStringLiteral("waiting for an instrument on port %1 ...").arg(port));
        };
        options.onProgress = [&progressShown](qint64 records) {
            std::fprintf(stderr, "\rdownloading: %lld records", static_cast<long long>(records));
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
    cliOut(QStringLiteral("appended %1 record%2 to %3")
               .arg(n)
               .arg(n == 1 ? QString() : QStringLiteral("s"))
               .arg(result.outcome.fileName));
    if (result.outcome.overwritten)
        cliOut(result.outcome.warning);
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
                   .arg(result.outcome.error.isEmpty() ? QString() : QStringLiteral(" (") + result.outcome.error + ')'));
    return CliOk;
}

CliRegistration reg{CliCommand{
    QStringLiteral("download"),
    QStringLiteral("download [--port N] [--timeout SECONDS]  read new records from an instrument"),
    QStringLiteral(
        "usage: vesk-cli [--documents DIR] download [--port N] [--timeout SECONDS]\n\n"
        "Listens for instruments on port N (default 9292), takes the first one that connects,\n"
        "asks it for \"info\" until its model is known and waits for its first status line.\n"
        "Then reads its ring from the newest record down, ten records per request, until it\n"
        "meets a record already in its data file (serial-model.txt in the data folder) or has\n"
        "gone once around the ring, and appends the new records, oldest first, to that file.\n"
        "The append is on disk before the command prints:\n\n"
        "  appended N records to SERIAL-MODEL.txt\n\n"
        "and exits 0. A second line starting with \"warning:\" follows when the download went\n"
        "once around the ring without meeting a stored record although the file had one:\n"
        "records may then have been overwritten on the instrument before they could be read.\n"
        "While it runs, the number of records collected is shown on stderr when stderr is a\n"
        "terminal.\n\n"
        "Fails (exit 1, nothing written) when no instrument connects within the timeout (default\n"
        "30 s), when it does not answer \"info\" or send a status line within the timeout, when\n"
        "it stops answering for that long during the download, or when it disconnects; also\n"
        "when the port cannot be bound or the data file cannot be written."),
    runDownloadCommand}};
} // namespace
