#include "link/daemon_worker.h"
#include "link/instrument_link.h"
#include "link_page_access.h"
#include "link_test_support.h"
#include "sim/sim_client.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using linktest::PortLog;

DeviceClass deviceWith(qint64 serial, qint64 model) {
    DeviceClass d;
    d.firmwareVersion = QStringLiteral("fw%1").arg(serial);
    d.serialNumber = serial;
    d.model = model;
    d.deviceTime = serial * 1000;
    d.readout = QStringLiteral("r%1").arg(serial);
    return d;
}

// The page with stand-ins for the worker's two inboxes.
class Registry : public testing::Test {
  protected:
    void SetUp() override {
        ensureApp();
        s.mainCommand = worker.port.sendPort();
        s.mainMessage = lines.port.sendPort();
    }
    // "select:" commands the worker has received so far.
    QStringList selects() {
        QCoreApplication::processEvents();
        return worker.texts();
    }
    void connected(qint64 id) {
        LinkTestAccess::event(s, QStringLiteral("connected:127.0.0.1:%1:%2").arg(5000 + id).arg(id));
    }
    void disconnected(qint64 id) {
        LinkTestAccess::event(s, QStringLiteral("disconnected:127.0.0.1:%1:%2").arg(5000 + id).arg(id));
    }

    TempServices env{fixedUtcClock()};
    PortLog worker;
    PortLog lines;
    MyHomePageState s{env.services};
};

TEST_F(Registry, FirstConnectionIsSelectedLaterOnesAreNot) {
    connected(1);
    EXPECT_EQ(s.clientIds, (QList<qint64>{1}));
    EXPECT_EQ(s.clientAddresses, (QStringList{"127.0.0.1:5001"}));
    EXPECT_EQ(s.selectedClient, 1);
    connected(2);
    EXPECT_EQ(s.clientIds, (QList<qint64>{1, 2}));
    EXPECT_EQ(s.clientAddresses, (QStringList{"127.0.0.1:5001", "127.0.0.1:5002"}));
    EXPECT_EQ(s.selectedClient, 1);
    EXPECT_EQ(selects(), (QStringList{"select:1"}));
    EXPECT_EQ(s.logLines, (QStringList{"connected:127.0.0.1:5002:2", "connected:127.0.0.1:5001:1"}));
}

TEST_F(Registry, SwitchingBackRestoresTheRecord) {
    connected(1);
    connected(2);
    const DeviceClass a = deviceWith(501, 5);
    s.device = a;
    s.selectInstrument(1);
    EXPECT_EQ(s.selectedClient, 2);
    EXPECT_EQ(s.device, DeviceClass{});
    s.device = deviceWith(702, 7);
    s.selectInstrument(1); // already selected: nothing happens
    s.selectInstrument(7); // no such button
    s.selectInstrument(0);
    EXPECT_EQ(s.selectedClient, 1);
    EXPECT_EQ(s.device, a);
    EXPECT_EQ(s.deviceCache.value(2), deviceWith(702, 7));
    EXPECT_EQ(selects(), (QStringList{"select:1", "select:2", "select:1"}));
}

// The buttons are positions 0 .. size - 1: the position equal to the number of instruments is
// no button, even where the list's storage still holds a departed id there.
TEST_F(Registry, SelectingOnePastTheLastButtonChangesNothing) {
    connected(1);
    connected(2);
    connected(3);
    disconnected(3); // its id stays in the storage after the last element
    const DeviceClass a = deviceWith(501, 5);
    s.device = a;
    const auto cache = s.deviceCache;
    s.flushRedraw();
    QSignalSpy redraws(&s, &MyHomePageState::changed);
    s.selectInstrument(static_cast<int>(s.clientIds.size()));
    s.selectInstrument(-1);
    EXPECT_EQ(s.selectedClient, 1);
    EXPECT_EQ(s.device, a);
    EXPECT_EQ(s.deviceCache, cache);
    EXPECT_EQ(selects(), (QStringList{"select:1"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws.count(), 0);
}

TEST_F(Registry, LeavingMovesTheSelectionToTheEarliestRemaining) {
    connected(1);
    connected(2);
    connected(3);
    s.device = deviceWith(501, 5);
    s.selectInstrument(1);
    s.device = deviceWith(702, 7);
    s.selectInstrument(0);

    // The selected one leaves: the earliest remaining comes back with its cached record.
    disconnected(1);
    EXPECT_EQ(s.clientIds, (QList<qint64>{2, 3}));
    EXPECT_EQ(s.clientAddresses, (QStringList{"127.0.0.1:5002", "127.0.0.1:5003"}));
    EXPECT_EQ(s.selectedClient, 2);
    EXPECT_EQ(s.device, deviceWith(702, 7));

    // An unselected one leaves: nothing else changes.
    disconnected(3);
    EXPECT_EQ(s.clientIds, (QList<qint64>{2}));
    EXPECT_EQ(s.selectedClient, 2);

    // The last one leaves: no selection and a blank record.
    disconnected(2);
    EXPECT_TRUE(s.clientIds.isEmpty());
    EXPECT_TRUE(s.clientAddresses.isEmpty());
    EXPECT_EQ(s.selectedClient, 0);
    EXPECT_EQ(s.device, DeviceClass{});

    // Nothing is kept of the connections that ended: their ids never come back.
    EXPECT_TRUE(s.deviceCache.isEmpty());

    // A reconnecting instrument has a new id and starts blank.
    connected(4);
    EXPECT_EQ(s.selectedClient, 4);
    EXPECT_EQ(s.device, DeviceClass{});
    EXPECT_EQ(selects(),
              (QStringList{"select:1", "select:2", "select:1", "select:2", "select:0", "select:4"}));
}

TEST_F(Registry, NeverSelectedInstrumentStartsBlank) {
    connected(1);
    connected(2);
    s.device = deviceWith(501, 5);
    disconnected(1);
    EXPECT_EQ(s.selectedClient, 2);
    EXPECT_EQ(s.device, DeviceClass{});
    EXPECT_FALSE(s.deviceCache.contains(1));
}

// The cache holds the records of open connections only, however many came and went.
TEST_F(Registry, ConnectionsThatComeAndGoLeaveNoRecords) {
    connected(1);
    s.device = deviceWith(501, 5);
    for (qint64 id = 2; id < 200; ++id) {
        connected(id);
        s.selectInstrument(1);
        s.device = deviceWith(id, 5);
        disconnected(id);
        EXPECT_EQ(s.selectedClient, 1);
        EXPECT_EQ(s.device, deviceWith(501, 5)) << id;
    }
    EXPECT_EQ(s.deviceCache.keys(), (QList<qint64>{1}));
}

TEST_F(Registry, MalformedEventsChangeNothing) {
    connected(1);
    const auto ids = s.clientIds;
    const auto addresses = s.clientAddresses;
    struct Case {
        QString text;
        bool logged;
    };
    for (const Case& c :
         {Case{"connected:nocolon", true}, Case{"connected:1.2.3.4:5:x1", false},
          Case{"disconnected:1.2.3.4:5:", false}, Case{"disconnected:1.2.3.4:5:99", true},
          Case{"ERROR:Invalid UTF-8 data", true}, Case{"Error: The bound address is already in use", true}}) {
        const qsizetype before = s.logLines.size();
        LinkTestAccess::event(s, c.text);
        EXPECT_EQ(s.clientIds, ids) << c.text.toStdString();
        EXPECT_EQ(s.clientAddresses, addresses) << c.text.toStdString();
        EXPECT_EQ(s.selectedClient, 1);
        EXPECT_EQ(s.logLines.size() - before, c.logged ? 1 : 0) << c.text.toStdString();
        if (c.logged) {
            EXPECT_EQ(s.logLines.first(), c.text);
        }
    }
    EXPECT_EQ(selects(), (QStringList{"select:1"}));
}

TEST_F(Registry, PortHandOversAreStoredNotLogged) {
    MyHomePageState fresh(env.services);
    PortLog w1, w2;
    LinkTestAccess::message(fresh, PortMessage::ofPort(w1.port.sendPort()));
    LinkTestAccess::command(fresh, PortMessage::ofPort(w2.port.sendPort()));
    ASSERT_TRUE(fresh.mainMessage && fresh.mainCommand);
    EXPECT_TRUE(fresh.logLines.isEmpty());
    fresh.sendMessage(QStringLiteral("info"));
    LinkTestAccess::event(fresh, QStringLiteral("connected:10.0.0.2:4000:9"));
    QCoreApplication::processEvents();
    EXPECT_EQ(w1.texts(), (QStringList{"info"}));
    EXPECT_EQ(w2.texts(), (QStringList{"select:9"}));
}

TEST_F(Registry, SendMessageStartsANewExchange) {
    s.talk.response = QStringLiteral("partial\n");
    s.talk.ok = true;
    s.talk.lineCount = 3;
    s.talk.nextIndex = 7;
    s.talk.lastSavedTime = 9;
    s.talk.downloaded = QByteArray("1 AA==\n");
    s.sendMessage(QStringLiteral("get 6 -10"));
    TalkClass expected;
    expected.command = QStringLiteral("get 6 -10");
    expected.nextIndex = 7;
    expected.lastSavedTime = 9;
    expected.downloaded = QByteArray("1 AA==\n");
    EXPECT_EQ(s.talk, expected);
    EXPECT_EQ(s.logLines.first(), QStringLiteral("get 6 -10"));

    // The command box: an empty text goes out and is logged as an empty line; the box keeps it.
    s.setCommandInput(QString());
    s.sendEditText();
    s.setCommandInput(QStringLiteral("stop"));
    s.sendEditText();
    EXPECT_EQ(s.commandInput, QStringLiteral("stop"));
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.texts(), (QStringList{"get 6 -10", "", "stop"}));
    // The empty line abandoned the download that "get 6 -10" ran; the log says so.
    EXPECT_EQ(s.logLines.mid(0, 4),
              (QStringList{"stop", "", QStringLiteral("读取已中断，1 条记录未保存"), "get 6 -10"}));
}

TEST_F(Registry, SendMessageWithoutTheWorkersPortOnlyUpdatesTalk) {
    MyHomePageState fresh(env.services);
    fresh.talk.lineCount = 2;
    fresh.sendMessage(QStringLiteral("info"));
    EXPECT_EQ(fresh.talk.command, QStringLiteral("info"));
    EXPECT_EQ(fresh.talk.lineCount, 0);
    EXPECT_TRUE(fresh.logLines.isEmpty());
}

// The whole link: the real worker on an ephemeral port and two simulated instruments.
TEST(RegistryEndToEnd, TwoSimulatedInstruments) {
    TempServices env(fixedUtcClock());
    MyHomePageState s(env.services);
    s.daemonPort = 0;
    s.startServer();
    ASSERT_TRUE(s._daemonMessage && s._daemonCommand);
    ASSERT_TRUE(waitFor([&] { return s.mainMessage && s.mainCommand && s.logLines.size() == 3; }));
    EXPECT_EQ(s.logLines[1], QLatin1String(kBuildText));
    EXPECT_EQ(s.logLines[2], QLatin1String(kVersionText));
    const quint16 port = s.daemonWorker->port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(s.logLines[0], QStringLiteral("Server started on port %1").arg(port));

    SimClient::Options options;
    options.port = port;
    options.statusIntervalMs = 50;
    options.liveIntervalMs = 50;
    options.quiet = true;
    SimConfig depth;
    depth.model = 5;
    depth.serial = 501;
    SimConfig attitude;
    attitude.model = 7;
    attitude.serial = 702;
    attitude.live = true; // streams all the time; none of it may reach the page unselected
    SimInstrument a(depth), b(attitude);
    SimClient simA(a, options), simB(b, options);
    simA.start();
    ASSERT_TRUE(waitFor([&] { return s.clientIds.size() == 1; }));
    simB.start();
    ASSERT_TRUE(waitFor([&] { return s.clientIds.size() == 2; }));
    const qint64 idA = s.clientIds[0], idB = s.clientIds[1];
    EXPECT_EQ(s.selectedClient, idA);

    s.tick(); // model 0: asks for info
    EXPECT_EQ(s.talk.command, QStringLiteral("info"));
    ASSERT_TRUE(waitFor([&] { return s.device.model == 5; }));
    EXPECT_EQ(s.device.serialNumber, 501);
    EXPECT_EQ(s.device.capacity, depth.capacity);
    ASSERT_TRUE(waitFor([&] { return s.device.deviceTime != 0; }));
    const qint64 firstStatus = s.device.deviceTime;
    ASSERT_TRUE(waitFor([&] { return s.device.deviceTime > firstStatus; }));
    EXPECT_EQ(s.device.writeIndex, a.writeIndex());
    EXPECT_EQ(s.device.readout, QString()); // B's live lines were filtered out

    s.selectInstrument(1);
    EXPECT_EQ(s.device, DeviceClass{});
    s.tick();
    ASSERT_TRUE(
        waitFor([&] { return s.device.model == 7 && s.device.readout.startsWith(QStringLiteral("俯仰")); }));
    EXPECT_EQ(s.device.serialNumber, 702);

    s.selectInstrument(0);
    EXPECT_EQ(s.device.serialNumber, 501);
    EXPECT_EQ(s.device.model, 5);

    // The selected instrument goes away: B is selected again with what was learnt of it.
    simA.socket().disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return s.selectedClient == idB; }));
    EXPECT_EQ(s.clientIds, (QList<qint64>{idB}));
    EXPECT_EQ(s.device.serialNumber, 702);
    EXPECT_FALSE(s.deviceCache.contains(idA));

    bool bEnded = false;
    simB.onFinished = [&](const QString&, bool) { bEnded = true; };
    s.dispose(); // stops the worker at once, closing B's connection
    EXPECT_FALSE(s.daemonWorker);
    EXPECT_TRUE(waitFor([&] { return bEnded; }));
}

} // namespace
