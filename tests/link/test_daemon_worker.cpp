#include "link/daemon_worker.h"
#include "link/line_splitter.h"
#include "link_test_support.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// A page stand-in: the worker's two ports, everything received in the order handled, and
// plain sockets as instruments.
class Worker : public testing::Test {
  protected:
    struct Peer {
        std::unique_ptr<QTcpSocket> socket;
        qint64 id = 0;
        QString endpoint; // "address:port" as the worker reports it
        QByteArray received;
    };

    void SetUp() override {
        ensureApp();
        messagePort.listen([this](const PortMessage& m) {
            if (m.isPort())
                toWorkerLines = *m.port;
            else
                lines.append(m.lines);
            order.append(m.isPort() ? QStringLiteral("message:port") : QStringLiteral("message:") + m.text);
        });
        commandPort.listen([this](const PortMessage& m) {
            if (m.isPort())
                toWorkerCommands = *m.port;
            else
                events.append(m.text);
            order.append(m.isPort() ? QStringLiteral("command:port") : QStringLiteral("command:") + m.text);
        });
    }

    void TearDown() override {
        if (worker)
            worker->stop();
    }

    // Starts the worker on `port` (0: ephemeral) and waits for its ports.
    void start(quint16 port = 0) {
        worker = runTcpDaemon({messagePort.sendPort(), commandPort.sendPort()}, port);
        ASSERT_TRUE(worker);
        if (port != 0)
            return;
        ASSERT_TRUE(waitFor([&] { return toWorkerLines && toWorkerCommands; }));
        const QString prefix = QStringLiteral("Server started on port ");
        ASSERT_EQ(events.size(), 3);
        ASSERT_TRUE(events[2].startsWith(prefix));
        serverPort = static_cast<quint16>(events[2].mid(prefix.size()).toUInt());
        ASSERT_NE(serverPort, 0);
    }

    // Connects one instrument and waits for its "connected:" event.
    Peer& connect() {
        auto peer = std::make_unique<Peer>();
        peer->socket = std::make_unique<QTcpSocket>();
        Peer* p = peer.get();
        QObject::connect(p->socket.get(), &QTcpSocket::readyRead,
                         [p] { p->received += p->socket->readAll(); });
        const qsizetype before = connectedEvents().size();
        p->socket->connectToHost(QStringLiteral("127.0.0.1"), serverPort);
        EXPECT_TRUE(waitFor([&] { return connectedEvents().size() > before; }));
        // Several may connect at once; match this one by its local port.
        const QString mine = QStringLiteral("127.0.0.1:%1:").arg(p->socket->localPort());
        for (const QString& e : connectedEvents()) {
            if (e.startsWith(QStringLiteral("connected:") + mine)) {
                p->endpoint = mine.chopped(1);
                p->id = e.mid(10 + mine.size()).toLongLong();
            }
        }
        EXPECT_GT(p->id, 0);
        peers.push_back(std::move(peer));
        return *p;
    }

    QStringList connectedEvents() const {
        return events.filter(QRegularExpression(QStringLiteral("^connected:")));
    }
    bool hasEvent(const QString& e) const { return events.contains(e); }
    QString disconnectedOf(const Peer& p) const {
        return QStringLiteral("disconnected:%1:%2").arg(p.endpoint).arg(p.id);
    }

    void write(Peer& p, const QByteArray& bytes) {
        p.socket->write(bytes);
        p.socket->flush();
    }
    void select(qint64 id) {
        toWorkerCommands->send(PortMessage::ofText(QStringLiteral("select:%1").arg(id)));
    }
    void sendLine(const QString& text) { toWorkerLines->send(PortMessage::ofText(text)); }

    ReceivePort messagePort, commandPort;
    std::optional<SendPort> toWorkerLines, toWorkerCommands;
    QStringList lines, events, order;
    std::unique_ptr<DaemonHandle> worker;
    quint16 serverPort = 0;
    std::vector<std::unique_ptr<Peer>> peers;
};

TEST_F(Worker, StartsWithVersionBuildPortAndBothHandOvers) {
    start();
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("command:") + kVersionText, QStringLiteral("command:") + kBuildText,
                           QStringLiteral("command:Server started on port %1").arg(serverPort),
                           "message:port", "command:port"}));
    // Listening on the IPv4 any-address: reachable through loopback.
    Peer& p = connect();
    EXPECT_EQ(p.endpoint, QStringLiteral("127.0.0.1:%1").arg(p.socket->localPort()));
    worker->stop();
    worker->stop(); // twice is harmless
    EXPECT_TRUE(waitFor([&] { return p.socket->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(Worker, PortAlreadyTakenGivesExactlyOneError) {
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::AnyIPv4, 0));
    start(blocker.serverPort());
    EXPECT_EQ(worker->port(), 0);
    EXPECT_FALSE(worker->listenError().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !order.isEmpty(); }));
    // Once the worker has ended, everything it sent is queued here: deliver it all.
    worker->stop();
    QCoreApplication::processEvents();
    ASSERT_EQ(order.size(), 1) << order.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(order[0], QStringLiteral("command:Error: ") + worker->listenError());
    EXPECT_GT(order[0].size(), QStringLiteral("command:Error: ").size());
}

TEST_F(Worker, SplitsLinesAcrossReadsWithoutPhantomLines) {
    start();
    Peer& p = connect();
    write(p, "OK\r\nbody one\n\nthree\rfour\r");
    ASSERT_TRUE(waitFor([&] { return lines.size() == 5; }));
    // The CR above ended its read; this LF belongs to it and must not make an empty line.
    write(p, "\nfive\r");
    ASSERT_TRUE(waitFor([&] { return lines.size() == 6; }));
    // A character cut between two reads: the worker has read the first part once "six" is in.
    write(p, "\nsix\n\xE6\xB7");
    ASSERT_TRUE(waitFor([&] { return lines.size() == 7; }));
    write(p, "\xB1 tail"); // and a last line without terminator
    p.socket->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return hasEvent(disconnectedOf(p)); }));
    EXPECT_EQ(lines, (QStringList{"OK", "body one", "", "three", "four", "five", "six",
                                  QString::fromUtf8("深 tail")}));
    EXPECT_FALSE(events.join(QString()).contains(QLatin1String("ERROR:")));
}

TEST_F(Worker, MalformedUtf8EndsOnlyThatConnection) {
    start();
    Peer& bad = connect();
    Peer& good = connect();
    write(bad, "fine\n\xC3\x28 broken\nnever\n");
    ASSERT_TRUE(waitFor([&] { return hasEvent(disconnectedOf(bad)); }));
    const qsizetype at = events.indexOf(disconnectedOf(bad));
    ASSERT_GE(at, 1);
    EXPECT_TRUE(events[at - 1].startsWith(QStringLiteral("ERROR:"))) << events[at - 1].toStdString();
    EXPECT_EQ(lines, (QStringList{"fine"}));
    EXPECT_TRUE(waitFor([&] { return bad.socket->state() == QAbstractSocket::UnconnectedState; }));

    write(good, "still here\n");
    ASSERT_TRUE(waitFor([&] { return lines.size() == 2; }));
    EXPECT_EQ(lines.last(), QStringLiteral("still here"));

    // A stream that ends inside a multi-byte character is malformed as well.
    Peer& cut = connect();
    write(cut, "\xE6\xB7");
    cut.socket->disconnectFromHost(); // sends what is written first
    ASSERT_TRUE(waitFor([&] { return hasEvent(disconnectedOf(cut)); }));
    const qsizetype cutAt = events.indexOf(disconnectedOf(cut));
    EXPECT_TRUE(events[cutAt - 1].startsWith(QStringLiteral("ERROR:")));
}

TEST_F(Worker, SelectionFiltersLinesAndWrites) {
    start();
    Peer& a = connect();
    Peer& b = connect();
    Peer& c = connect();

    // Before any "select:" every connection counts.
    write(a, "a1\n");
    write(b, "b1\n");
    ASSERT_TRUE(waitFor([&] { return lines.size() == 2; }));
    sendLine(QStringLiteral("to all"));
    ASSERT_TRUE(waitFor(
        [&] { return a.received == "to all\n" && b.received == "to all\n" && c.received == "to all\n"; }));

    select(a.id);
    sendLine(QStringLiteral("to a"));
    ASSERT_TRUE(waitFor([&] { return a.received.endsWith("to a\n"); }));
    write(b, "b2\n");
    write(a, "a2\n");
    ASSERT_TRUE(waitFor([&] { return lines.contains(QStringLiteral("a2")); }));

    // An id that is not open: nothing in either direction. The selection and the line reach
    // the worker in the order sent; a peer's "disconnected:" is a barrier: every line it sent
    // before it is through.
    select(999);
    sendLine(QStringLiteral("to nobody"));
    write(a, "a3\n");
    write(b, "b3\n");
    a.socket->disconnectFromHost();
    b.socket->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return hasEvent(disconnectedOf(a)) && hasEvent(disconnectedOf(b)); }));
    EXPECT_EQ(lines, (QStringList{"a1", "b1", "a2"}));

    select(c.id);
    sendLine(QStringLiteral("to c"));
    sendLine(QString()); // an empty line is a bare line feed
    ASSERT_TRUE(waitFor([&] { return c.received.endsWith("to c\n\n"); }));
    EXPECT_EQ(c.received, "to all\nto c\n\n");
    EXPECT_EQ(b.received, "to all\n");
    EXPECT_EQ(a.received, "to all\nto a\n");

    write(c, "c4 unterminated");
    c.socket->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return hasEvent(disconnectedOf(c)); }));
    EXPECT_EQ(lines, (QStringList{"a1", "b1", "a2", "c4 unterminated"}));
}

TEST_F(Worker, IdsAreNeverGivenTwice) {
    start();
    std::set<qint64> seen;
    qint64 last = 0;
    for (int round = 0; round < 5; ++round) {
        Peer& p = connect();
        EXPECT_GT(p.id, last);
        last = p.id;
        EXPECT_TRUE(seen.insert(p.id).second);
        p.socket->disconnectFromHost();
        ASSERT_TRUE(waitFor([&] { return hasEvent(disconnectedOf(p)); }));
    }
    Peer& again = connect();
    EXPECT_TRUE(seen.insert(again.id).second);
}

// An endless line must not exhaust memory: past 1 MiB it is a read error of that connection.
TEST_F(Worker, CapsALineAtOneMebibyte) {
    start();
    Peer& p = connect();
    const QByteArray full(LineSplitter::kMaxLineBytes, 'x');
    write(p, full + "\n");
    ASSERT_TRUE(waitFor([&] { return lines.size() == 1; }, 10000));
    EXPECT_EQ(lines[0].size(), LineSplitter::kMaxLineBytes);

    const QByteArray chunk(256 * 1024, 'y');
    for (int i = 0; i < 16 && p.socket->state() == QAbstractSocket::ConnectedState; ++i) {
        p.socket->write(chunk);
        p.socket->waitForBytesWritten(1000);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitFor([&] { return hasEvent(disconnectedOf(p)); }, 10000));
    const qsizetype at = events.indexOf(disconnectedOf(p));
    EXPECT_TRUE(events[at - 1].startsWith(QStringLiteral("ERROR:"))) << events[at - 1].toStdString();
    EXPECT_EQ(lines.size(), 1);
}

// Connections that are not selected are still read: their faults and ends are reported, and
// what one said before it was selected never reaches the page.
TEST_F(Worker, UnselectedConnectionsAreStillRead) {
    start();
    Peer& chosen = connect();
    Peer& bad = connect();
    Peer& later = connect();
    select(chosen.id);
    sendLine(QStringLiteral("ping"));
    ASSERT_TRUE(waitFor([&] { return chosen.received == "ping\n"; }));

    write(bad, "\xC3\x28\n");
    ASSERT_TRUE(waitFor([&] { return hasEvent(disconnectedOf(bad)); }));
    const qsizetype at = events.indexOf(disconnectedOf(bad));
    EXPECT_TRUE(events[at - 1].startsWith(QStringLiteral("ERROR:"))) << events[at - 1].toStdString();

    write(later, "stale\n");
    select(later.id);
    // Once this reaches it, the selection is in force.
    sendLine(QStringLiteral("yours"));
    ASSERT_TRUE(waitFor([&] { return later.received == "yours\n"; }));
    write(later, "fresh\n");
    ASSERT_TRUE(waitFor([&] { return lines.contains(QStringLiteral("fresh")); }));
    later.socket->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return hasEvent(disconnectedOf(later)); }));
    EXPECT_EQ(lines, (QStringList{"fresh"}));
    EXPECT_FALSE(hasEvent(disconnectedOf(chosen)));
}

// Hundreds of peers, many vanishing mid-line, never disturb the selected one.
TEST_F(Worker, ManyConnectionsLeaveTheSelectedOneAlone) {
    start();
    Peer& chosen = connect();
    constexpr int kOthers = 300;
    std::vector<std::unique_ptr<QTcpSocket>> others;
    for (int i = 0; i < kOthers; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), serverPort);
        others.push_back(std::move(s));
    }
    ASSERT_TRUE(waitFor([&] { return connectedEvents().size() == kOthers + 1; }, 20000));
    // Once "ping" reaches only the chosen one, the selection is in force in the worker.
    select(chosen.id);
    sendLine(QStringLiteral("ping"));
    ASSERT_TRUE(waitFor([&] { return chosen.received == "ping\n"; }));
    for (int i = 0; i < kOthers; ++i) {
        others[i]->write(QStringLiteral("other %1\nhalf a li").arg(i).toUtf8());
        others[i]->flush();
    }
    write(chosen, "first\n");
    for (int i = 0; i < kOthers; ++i) {
        if (i % 2)
            others[i]->abort(); // vanishes mid-line
        else
            others[i]->disconnectFromHost();
    }
    write(chosen, "second\n");
    auto disconnects = [&] {
        return events.filter(QRegularExpression(QStringLiteral("^disconnected:"))).size();
    };
    ASSERT_TRUE(waitFor([&] { return disconnects() == kOthers; }, 20000));
    ASSERT_TRUE(waitFor([&] { return lines.size() == 2; }));
    EXPECT_EQ(lines, (QStringList{"first", "second"}));
    EXPECT_FALSE(hasEvent(disconnectedOf(chosen)));
    sendLine(QStringLiteral("still yours"));
    EXPECT_TRUE(waitFor([&] { return chosen.received == "ping\nstill yours\n"; }));
}

} // namespace
