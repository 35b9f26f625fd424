// Reading every instrument in turn ("读取全部", and reading on connect): the page's real worker
// on an ephemeral port, several instruments with simulated rings on real sockets, the data
// files on disk.
#include "download_test_util.h"

#include <memory>
#include <vector>

namespace {

// Runs the page's multi-instrument reading against simulated instruments. A test adds instruments,
// which fixes their order, then connects them in that order, so that position n in `instruments`
// is also position n in the page's `clientIds`. It starts a turn by `readAll` or by the
// read-on-connect switch, lets the event loop run until the turn ends, and compares data files,
// notice and selection. To stop an instrument at a known point, a test sets its `respond` hook: a
// null QByteArray leaves the reply to the simulator, an empty but non-null one withholds it.
class ReadAll : public DownloadPage {
  protected:
    // A model-5 ring that has never wrapped: a read without a data file takes every record.
    static SimConfig ring(qint64 serial, qint64 records) {
        SimConfig config;
        config.model = 5;
        config.serial = serial;
        config.capacity = 200;
        config.records = records;
        config.startTime = 1757000000000LL;
        config.payloadBytes = 12;
        return config;
    }
    // The instruments are held by pointer, so the returned reference stays valid when later calls
    // make the vector grow.
    TestInstrument& add(qint64 serial, qint64 records) {
        instruments.push_back(std::make_unique<TestInstrument>(ring(serial, records), kNow));
        return *instruments.back();
    }
    // Connects the instrument; it sends a status line every 50 ms from then on.
    void connect(TestInstrument& instrument) {
        // Waiting for exactly one more client before returning keeps `clientIds` in connection
        // order, which the tests index by. A failed ASSERT here leaves only this helper, not the
        // calling test.
        const qsizetype before = page->clientIds.size();
        ASSERT_TRUE(instrument.connectTo(port));
        instrument.statusEvery(50);
        ASSERT_TRUE(waitFor([&] { return page->clientIds.size() == before + 1; }));
    }
    static QString name(qint64 serial) { return QStringLiteral("%1-5.txt").arg(serial); }
    // The condition also holds before a turn has begun, so call this only once one is under way.
    bool turnEnds() {
        return waitFor([&] { return !page->readAllRunning(); }, 60000);
    }

    std::vector<std::unique_ptr<TestInstrument>> instruments;
};

TEST_F(ReadAll, OneLeavesMidReadTheOthersAreWrittenAndTheSelectionComesBack) {
    for (qint64 serial : {601, 602, 603, 604})
        add(serial, 150);
    // 603 is switched off after its third request; its file holds what an earlier read wrote.
    TestInstrument& leaving = *instruments[2];
    // `gets()` already counts the request being answered, so the first two get normal replies and
    // the third meets the dropped connection.
    leaving.respond = [&](const QString& line) {
        if (!line.startsWith(QLatin1String("get")) || leaving.gets().size() < 3)
            return QByteArray();
        leaving.dropSoon();
        return QByteArray("");
    };
    // Records 0 to 9 are on file. Requests go down from slot 149 by tens, so two replies cover 149
    // to 130. Appending those would leave 10 to 129 missing below them, which is why the file must
    // stay unchanged.
    const QByteArray before = recordLines(leaving.sim, 0, 9);
    write(name(603), before);
    for (auto& instrument : instruments)
        connect(*instrument);
    page->selectInstrument(1); // the user looks at 602
    const qint64 chosen = page->clientIds[1];

    page->readAll();
    EXPECT_TRUE(page->readAllRunning());
    ASSERT_TRUE(turnEnds());

    // The rings differ only in serial number, so the first simulator's lines serve as the expected
    // content for the others too.
    for (qint64 serial : {601, 602, 604})
        EXPECT_EQ(read(name(serial)), recordLines(instruments[0]->sim, 0, 149)) << serial;
    EXPECT_EQ(read(name(603)), before);
    EXPECT_EQ(leaving.gets().size(), 3);
    // Three complete reads of 150 make 450; the records 603 had already sent are not counted.
    EXPECT_EQ(page->notice.text, QStringLiteral("4 台仪器，共保存 450 条记录；1 台失败：603-5 连接断开"));
    EXPECT_EQ(page->selectedClient, chosen);
    EXPECT_FALSE(page->downloadRunning());
}

TEST_F(ReadAll, OneThatStopsAnsweringIsCancelledAfterTheTimeout) {
    page->readAllTimeoutMs = 300;
    add(701, 40);
    TestInstrument& silent = add(702, 40);
    add(703, 60);
    // The first request is answered and the second is not, so the read is cancelled with records
    // already collected, and still no file may appear. Status lines keep coming every 50 ms, so
    // they must not pass for an answer within the 300 ms.
    silent.respond = [&](const QString& line) {
        return line.startsWith(QLatin1String("get")) && silent.gets().size() > 1 ? QByteArray("")
                                                                                 : QByteArray();
    };
    for (auto& instrument : instruments)
        connect(*instrument);

    page->readAll();
    ASSERT_TRUE(turnEnds());
    EXPECT_EQ(read(name(701)), recordLines(instruments[0]->sim, 0, 39));
    EXPECT_EQ(read(name(702)), QByteArray("<missing>"));
    EXPECT_EQ(read(name(703)), recordLines(instruments[2]->sim, 0, 59));
    EXPECT_EQ(page->notice.text, QStringLiteral("3 台仪器，共保存 100 条记录；1 台失败：702-5 无应答"));
    EXPECT_EQ(page->selectedClient, page->clientIds[0]);
}

TEST_F(ReadAll, OnConnectAnInstrumentThatComesDuringAReadIsReadAfterIt) {
    page->setReadOnConnect(true);
    TestInstrument& first = add(801, 150);
    TestInstrument& second = add(802, 30);
    // The first instrument's replies to "get" wait until the second has connected.
    bool gate = true;
    QStringList heldGets;
    first.respond = [&](const QString& line) {
        if (!gate || !line.startsWith(QLatin1String("get")))
            return QByteArray();
        heldGets.append(line);
        return QByteArray("");
    };
    connect(first);
    // The second instrument may connect only once the first read is certainly in progress;
    // otherwise the test would not show that it queues.
    ASSERT_TRUE(waitFor([&] { return !heldGets.isEmpty(); }));
    connect(second);
    EXPECT_TRUE(waitFor([&] { return page->readQueue.total() == 2; }));
    // Gives a read started too early time to show itself: the second instrument sends several
    // status lines meanwhile.
    QTest::qWait(200);
    EXPECT_TRUE(second.gets().isEmpty());
    EXPECT_EQ(page->readQueue.position(), 1);

    // The gate opens first, so that requests following the replayed replies are answered normally.
    // The replay asks the simulator directly and does not pass through `respond`.
    gate = false;
    for (const QString& line : std::exchange(heldGets, {}))
        first.send(first.sim.handleLine(line));
    ASSERT_TRUE(turnEnds());
    EXPECT_EQ(read(name(801)), recordLines(first.sim, 0, 149));
    EXPECT_EQ(read(name(802)), recordLines(second.sim, 0, 29));
    EXPECT_EQ(page->notice.text, QStringLiteral("2 台仪器，共保存 180 条记录"));
    // The first was selected when the turn began.
    EXPECT_EQ(page->selectedClient, page->clientIds[0]);
}

TEST_F(ReadAll, AClickOnAnInstrumentEndsTheTurnAndStands) {
    for (qint64 serial : {901, 902, 903})
        add(serial, 150);
    TestInstrument& slow = *instruments[0];
    bool gate = true;
    slow.respond = [&](const QString& line) {
        return gate && line.startsWith(QLatin1String("get")) ? QByteArray("") : QByteArray();
    };
    for (auto& instrument : instruments)
        connect(*instrument);
    page->readAll();
    ASSERT_TRUE(waitFor([&] { return !slow.gets().isEmpty(); }));
    // Selecting by hand during the turn cancels the read of 901. 902 is then never asked, and the
    // notice counts one instrument, not three.
    page->selectInstrument(2);
    ASSERT_TRUE(turnEnds());
    EXPECT_EQ(page->selectedClient, page->clientIds[2]);
    EXPECT_TRUE(instruments[1]->gets().isEmpty());
    EXPECT_EQ(read(name(901)), QByteArray("<missing>"));
    EXPECT_EQ(page->notice.text,
              QStringLiteral("已停止读取全部。1 台仪器，共保存 0 条记录；1 台失败：901-5 已停止"));
}

TEST_F(ReadAll, AnInstrumentSelectedBeforeWaitsForAFreshStatusLine) {
    TestInstrument& earlier = add(1001, 150);
    TestInstrument& other = add(1002, 20);
    // Selected and identified earlier, when it reported writing slot 50 next.
    ASSERT_TRUE(earlier.connectTo(port));
    // Connected without the fixture's helper, so no periodic status lines run and the page knows
    // only the one sent by hand below.
    ASSERT_TRUE(waitFor([&] { return page->selectedClient != 0; }));
    page->tick();
    ASSERT_TRUE(waitFor([&] { return page->device.model != 0; }));
    earlier.send(QByteArrayLiteral("^STAT 1001 1757099990000 50 0 0\n"));
    ASSERT_TRUE(waitFor([&] { return page->device.writeIndex == 50; }));
    connect(other);
    page->selectInstrument(1);

    page->readAll();
    // Its status lines start only now: the read must not start from the cached slot 50.
    earlier.statusEvery(50);
    ASSERT_TRUE(turnEnds());
    ASSERT_FALSE(earlier.gets().isEmpty());
    // With 150 records the next slot is 150, so the read starts at 149. From the cached 50 it
    // would start at 49 and miss records 50 to 149.
    EXPECT_EQ(earlier.gets().first(), QStringLiteral("get 149 -10"));
    EXPECT_EQ(read(name(1001)), recordLines(earlier.sim, 0, 149));
    EXPECT_EQ(read(name(1002)), recordLines(other.sim, 0, 19));
}

TEST_F(ReadAll, OnConnectWaitsForAReadTheUserStarted) {
    TestInstrument& own = add(1101, 150);
    TestInstrument& newcomer = add(1102, 30);
    bool gate = true;
    QStringList heldGets;
    own.respond = [&](const QString& line) {
        if (!gate || !line.startsWith(QLatin1String("get")))
            return QByteArray();
        heldGets.append(line);
        return QByteArray("");
    };
    connect(own);
    page->tick();
    ASSERT_TRUE(waitFor([&] { return page->device.model != 0 && page->device.writeIndex != 0; }));
    // The user reads the selected instrument; then the switch goes on and another comes.
    auto outcome = std::make_shared<std::optional<DownloadOutcome>>();
    // The callback holds its own share of `outcome`, so it can still run safely if a failed ASSERT
    // ends the test first.
    page->readData([outcome](const DownloadOutcome& o) { *outcome = o; });
    ASSERT_TRUE(waitFor([&] { return !heldGets.isEmpty(); }));
    page->setReadOnConnect(true);
    connect(newcomer);
    QTest::qWait(300);
    EXPECT_TRUE(page->downloadRunning());
    EXPECT_TRUE(newcomer.gets().isEmpty());

    gate = false;
    for (const QString& line : std::exchange(heldGets, {}))
        own.send(own.sim.handleLine(line));
    ASSERT_TRUE(turnEnds());
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->ending, DownloadOutcome::Written);
    EXPECT_EQ(read(name(1101)), recordLines(own.sim, 0, 149));
    EXPECT_EQ(read(name(1102)), recordLines(newcomer.sim, 0, 29));
    // Only the newcomer's 30 records count: the user's own read of 1101 reports through its
    // callback and is no part of the turn.
    EXPECT_EQ(page->notice.text, QStringLiteral("1 台仪器，共保存 30 条记录"));
}

} // namespace
