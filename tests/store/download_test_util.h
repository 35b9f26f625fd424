#pragma once

#include "sim_records.h"
#include "store_test_util.h"

#include "link/instrument_link.h"
#include "link/line_splitter.h"
#include "shell/page/home_state.h"
#include "sim/sim_instrument.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// An instrument for the download tests: a simulated ring behind a real TCP connection to the
// page's worker. Replies come from the simulator unless `respond` gives one; `hold` keeps
// replies back until `release`, so a test can act while a request is outstanding.
class TestInstrument {
  public:
    explicit TestInstrument(const SimConfig& config, qint64 nowMs = 1757100000000LL)
        : sim(config, [nowMs] { return nowMs; }) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            QStringList lines;
            EXPECT_TRUE(splitter.feed(socket.readAll(), lines));
            for (const QString& line : lines) {
                received.append(line);
                QByteArray reply = respond ? respond(line) : QByteArray();
                if (reply.isNull())
                    reply = sim.handleLine(line);
                if (hold)
                    held.append(reply);
                else
                    send(reply);
            }
        });
    }

    bool connectTo(quint16 port) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket.waitForConnected(5000);
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    // Sends the replies held so far; `hold` stays as it is.
    void release() {
        for (const QByteArray& reply : std::exchange(held, {}))
            send(reply);
    }
    // Sends a status line every `ms`, as an instrument does.
    void statusEvery(int ms) {
        QObject::connect(&statusTimer, &QTimer::timeout, [this] { send(sim.statusLine()); });
        statusTimer.start(ms);
    }
    // Closes the connection once the current handling has returned, as an instrument that is
    // switched off.
    void dropSoon() {
        statusTimer.stop();
        QTimer::singleShot(0, &socket, [this] { socket.abort(); });
    }
    // The "get" requests received so far.
    QStringList gets() const { return received.filter(QRegularExpression(QStringLiteral("^get"))); }

    SimInstrument sim;
    // A non-null reply replaces the simulator's.
    std::function<QByteArray(const QString& line)> respond;
    bool hold = false;
    QList<QByteArray> held;
    QStringList received;

  private:
    QTcpSocket socket;
    LineSplitter splitter;
    QTimer statusTimer;
};

// A page with a running worker on an ephemeral port, over the fixture's services.
class DownloadPage : public StoreDir {
  protected:
    static constexpr qint64 kNow = 1757100000000LL; // 2025-09-05 19:20:00 UTC

    Clock testClock() const override { return Clock::fixed(kNow, QTimeZone::utc()); }
    void SetUp() override {
        StoreDir::SetUp();
        page = std::make_unique<MyHomePageState>(services());
        page->daemonPort = 0;
        page->startServer();
        port = page->daemonWorker->port();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(waitFor([&] { return page->mainMessage && page->mainCommand; }));
    }
    void TearDown() override {
        page.reset();
        StoreDir::TearDown();
    }

    // Connects the instrument and brings the page to where the read button is useful: model
    // known from "info", write index known from a status line.
    void attach(TestInstrument& instrument) {
        ASSERT_TRUE(instrument.connectTo(port));
        ASSERT_TRUE(waitFor([&] { return page->selectedClient != 0; }));
        page->tick();
        ASSERT_TRUE(waitFor([&] { return page->device.model != 0; }));
        sendStatus(instrument);
    }
    void sendStatus(TestInstrument& instrument) {
        const QByteArray status = instrument.sim.statusLine();
        instrument.send(status);
        const QString line = QString::fromLatin1(status.trimmed());
        ASSERT_TRUE(waitFor([&] { return !page->logLines.isEmpty() && page->logLines.first() == line; }));
        ASSERT_EQ(page->device.writeIndex, instrument.sim.writeIndex());
    }
    // Sends a comment line and waits until the page has logged it: every line the instrument
    // sent before has then been handled.
    void sync(TestInstrument& instrument) {
        const QString marker = QStringLiteral("# sync %1").arg(++m_syncs);
        instrument.send(marker.toLatin1() + '\n');
        ASSERT_TRUE(waitFor([&] { return !page->logLines.isEmpty() && page->logLines.first() == marker; }));
    }
    // Presses read and waits for the download's report.
    DownloadOutcome download() {
        // Shared with the callback: a report after the wait gave up finds no dead local.
        auto outcome = std::make_shared<std::optional<DownloadOutcome>>();
        page->readData([outcome](const DownloadOutcome& o) { *outcome = o; });
        EXPECT_TRUE(waitFor([&] { return outcome->has_value(); }, 30000));
        if (*outcome)
            return **outcome;
        DownloadOutcome none;
        none.ending = DownloadOutcome::Failed;
        none.error = QStringLiteral("no report");
        return none;
    }

    std::unique_ptr<MyHomePageState> page;
    quint16 port = 0;

  private:
    int m_syncs = 0;
};
