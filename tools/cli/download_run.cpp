#include "download_run.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

enum class Phase { Listening, Connecting, Identifying, Status, Downloading, Done };

const QString kStarted = QStringLiteral("Server started on port ");
const QString kListenError = QStringLiteral("Error: ");

} // namespace

DownloadRunResult runDownload(MyHomePageState& page, const DownloadRunOptions& options)
{
    DownloadRunResult result;
    QEventLoop loop;
    Phase phase = Phase::Listening;
    QElapsedTimer phaseClock;
    phaseClock.start();
    QElapsedTimer downloadClock;
    const qint64 timeoutMs = options.timeoutMs;
    const QString within = QStringLiteral("within %1 s").arg(static_cast<double>(timeoutMs) / 1000.0);
    quint16 port = options.port;
    qint64 instrument = 0;

    // The ticker's "info" for an instrument whose model is not known yet.
    QTimer ticker;
    ticker.setInterval(1000);
    QObject::connect(&ticker, &QTimer::timeout, &page, [&page] { page.tick(); });

    // Signs of life while the download runs: every request changes the command, every record
    // lengthens the collected text.
    QString lastCommand;
    qsizetype lastSize = -1;
    QElapsedTimer quiet;
    qsizetype scanned = 0;
    qint64 collected = 0;
    QElapsedTimer progressClock;
    QString abortError;

    const auto finish = [&](bool ok, const QString& error) {
        if (phase == Phase::Done)
            return;
        phase = Phase::Done;
        result.ok = ok;
        result.error = error;
        ticker.stop();
        loop.quit();
    };
    // Ends a running download by pressing read again: nothing is written.
    const auto abort = [&](const QString& error) {
        abortError = error;
        if (page.talk.command.startsWith(QLatin1String("get")))
            page.readData();  // reports Cancelled to the download's callback, which finishes
        finish(false, error);
    };
    const auto enter = [&](Phase next) {
        phase = next;
        phaseClock.restart();
    };
    const auto timedOut = [&] { return phaseClock.elapsed() > timeoutMs; };
    const auto reportProgress = [&](bool force) {
        if (!options.onProgress || (!force && progressClock.isValid() && progressClock.elapsed() < 200))
            return;
        progressClock.start();
        const QString& text = page.talk.downloaded;
        if (text.size() < scanned)
            scanned = collected = 0;
        collected += QStringView(text).sliced(scanned).count(u'\n');
        scanned = text.size();
        options.onProgress(collected);
    };

    const auto check = [&] {
        switch (phase) {
        case Phase::Listening: {
            for (const QString& line : page.logLines)
                if (line.startsWith(kListenError))
                    return finish(false, QStringLiteral("cannot listen on port %1: %2")
                                             .arg(port)
                                             .arg(line.mid(kListenError.size())));
            if (!page.mainMessage || !page.mainCommand)
                return;
            for (const QString& line : page.logLines)
                if (line.startsWith(kStarted))
                    port = static_cast<quint16>(line.mid(kStarted.size()).toUInt());
            if (options.onListening)
                options.onListening(port);
            enter(Phase::Connecting);
            [[fallthrough]];
        }
        case Phase::Connecting:
            if (page.selectedClient == 0) {
                if (timedOut())
                    finish(false, QStringLiteral("no instrument connected to port %1 %2").arg(port).arg(within));
                return;
            }
            instrument = page.selectedClient;
            enter(Phase::Identifying);
            page.tick();
            ticker.start();
            [[fallthrough]];
        case Phase::Identifying:
            if (page.selectedClient != instrument)
                return finish(false, QStringLiteral("the instrument disconnected"));
            if (page.device.model == 0) {
                if (timedOut())
                    finish(false, QStringLiteral("the instrument did not answer \"info\" %1").arg(within));
                return;
            }
            enter(Phase::Status);
            [[fallthrough]];
        case Phase::Status:
            if (page.selectedClient != instrument)
                return finish(false, QStringLiteral("the instrument disconnected"));
            // A status line counts only once the info reply gave the serial number, and it is
            // what sets the instrument's clock.
            if (page.device.deviceTime == 0) {
                if (timedOut())
                    finish(false, QStringLiteral("no status line from the instrument %1").arg(within));
                return;
            }
            enter(Phase::Downloading);
            quiet.start();
            downloadClock.start();
            page.readData([&](const DownloadOutcome& outcome) {
                result.outcome = outcome;
                result.downloadMs = downloadClock.elapsed();
                reportProgress(true);
                switch (outcome.ending) {
                case DownloadOutcome::Written:
                    return finish(true, QString());
                case DownloadOutcome::Failed:
                    return finish(false, QStringLiteral("cannot write %1: %2").arg(outcome.fileName, outcome.error));
                case DownloadOutcome::Cancelled:
                    return finish(false, abortError.isEmpty() ? QStringLiteral("the download was cancelled")
                                                              : abortError);
                }
            });
            return;
        case Phase::Downloading: {
            const QString& command = page.talk.command;
            // Empty: the download met its stop and its append is under way.
            if (command.isEmpty())
                return;
            if (!command.startsWith(QLatin1String("get")))
                return finish(false, QStringLiteral("the download was ended by the command \"%1\"; nothing written")
                                         .arg(command));
            if (page.selectedClient != instrument)
                return abort(QStringLiteral("the instrument disconnected during the download; nothing written"));
            reportProgress(false);
            if (command != lastCommand || page.talk.downloaded.size() != lastSize) {
                lastCommand = command;
                lastSize = page.talk.downloaded.size();
                quiet.restart();
            } else if (quiet.elapsed() > timeoutMs) {
                abort(QStringLiteral("no reply from the instrument %1; download cancelled, nothing written")
                          .arg(within));
            }
            return;
        }
        case Phase::Done:
            return;
        }
    };

    QMetaObject::Connection redraws = QObject::connect(&page, &MyHomePageState::changed, &loop, check);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start();

    page.daemonPort = options.port;
    page.startServer();
    check();
    if (phase != Phase::Done)
        loop.exec();
    QObject::disconnect(redraws);
    return result;
}
