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

#include <algorithm>

namespace {

enum class Phase { Listening, Connecting, Identifying, Status, Downloading, Done };

// A connection whose "info" gives no model after this many asks, a second apart, lets the next
// one waiting be asked.
constexpr int kAsksPerConnection = 2;

// The exchange with one instrument at a time as the page has it, with no screen: its records,
// the instrument session over them, and the commands it is sent. The connections that come
// meanwhile wait in the order they came; the worker passes only the selected one's lines.
// Anything may connect to the port: only a connection whose "info" reply gives a model is an
// instrument, the others are passed over.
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
                                 onConnected(id, address);
                         });
        QObject::connect(
            &m_link, &InstrumentLink::disconnected, &m_loop,
            [this](qint64 id, const QString&, const QString& reason) { onDisconnected(id, reason); });
        QObject::connect(&m_link, &InstrumentLink::line, &m_loop,
                         [this](const QString& line) { onLine(line); });
        m_ticker.setInterval(1000);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_loop, [this] { askInfo(); });
        // One timer for every wait: an instrument that says nothing for a whole timeout ends its
        // read, in whatever phase.
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(options.timeoutMs);
        QObject::connect(&m_timeout, &QTimer::timeout, &m_loop, [this] { onTimeout(); });
        if (options.interrupt) {
            m_interruptPoll.setInterval(100);
            QObject::connect(&m_interruptPoll, &QTimer::timeout, &m_loop, [this] { checkInterrupt(); });
        }
    }

    DownloadRunResult run() {
        const quint16 port = m_link.start(m_options.port);
        if (port == 0) {
            m_result.error =
                QStringLiteral("cannot listen on port %1: %2").arg(m_options.port).arg(m_listenError);
            return m_result;
        }
        m_port = port;
        if (m_options.onListening)
            m_options.onListening(port);
        m_sinceConnect.start();
        if (m_options.interrupt)
            m_interruptPoll.start();
        waitForInstrument();
        if (m_phase != Phase::Done)
            m_loop.exec();
        m_link.stop();
        return m_result;
    }

  private:
    bool many() const { return m_options.scope != DownloadScope::First; }

    QString within() const {
        return QStringLiteral("within %1 s").arg(static_cast<double>(m_options.timeoutMs) / 1000.0);
    }

    void enter(Phase next) {
        m_phase = next;
        m_timeout.start(m_options.timeoutMs);
    }

    // Nothing being read: the next instrument waiting, or a wait for one to connect.
    void waitForInstrument() {
        if (m_phase == Phase::Done)
            return;
        if (m_stopping || (m_options.count > 0 && m_result.reads.size() >= m_options.count))
            return endRun();
        if (!m_waiting.isEmpty())
            return startRead(m_waiting.takeFirst());
        m_phase = Phase::Connecting;
        if (m_options.scope == DownloadScope::Watch) {
            m_timeout.stop();
            return;
        }
        // All: the timeout counts from the last connection, not from the end of the last read.
        const qint64 left = m_options.timeoutMs - (many() ? m_sinceConnect.elapsed() : 0);
        if (left <= 0)
            return onTimeout();
        m_timeout.start(static_cast<int>(left));
    }

    void startRead(const std::pair<qint64, QString>& instrument) {
        // A blank record, as the page gives an instrument selected for the first time.
        m_talk = TalkClass{};
        m_requestClock.invalidate();
        m_lastCommand.clear();
        m_lastCollected = -1;
        m_abortError.clear();
        selectConnection(instrument);
        enter(Phase::Identifying);
        askInfo();
        m_ticker.start();
    }

    // Makes `connection` the one asked for "info"; what another one said is forgotten.
    void selectConnection(const std::pair<qint64, QString>& connection) {
        m_device = DeviceClass{};
        m_session.clockLog().instrumentChanged();
        m_read = InstrumentRead{};
        m_read.address = connection.second;
        m_instrument = connection.first;
        m_asks = 0;
        m_link.select(connection.first);
    }

    // The read of the current instrument ended.
    void readEnded(bool ok, const QString& error) {
        if (m_phase == Phase::Done || m_instrument == 0)
            return;
        m_ticker.stop();
        m_timeout.stop();
        m_read.ok = ok;
        m_read.error = error;
        m_read.serial = m_device.serialNumber;
        m_read.model = m_device.model;
        m_instrument = 0;
        m_result.reads.append(m_read);
        if (m_options.onRead)
            m_options.onRead(m_read);
        if (!many()) {
            m_result.ok = ok;
            m_result.error = error;
            m_result.outcome = m_read.outcome;
            m_result.transferMs = m_read.transferMs;
            m_result.downloadMs = m_read.downloadMs;
            return endRun();
        }
        m_phase = Phase::Connecting;
        // Not from inside the download's report: the records of the next instrument replace
        // those the download is still returning from.
        QTimer::singleShot(0, &m_loop, [this] { waitForInstrument(); });
    }

    void endRun() {
        if (m_phase == Phase::Done)
            return;
        if (many()) {
            const bool allOk = std::all_of(m_result.reads.begin(), m_result.reads.end(),
                                           [](const InstrumentRead& r) { return r.ok; });
            const qsizetype failed = std::count_if(m_result.reads.begin(), m_result.reads.end(),
                                                   [](const InstrumentRead& r) { return !r.ok; });
            m_result.ok = !m_result.reads.isEmpty() && allOk;
            if (m_result.reads.isEmpty() && !m_stopping)
                m_result.error =
                    QStringLiteral("no instrument connected to port %1 %2").arg(m_port).arg(within());
            else if (m_result.reads.isEmpty())
                m_result.error = QStringLiteral("interrupted before any instrument was read");
            else if (!allOk)
                m_result.error =
                    QStringLiteral("%1 of %2 instruments not read").arg(failed).arg(m_result.reads.size());
        }
        m_result.interrupted = m_stopping;
        m_phase = Phase::Done;
        m_ticker.stop();
        m_timeout.stop();
        m_interruptPoll.stop();
        m_loop.quit();
    }

    void checkInterrupt() {
        if (!m_options.interrupt || !m_options.interrupt->load() || m_stopping)
            return;
        m_stopping = true;
        m_waiting.clear();
        // The read in progress goes on to its end; with none, the run ends now.
        if (m_phase == Phase::Connecting)
            endRun();
    }

    // Ends a running download as pressing read again would: nothing is written.
    void abort(const QString& error) {
        m_abortError = error;
        if (RecordDownload::isRunning(m_talk.command))
            m_download.readData(); // reports Cancelled to the download's callback, which ends the read
        readEnded(false, error);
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
        // One that has given no model after a few asks waits behind the others, within the
        // same timeout.
        if (m_phase == Phase::Identifying && m_asks >= kAsksPerConnection && !m_waiting.isEmpty()) {
            m_waiting.append({m_instrument, m_read.address});
            selectConnection(m_waiting.takeFirst());
        }
        ++m_asks;
        send(QStringLiteral("info"));
    }

    void onConnected(qint64 id, const QString& address) {
        if (m_phase == Phase::Done)
            return;
        if (!many()) {
            // Until one has answered with a model, every connection may be the instrument.
            if (m_phase == Phase::Connecting)
                startRead({id, address});
            else if (m_phase == Phase::Identifying)
                m_waiting.append({id, address});
            return;
        }
        if (m_stopping)
            return;
        m_sinceConnect.restart();
        m_waiting.append({id, address});
        if (m_phase == Phase::Connecting)
            waitForInstrument();
    }

    void onDisconnected(qint64 id, const QString& reason) {
        m_waiting.removeIf([id](const std::pair<qint64, QString>& w) { return w.first == id; });
        if (id != m_instrument)
            return;
        // The worker's read error, when there was one, is the real cause.
        const QString cause = reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
        if (m_phase == Phase::Downloading) {
            abort(QStringLiteral("the instrument disconnected during the download%1; nothing written")
                      .arg(cause));
        } else if (m_phase == Phase::Status) {
            readEnded(false, QStringLiteral("the instrument disconnected%1").arg(cause));
        } else if (m_phase == Phase::Identifying) {
            // Not known to be an instrument: no read of it ended.
            m_instrument = 0;
            m_ticker.stop();
            if (many()) {
                // The next waiting gets a read of its own, or the wait for one goes on as after
                // a read (--watch: without end).
                m_phase = Phase::Connecting;
                waitForInstrument();
                return;
            }
            // The next connection waiting is asked, or the next to come, within the same timeout.
            if (!m_waiting.isEmpty()) {
                selectConnection(m_waiting.takeFirst());
                askInfo();
                m_ticker.start();
                return;
            }
            m_phase = Phase::Connecting;
        }
    }

    void onLine(const QString& line) {
        if (m_phase == Phase::Done || m_instrument == 0)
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
                m_timeout.start(m_options.timeoutMs);
            }
            reportProgress(false);
            return;
        default:
            return;
        }
    }

    void onDownloaded(const DownloadOutcome& outcome) {
        m_read.outcome = outcome;
        m_read.downloadMs = m_downloadClock.elapsed();
        m_read.transferMs = m_requestClock.isValid() ? m_requestClock.elapsed() : 0;
        reportProgress(true);
        switch (outcome.ending) {
        case DownloadOutcome::Written:
            return readEnded(true, QString());
        case DownloadOutcome::Failed:
            return readEnded(false, outcome.error);
        case DownloadOutcome::Cancelled:
            return readEnded(false, m_abortError.isEmpty() ? QStringLiteral("the download was cancelled")
                                                           : m_abortError);
        }
    }

    void onTimeout() {
        switch (m_phase) {
        case Phase::Connecting:
            // All: the reads so far are the run's (none: endRun says so).
            if (!many())
                m_result.error =
                    QStringLiteral("no instrument connected to port %1 %2").arg(m_port).arg(within());
            return endRun();
        case Phase::Identifying:
            if (!many())
                return readEnded(
                    false, QStringLiteral("no connection answered \"info\" with a model %1").arg(within()));
            return readEnded(false,
                             QStringLiteral("the instrument did not answer \"info\" %1").arg(within()));
        case Phase::Status:
            return readEnded(false, QStringLiteral("no status line from the instrument %1").arg(within()));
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
    QTimer m_interruptPoll;
    QElapsedTimer m_downloadClock;
    QElapsedTimer m_requestClock; // from the first request on
    QElapsedTimer m_progressClock;
    QElapsedTimer m_sinceConnect; // since the last connection (or the start)
    Phase m_phase = Phase::Listening;
    quint16 m_port = 0;
    qint64 m_instrument = 0; // the connection being read; 0 between reads
    QList<std::pair<qint64, QString>> m_waiting;
    int m_asks = 0; // "info" sent to m_instrument
    bool m_stopping = false;
    InstrumentRead m_read;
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
