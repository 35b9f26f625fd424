// InstrumentLink over real sockets on 127.0.0.1 with an ephemeral port.
#include "link/instrument_link.h"
#include "link_test_support.h"

#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Runs the link through start, traffic and stop, with a plain QTcpSocket playing the instrument.
// The outcome of start is known as soon as it returns, both as the port (0 on failure) and as a
// signal. Connections, lines and the worker's own messages come later, so the tests wait for them
// with waitFor. The result of send tells whether the link could pass the text on: it is false
// before start, after a failed start and after stop.
TEST(InstrumentLink, StartOnAnEphemeralPortReturnsTheBoundPort) {
    ensureApp();
    InstrumentLink link;
    // The spies must exist before start, which emits its signal before returning: the counts below
    // are checked without waiting.
    QSignalSpy listening(&link, &InstrumentLink::listening);
    QSignalSpy failed(&link, &InstrumentLink::listenFailed);
    const quint16 port = link.start(0);
    ASSERT_NE(port, 0);
    EXPECT_EQ(link.port(), port);
    ASSERT_EQ(listening.count(), 1);
    EXPECT_EQ(listening[0][0].value<quint16>(), port);
    EXPECT_EQ(failed.count(), 0);

    // The port is really bound: a second link cannot take it, and says why.
    InstrumentLink second;
    QSignalSpy secondFailed(&second, &InstrumentLink::listenFailed);
    QSignalSpy secondListening(&second, &InstrumentLink::listening);
    QStringList commands;
    QObject::connect(&second, &InstrumentLink::commandReceived,
                     [&](const PortMessage& m) { commands.append(m.text); });
    EXPECT_EQ(second.start(port), 0);
    EXPECT_EQ(second.port(), 0);
    EXPECT_EQ(secondListening.count(), 0);
    ASSERT_EQ(secondFailed.count(), 1);
    const QString error = secondFailed[0][0].toString();
    EXPECT_FALSE(error.isEmpty());
    // The worker's own report of it comes on the command port.
    ASSERT_TRUE(waitFor([&] { return !commands.isEmpty(); }));
    // The worker's text is the listenFailed text with "Error: " in front, so both reports name the
    // same cause.
    EXPECT_EQ(commands, QStringList{QStringLiteral("Error: ") + error});
    EXPECT_FALSE(second.send(QStringLiteral("info")));
    EXPECT_FALSE(second.select(1));
}

TEST(InstrumentLink, ConnectionsAndLinesOverARealSocket) {
    ensureApp();
    InstrumentLink link;
    QList<std::pair<qint64, QString>> connected, disconnected;
    QStringList lines;
    QObject::connect(&link, &InstrumentLink::connected, [&](qint64 id, const QString& address) {
        connected.append({id, address});
    });
    QObject::connect(&link, &InstrumentLink::disconnected, [&](qint64 id, const QString& address) {
        disconnected.append({id, address});
    });
    QObject::connect(&link, &InstrumentLink::line, [&](const QString& text) { lines.append(text); });
    EXPECT_FALSE(link.send(QStringLiteral("too early"))); // not started: no worker port yet
    const quint16 port = link.start(0);
    ASSERT_NE(port, 0);

    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // The id is known only from this signal, and select needs it further down.
    ASSERT_TRUE(waitFor([&] { return connected.size() == 1; }));
    const qint64 id = connected[0].first;
    // The address is the instrument's end of the connection, hence the socket's local port and not
    // the one the link listens on.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(socket.localPort());
    EXPECT_GT(id, 0);
    EXPECT_EQ(connected[0].second, address);

    // One write holds two lines with different terminators, CR LF and LF. Neither may show up in
    // the delivered text, and the UTF-8 bytes must come back as characters.
    socket.write("OK\r\n深度 1\n");
    ASSERT_TRUE(waitFor([&] { return lines.size() == 2; }));
    EXPECT_EQ(lines, (QStringList{"OK", QString::fromUtf8("深度 1")}));

    // The worker's ports arrived before the first connection was announced.
    EXPECT_TRUE(link.select(id));
    EXPECT_TRUE(link.send(QStringLiteral("info")));
    // The link was given "info" without a terminator; the line feed is added on the way to the
    // socket.
    ASSERT_TRUE(waitFor([&] { return received == "info\n"; }));

    socket.disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return disconnected.size() == 1; }));
    EXPECT_EQ(disconnected[0], std::make_pair(id, address));
}

TEST(InstrumentLink, StopEndsEveryConnectionAndTheSending) {
    ensureApp();
    InstrumentLink link;
    int connections = 0;
    QObject::connect(&link, &InstrumentLink::connected, [&] { ++connections; });
    const quint16 port = link.start(0);
    ASSERT_NE(port, 0);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Without this wait, stop could run before the worker has taken the connection, and there
    // would be none to end.
    ASSERT_TRUE(waitFor([&] { return connections == 1; }));
    link.stop();
    EXPECT_TRUE(link.messagePort()->isClosed());
    EXPECT_TRUE(link.commandPort()->isClosed());
    // The ports are closed when stop returns, but the socket learns of the end over the network
    // and needs the wait.
    EXPECT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(link.send(QStringLiteral("info")));
    link.stop(); // twice is harmless

    // The port is free again.
    InstrumentLink again;
    // Asking for the same number, not 0, shows that stop released the listening socket.
    EXPECT_EQ(again.start(port), port);
}

} // namespace
