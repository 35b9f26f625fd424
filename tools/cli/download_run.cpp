#include "download_run.h"

#include "link/instrument_link.h"
#include "link/instrument_session.h"
#include "shell/console.h"
#include "shell/device_class.h"
#include "store/record_download.h"
#include "store/services.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QTimer>

namespace {

enum class Phase { Listening, Connecting, Identifying, Status, Downloading, Done };

// A connection whose "info" gives no model after this many asks, a second apart, lets the next
// one be asked.
constexpr int kAsksPerConnection = 2;

// One instrument's exchange as the page has it, with no screen: its records, the instrument
// session over them, and the commands it is sent.
class Session {
  public:
    Session(Services& services, const DownloadRunOptions& options)
        : m_options(options), m_session(m_talk, m_device, services.files, services.clock),
          m_download(m_session.download()) {
        QObject::connect(&m_link, &InstrumentLink::listenFailed, &m_loop,
                         [this](const QString& error) { m_listenError = error; });
        QObject::connect(&m_session.clockLog(), &ClockRecorder::failed, &m_loop,
                         [](const QString& reason) { printConsole(QStringLiteral("warning: ") + reason); });
        QObject::connect(&m_download, &RecordDownload::request, &m_loop, [this](const QString& line) {
            if (!m_requestClock.isValid())
                m_requestClock.start();
            send(line);
        });
        QObject::connect(&m_link, &InstrumentLink::connected, &m_loop,
                         [this](qint64 id, const QString& address) {
                             if (!m_options.isInstrument || m_options.isInstrument(address))
                                 onConnected(id);
                         });
        QObject::connect(
            &m_link, &InstrumentLink::disconnected, &m_loop,
            [this](qint64 id, const QString&, const QString& reason) { onDisconnected(id, reason); });
        QObject::connect(&m_link, &InstrumentLink::line, &m_loop,
                         [this](const QString& line) { onLine(line); });
        m_ticker.setInterval(1000);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_loop, [this] { askInfo(); });
        // One timer for every wait: an instrument that says nothing for a whole timeout ends the
        // run, in whatever phase.
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(options.timeoutMs);
        QObject::connect(&m_timeout, &QTimer::timeout, &m_loop, [this] { onTimeout(); });
    }

    DownloadRunResult run() {
        const quint16 port = m_link.start(m_options.port);
        if (port == 0) {
            finish(false,
                   QStringLiteral("cannot listen on port %1: %2").arg(m_options.port).arg(m_listenError));
            return m_result;
        }
        m_port = port;
        if (m_options.onListening)
            m_options.onListening(port);
        enter(Phase::Connecting);
        if (m_phase != Phase::Done)
            m_loop.exec();
        m_link.stop();
        return m_result;
    }

  private:
    QString within() const {
        return QStringLiteral("within %1 s").arg(static_cast<double>(m_options.timeoutMs) / 1000.0);
    }

    void enter(Phase next) {
        m_phase = next;
        m_timeout.start();
    }

    void finish(bool ok, const QString& error) {
        if (m_phase == Phase::Done)
            return;
        m_phase = Phase::Done;
        m_result.ok = ok;
        m_result.error = error;
        m_ticker.stop();
        m_timeout.stop();
        m_loop.quit();
    }

    // Ends a running download as pressing read again would: nothing is written.
    void abort(const QString& error) {
        m_abortError = error;
        if (RecordDownload::isRunning(m_talk.command))
            m_download.readData(); // reports Cancelled to the download's callback, which finishes
        finish(false, error);
    }

    // A new command, as the page's sendMessage starts one.
    void send(const QString& line) {
        m_session.startCommand(line);
        if (!m_link.send(line))
            printConsole(
                QStringLiteral("cannot send \"%1\": the worker's message port is not there").arg(line));
    }

    void askInfo() {
        if (m_device.model != 0)
            return;
        // Anything may connect to the port; the instrument is the connection whose "info" reply
        // gives a model. One that has not, after a few asks, waits behind the others.
        if (m_phase == Phase::Identifying && m_asks >= kAsksPerConnection && m_candidates.size() > 1) {
            m_candidates.removeOne(m_instrument);
            m_candidates.append(m_instrument);
            tryConnection(m_candidates.first());
        }
        ++m_asks;
        send(QStringLiteral("info"));
    }

    // Makes `id` the connection asked for "info"; what another one said is forgotten.
    void tryConnection(qint64 id) {
        m_instrument = id;
        m_asks = 0;
        m_device = DeviceClass{};
        m_link.select(id);
    }

    void onConnected(qint64 id) {
        if (m_phase != Phase::Connecting && m_phase != Phase::Identifying)
            return;
        m_candidates.append(id);
        if (m_phase == Phase::Identifying)
            return;
        tryConnection(id);
        enter(Phase::Identifying);
        askInfo();
        m_ticker.start();
    }

    void onDisconnected(qint64 id, const QString& reason) {
        m_candidates.removeOne(id);
        if (id != m_instrument)
            return;
        // The worker's read error, when there was one, is the real cause.
        const QString cause = reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
        if (m_phase == Phase::Downloading) {
            abort(QStringLiteral("the instrument disconnected during the download%1; nothing written")
                      .arg(cause));
        } else if (m_phase == Phase::Status) {
            finish(false, QStringLiteral("the instrument disconnected%1").arg(cause));
        } else if (m_phase == Phase::Identifying) {
            // Not known to be the instrument: the next connection is asked, or the next to come.
            m_instrument = 0;
            if (m_candidates.isEmpty()) {
                m_ticker.stop();
                m_phase = Phase::Connecting; // within the same timeout
                return;
            }
            tryConnection(m_candidates.first());
            askInfo();
        }
    }

    void onLine(const QString& line) {
        if (m_phase == Phase::Done)
            return;
        try {
            m_session.handleLine(line);
        } catch (const std::exception& e) {
            printLineFailure(e, line);
        }
        advance();
    }

    void advance() {
        switch (m_phase) {
        case Phase::Identifying:
            if (m_device.model == 0)
                return;
            enter(Phase::Status);
            [[fallthrough]];
        case Phase::Status:
            // A status line counts only once the info reply gave the serial number, and it is
            // what sets the instrument's clock.
            if (m_device.deviceTime == 0)
                return;
            m_ticker.stop();
            enter(Phase::Downloading);
            m_downloadClock.start();
            m_download.readData([this](const DownloadOutcome& outcome) { onDownloaded(outcome); });
            return;
        case Phase::Downloading:
            // Signs of life: every request changes the command, every record adds to those
            // collected; status lines alone do not count.
            if (m_talk.command != m_lastCommand || m_download.collectedRecords() != m_lastCollected) {
                m_lastCommand = m_talk.command;
                m_lastCollected = m_download.collectedRecords();
                m_timeout.start();
            }
            reportProgress(false);
            return;
        default:
            return;
        }
    }

    void onDownloaded(const DownloadOutcome& outcome) {
        m_result.outcome = outcome;
        m_result.downloadMs = m_downloadClock.elapsed();
        m_result.transferMs = m_requestClock.isValid() ? m_requestClock.elapsed() : 0;
        reportProgress(true);
        switch (outcome.ending) {
        case DownloadOutcome::Written:
            return finish(true, QString());
        case DownloadOutcome::Failed:
            return finish(false, outcome.error);
        case DownloadOutcome::Cancelled:
            return finish(false, m_abortError.isEmpty() ? QStringLiteral("the download was cancelled")
                                                        : m_abortError);
        }
    }

    void onTimeout() {
        switch (m_phase) {
        case Phase::Connecting:
            return finish(false,
                          QStringLiteral("no instrument connected to port %1 %2").arg(m_port).arg(within()));
        case Phase::Identifying:
            return finish(false,
                          QStringLiteral("no connection answered \"info\" with a model %1").arg(within()));
        case Phase::Status:
            return finish(false, QStringLiteral("no status line from the instrument %1").arg(within()));
        case Phase::Downloading:
            if (m_talk.command.isEmpty())
                return; // the download met its stop; its append is under way
            if (m_talk.command == QLatin1String("get")) {
                // Nothing asked yet: the look-up of the file's newest record is still under way
                // (behind the folder's lock, maybe, which has its own timeout).
                m_timeout.start();
                return;
            }
            return abort(
                QStringLiteral("no reply from the instrument %1; download cancelled, nothing written")
                    .arg(within()));
        default:
            return;
        }
    }

    void reportProgress(bool force) {
        m_result.collectedBytes = std::max<qint64>(m_result.collectedBytes, m_talk.downloaded.size());
        if (!m_options.onProgress || (!force && m_progressClock.isValid() && m_progressClock.elapsed() < 200))
            return;
        m_progressClock.start();
        m_options.onProgress(m_download.collectedRecords(), m_device.capacity);
    }

    const DownloadRunOptions& m_options;
    QEventLoop m_loop;
    InstrumentLink m_link;
    DeviceClass m_device;
    TalkClass m_talk;
    InstrumentSession m_session;
    RecordDownload& m_download;
    QTimer m_ticker;
    QTimer m_timeout;
    QElapsedTimer m_downloadClock;
    QElapsedTimer m_requestClock; // from the first request on
    QElapsedTimer m_progressClock;
    Phase m_phase = Phase::Listening;
    quint16 m_port = 0;
    qint64 m_instrument = 0;
    // Connections not yet known not to be the instrument, the one asked first.
    QList<qint64> m_candidates;
    int m_asks = 0; // "info" sent to m_instrument
    QString m_abortError;
    QString m_listenError;
    QString m_lastCommand;
    qint64 m_lastCollected = -1;
    DownloadRunResult m_result;
};

} // namespace

DownloadRunResult runDownload(Services& services, const DownloadRunOptions& options) {
    Session session(services, options);
    return session.run();
}

QString downloadProgressText(qint64 records, qint64 ringSize) {
    if (ringSize <= 0)
        return QStringLiteral("downloading: %1 records").arg(records);
    return QStringLiteral("downloading: %1 of at most %2 records").arg(records).arg(ringSize);
}
