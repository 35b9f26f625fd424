// The message ports between the page's thread and the worker's.
#include "link_test_support.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

QStringList textsOf(const QList<PortMessage>& messages) {
    QStringList out;
    for (const PortMessage& m : messages)
        out.append(m.isPort() ? QStringLiteral("<port>") : m.text);
    return out;
}

// The worker's first messages may arrive before anyone listens: they are held, not lost, and
// come first and in order once listen is called.
TEST(ReceivePort, HoldsWhatArrivesBeforeListenAndDeliversItInOrder) {
    ensureApp();
    ReceivePort port;
    ReceivePort other;
    const SendPort to = port.sendPort();
    EXPECT_TRUE(to.send(PortMessage::ofText(QStringLiteral("one"))));
    EXPECT_TRUE(to.send(PortMessage::ofPort(other.sendPort())));
    EXPECT_TRUE(to.send(PortMessage::ofText(QStringLiteral("three"))));
    QCoreApplication::processEvents(); // delivered to the port, which has no handler yet

    QList<PortMessage> received;
    port.listen([&](const PortMessage& m) { received.append(m); });
    ASSERT_EQ(textsOf(received), (QStringList{"one", "<port>", "three"}));
    ASSERT_TRUE(received[1].port.has_value());
    EXPECT_TRUE(received[1].port->isValid());

    to.send(PortMessage::ofText(QStringLiteral("four")));
    EXPECT_EQ(received.size(), 3); // queued: delivered through the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(textsOf(received), (QStringList{"one", "<port>", "three", "four"}));
}

TEST(ReceivePort, MessagesFromAnotherThreadArriveOnTheOwnersThreadInOrder) {
    ensureApp();
    ReceivePort port;
    QStringList received;
    Qt::HANDLE handledOn = nullptr;
    port.listen([&](const PortMessage& m) {
        received.append(m.text);
        handledOn = QThread::currentThreadId();
    });
    const SendPort to = port.sendPort();
    std::unique_ptr<QThread> sender(QThread::create([to] {
        for (int i = 0; i < 100; ++i)
            to.send(PortMessage::ofText(QString::number(i)));
    }));
    sender->start();
    ASSERT_TRUE(sender->wait(10000));
    ASSERT_TRUE(waitFor([&] { return received.size() == 100; }));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(received[i], QString::number(i));
    EXPECT_EQ(handledOn, QThread::currentThreadId());
}

TEST(ReceivePort, ClosedOrGonePortsTakeNothing) {
    ensureApp();
    auto port = std::make_unique<ReceivePort>();
    const SendPort to = port->sendPort();
    to.send(PortMessage::ofText(QStringLiteral("held")));
    QCoreApplication::processEvents();
    port->close();
    EXPECT_TRUE(port->isClosed());
    QStringList received;
    port->listen([&](const PortMessage& m) { received.append(m.text); });
    to.send(PortMessage::ofText(QStringLiteral("late")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty()); // the held message went with the close

    port.reset();
    EXPECT_FALSE(to.isValid());
    EXPECT_FALSE(to.send(PortMessage::ofText(QStringLiteral("nobody"))));
    EXPECT_FALSE(SendPort().send(PortMessage::ofText(QStringLiteral("unset"))));
}

} // namespace
