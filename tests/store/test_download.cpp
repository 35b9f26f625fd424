// The record download end to end: the page's real worker on an ephemeral port, an instrument
// with a simulated ring on the other end of the socket, and the data file on disk.
#include "download_test_util.h"

#include "store/upkeep.h"

#include <QRegularExpression>

namespace {

// ---- rings of the simulator ----

struct RingCase {
    const char* name;
    qint64 capacity;
    qint64 records;    // written since the ring was empty
    qint64 writeIndex; // -1: records % capacity
    qint64 storedUpTo; // newest record already in the data file; -1: no data file
    qint64 firstNew;   // records appended: firstNew .. records - 1 (none when firstNew == records)
    QStringList requests;
    bool overwritten;
};

void PrintTo(const RingCase& c, std::ostream* os) {
    *os << c.name;
}

class Ring : public DownloadPage, public testing::WithParamInterface<RingCase> {};

TEST_P(Ring, AppendsTheNewRecordsOldestFirst) {
    const RingCase& c = GetParam();
    SimConfig config;
    config.model = 5;
    config.serial = 321;
    config.capacity = c.capacity;
    config.records = c.records;
    if (c.writeIndex >= 0)
        config.writeIndex = c.writeIndex;
    config.startTime = 1757000000000LL;
    config.payloadBytes = 12; // two samples: 2 s a record
    TestInstrument instrument(config, kNow);
    const QString name = QStringLiteral("321-5.txt");
    QByteArray before;
    if (c.storedUpTo >= 0) {
        before = recordLines(instrument.sim, c.storedUpTo - 2, c.storedUpTo);
        write(name, before);
    }
    attach(instrument);
    // Stands for an older list: the page replaces it only when the download wrote something.
    const QList<MyFileInfo> stale{MyFileInfo{QStringLiteral("stale.txt"), 1, 2, 3, 1}};
    page->files = stale;

    const DownloadOutcome outcome = download();
    EXPECT_EQ(outcome.ending, DownloadOutcome::Written);
    EXPECT_EQ(outcome.fileName, name);
    EXPECT_EQ(outcome.records, c.records - c.firstNew);
    EXPECT_EQ(instrument.gets(), c.requests);
    EXPECT_EQ(page->talk.command, QString());
    const QByteArray appended = recordLines(instrument.sim, c.firstNew, c.records - 1);
    EXPECT_EQ(read(name),
              c.firstNew == c.records && c.storedUpTo < 0 ? QByteArray("<missing>") : before + appended);

    EXPECT_EQ(outcome.overwritten, c.overwritten);
    const bool logged = !page->logLines.filter(QStringLiteral("may have been overwritten")).isEmpty();
    EXPECT_EQ(logged, c.overwritten);
    if (c.overwritten) {
        // Between the file's last record and the oldest record appended.
        const QString lastStored = formatLocal(instrument.sim.recordTime(c.storedUpTo),
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss"), page->clock);
        const QString oldestRead = formatLocal(instrument.sim.recordTime(c.firstNew),
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss"), page->clock);
        EXPECT_TRUE(outcome.warning.contains(lastStored + QStringLiteral(" and older than ") + oldestRead))
            << outcome.warning.toStdString();
    }

    if (outcome.records > 0) {
        EXPECT_TRUE(waitFor([&] { return page->files.size() == 1 && page->files[0].fileName == name; }));
    } else {
        services().queue.waitForIdle();
        QCoreApplication::processEvents();
        EXPECT_EQ(page->files, stale);
    }
}

QStringList requests(std::initializer_list<int> indexes) {
    QStringList out;
    for (int i : indexes)
        out.append(QStringLiteral("get %1 -10").arg(i));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Download, Ring,
    testing::Values(
        // No data file: the whole ring down and around to the write index, whose slot (the
        // oldest record, written next) is not stored. The stop is the last line of a block.
        RingCase{"NoFileWrappedRing", 50, 120, 7, -1, 71, requests({6, 46, 36, 26, 16}), false},
        // No data file, ring never full: a slot never written has time 0 and stops it.
        RingCase{"NoFileRingNotFull", 50, 30, -1, -1, 0, requests({29, 19, 9, 49}), false},
        // Write index 0: the first request is for the top slot.
        RingCase{"WriteIndexZero", 30, 60, -1, -1, 31, requests({29, 19, 9}), false},
        // The stored record is the sixth line of the second block.
        RingCase{"OnlyNewerRecordsStopMidBlock", 50, 120, -1, 104, 105, requests({19, 9}), false},
        // The file's last record was overwritten on the instrument before this download.
        RingCase{"RingOverwrittenPastTheFile", 50, 120, -1, 60, 71, requests({19, 9, 49, 39, 29}), true},
        // The ring's oldest record (at the write index) is the file's last: nothing was lost.
        RingCase{"FileEndsAtTheOldestSlot", 50, 120, -1, 70, 71, requests({19, 9, 49, 39, 29}), false},
        // Nothing new: the first line is already stored.
        RingCase{"NothingNew", 50, 120, -1, 119, 120, requests({19}), false},
        // A ring smaller than a request: every slot once per block.
        RingCase{"RingSmallerThanABlock", 4, 9, -1, -1, 6, requests({0}), false}),
    [](const testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

// ---- the data file, byte for byte ----

// A ring of twenty ring written by hand, as the instrument sends it: hexadecimal in either
// case, extra words after the payload. Slots 15 to 19 hold the oldest records.
QByteArray handRing(const QString& request, const QMap<int, QByteArray>& ring) {
    const QStringList words = request.split(QLatin1Char(' '));
    int index = words.value(1).toInt();
    QByteArray reply = "OK\n";
    for (int i = 0; i < 10; ++i, index = (index + 19) % 20)
        reply += ring.value(index) + '\n';
    return reply + '\n';
}

TEST_F(DownloadPage, DataFileIsExactlyTheRecordLines) {
    QMap<int, QByteArray> ring{
        {0, "0 199155c6200 2 AAA="},   {1, "1 199155c65e8 2 AAE="},
        {2, "2 199155c69d0 2 AAI="},   {3, "3 199155c6db8 2 AAM= 17 more words"},
        {4, "4 199155C71A0 2 AAQ="},   {5, "5 199155c7588 2 AAU="},
        {6, "6 199155c7970 2 AAY="},   {7, "7 199155c7d58 2 AAc="},
        {8, "8 199155c8140 2 AAg="},   {9, "9 199155c8528 2 AAk="},
        {10, "A 199155c8910 2 AAo="},  {11, "b 199155c8cf8 2 AAs="},
        {12, "c 199155c90e0 2 AAw="},  {13, "d 199155c94c8 2 AA0="},
        {14, "e 199155c98b0 2 AA4="},  {15, "f 199155c4e78 2 AA8="},
        {16, "10 199155c5260 2 ABA="}, {17, "11 199155c5648 2 ABE="},
        {18, "12 199155c5a30 2 ABI="}, {19, "13 199155c5e18 2 ABM="},
    };
    SimConfig config;
    config.model = 7;
    config.serial = 4242;
    config.capacity = 20;
    config.records = 35; // write index 15
    TestInstrument instrument(config, kNow);
    instrument.respond = [&](const QString& line) {
        return line.startsWith(QLatin1String("get ")) ? handRing(line, ring) : QByteArray();
    };
    write(QStringLiteral("4242-7.txt"), "1756999990000 AQIDBAUGBwgJCg==\n1757000001000 AAE=\n");
    attach(instrument);
    const DownloadOutcome first = download();
    EXPECT_EQ(first.records, 13);
    EXPECT_EQ(instrument.gets(), requests({14, 4})); // stopped by slot 1, the fourth line of the second block

    // Two more records, in ring 15 and 16.
    ring[15] = "f 199155c9c98 2 AA8=";
    ring[16] = "10 199155ca080 2 ABA=";
    instrument.send("^STAT 4242 1757100000000 17 0 0\n");
    ASSERT_TRUE(waitFor([&] { return page->device.writeIndex == 17; }));
    page->selectedFile = QStringLiteral("4242-7.txt"); // shown on the files tab: its summary follows
    const DownloadOutcome second = download();
    EXPECT_EQ(second.records, 2);
    EXPECT_EQ(instrument.gets().mid(2), requests({16}));
    EXPECT_EQ(read(QStringLiteral("4242-7.txt")), fixture(QStringLiteral("download/4242-7.txt")));
    // A pause of ten seconds after the first record: two segments, the newer ending with slot 16.
    ASSERT_TRUE(waitFor([&] { return page->summaryLines.size() == 2; }));
    EXPECT_EQ(page->summaryLines[0], QStringLiteral("09-04 15:33:21     09-04 15:33:36     #2 15s 32"));
}

// ---- cancel, failures, other commands ----

SimConfig smallRing() {
    SimConfig config;
    config.model = 3;
    config.serial = 77;
    config.capacity = 100;
    config.records = 60;
    config.startTime = 1757000000000LL;
    config.payloadBytes = 4;
    return config;
}

TEST_F(DownloadPage, CancelWritesNothingAndSendsNoMore) {
    TestInstrument instrument(smallRing(), kNow);
    attach(instrument);
    instrument.hold = true;
    std::optional<DownloadOutcome> outcome;
    page->readData([&](const DownloadOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return instrument.held.size() == 1; }));
    // Ten records arrive, then the second reply is held back with its request outstanding.
    instrument.release();
    ASSERT_TRUE(waitFor([&] { return instrument.gets().size() == 2 && instrument.held.size() == 1; }));
    EXPECT_FALSE(page->talk.downloaded.isEmpty());

    page->readData();
    EXPECT_EQ(page->talk.command, QStringLiteral("cancel"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->ending, DownloadOutcome::Cancelled);
    instrument.hold = false;
    instrument.release();
    sync(instrument);
    services().queue.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(instrument.gets().size(), 2);
    EXPECT_FALSE(exists(QStringLiteral("77-3.txt")));
    EXPECT_EQ(page->talk.command, QStringLiteral("cancel"));

    // Read again starts afresh: the records collected before the cancel are not carried over.
    EXPECT_EQ(download().records, 60);
    EXPECT_EQ(read(QStringLiteral("77-3.txt")), recordLines(instrument.sim, 0, 59));
}

TEST_F(DownloadPage, ReadPressedTwiceQuicklySendsNothing) {
    TestInstrument instrument(smallRing(), kNow);
    attach(instrument);
    std::optional<DownloadOutcome> outcome;
    page->readData([&](const DownloadOutcome& o) { outcome = o; });
    page->readData(); // before the look-up of the data file has returned
    EXPECT_EQ(outcome ? outcome->ending : DownloadOutcome::Written, DownloadOutcome::Cancelled);
    services().queue.waitForIdle();
    QCoreApplication::processEvents();
    sync(instrument);
    EXPECT_TRUE(instrument.gets().isEmpty());
    EXPECT_FALSE(exists(QStringLiteral("77-3.txt")));

    // Three presses: only the last start's look-up sends, so no reply is handled twice.
    page->readData();
    page->readData();
    const DownloadOutcome last = download();
    EXPECT_EQ(last.records, 60);
    EXPECT_EQ(instrument.gets(), requests({59, 49, 39, 29, 19, 9, 99}));
    EXPECT_EQ(read(QStringLiteral("77-3.txt")), recordLines(instrument.sim, 0, 59));
}

struct BadLine {
    const char* name;
    QByteArray line; // replaces the fourth line of the second block
};
void PrintTo(const BadLine& b, std::ostream* os) {
    *os << b.name;
}

class FailingBlock : public DownloadPage, public testing::WithParamInterface<BadLine> {};

TEST_P(FailingBlock, StaysRunningUntilCancelled) {
    TestInstrument instrument(smallRing(), kNow);
    instrument.respond = [&](const QString& line) {
        if (line != QLatin1String("get 49 -10"))
            return QByteArray();
        QList<QByteArray> lines = instrument.sim.handleLine(line).split('\n');
        lines[4] = GetParam().line;
        return lines.join('\n');
    };
    attach(instrument);
    std::optional<DownloadOutcome> outcome;
    page->readData([&](const DownloadOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return instrument.gets().size() == 2; }));
    sync(instrument);
    services().queue.waitForIdle();
    QCoreApplication::processEvents();
    // Abandoned: no further request, nothing written, still running.
    EXPECT_EQ(instrument.gets().size(), 2);
    EXPECT_EQ(page->talk.command, QStringLiteral("get 49 -10"));
    EXPECT_FALSE(outcome.has_value());
    EXPECT_FALSE(exists(QStringLiteral("77-3.txt")));
    EXPECT_EQ(page->talk.lineCount, 0); // the framing starts afresh

    page->readData();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->ending, DownloadOutcome::Cancelled);
    services().queue.waitForIdle();
    EXPECT_FALSE(exists(QStringLiteral("77-3.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Download, FailingBlock,
    testing::Values(BadLine{"IndexNotHex", "2g 1991 4 AAAAAA=="}, BadLine{"NoTimeWord", "2e"},
                    BadLine{"TimeNotHex", "2e -5 4 AAAAAA=="},
                    BadLine{"TimeBeyondSigned64Bits", "2e 8000000000000000 4 AAAAAA=="},
                    BadLine{"StoredLineWithoutPayload", "2e 199155c6200 4"}, BadLine{"BlankLine", " "}),
    [](const testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

TEST_F(DownloadPage, AnotherCommandEndsTheDownloadWithoutWriting) {
    TestInstrument instrument(smallRing(), kNow);
    attach(instrument);
    instrument.hold = true;
    std::optional<DownloadOutcome> outcome;
    page->readData([&](const DownloadOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return instrument.held.size() == 1; }));
    instrument.release();
    ASSERT_TRUE(waitFor([&] { return instrument.gets().size() == 2 && instrument.held.size() == 1; }));

    page->sendMessage(QStringLiteral("stop"));
    ASSERT_TRUE(waitFor([&] { return instrument.held.size() == 2; }));
    instrument.hold = false;
    instrument.release(); // the reply to the get, then the reply to stop
    sync(instrument);
    services().queue.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(instrument.gets().size(), 2);
    EXPECT_EQ(page->talk.command, QStringLiteral("stop"));
    // It ends as an abandoned read: reported, nothing written.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->ending, DownloadOutcome::Cancelled);
    EXPECT_TRUE(outcome->abandoned);
    EXPECT_FALSE(exists(QStringLiteral("77-3.txt")));
}

// The look-up and the append wait for the work already queued on the data file (a trim, say),
// so neither reads nor writes the file while that work runs.
TEST_F(DownloadPage, LookUpAndAppendWaitInTheFilesQueue) {
    TestInstrument instrument(smallRing(), kNow);
    const QString name = QStringLiteral("77-3.txt");
    const QByteArray before = recordLines(instrument.sim, 30, 40);
    write(name, before);
    attach(instrument);
    // The blocking job shares the gate and its findings by value; the gate opens when the test
    // ends, however it ends.
    Gate gate;
    auto seenByBlocker = std::make_shared<QByteArray>();
    const auto block = [&] {
        services().queue.post(
            path(name),
            [wait = gate.waiter(), p = path(name)] {
                wait();
                QFile f(p);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
            },
            page.get(), [seenByBlocker](QByteArray content) { *seenByBlocker = content; },
            [](const QString&) {});
    };

    block();
    instrument.hold = true;
    std::optional<DownloadOutcome> outcome;
    page->readData([&](const DownloadOutcome& o) { outcome = o; });
    // Every line the instrument sent is handled: only the look-up, held in the queue, can
    // still be on its way to a request.
    sync(instrument);
    EXPECT_TRUE(instrument.received.filter(QStringLiteral("get")).isEmpty()); // still looking up
    gate.letOneThrough();
    // The last reply is held while the queue is blocked again.
    ASSERT_TRUE(waitFor([&] { return instrument.held.size() == 1; }));
    instrument.release();
    ASSERT_TRUE(waitFor([&] { return instrument.gets().size() == 2 && instrument.held.size() == 1; }));
    block();
    instrument.release();
    ASSERT_TRUE(waitFor([&] { return page->talk.command.isEmpty(); }));
    // The download has collected everything and queued its append behind the blocker.
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(read(name), before);
    gate.letOneThrough();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*seenByBlocker, before);
    EXPECT_EQ(outcome->records, 19);
    EXPECT_EQ(read(name), before + recordLines(instrument.sim, 41, 59));
}

// ---- the append on its own ----

TEST_F(StoreDir, AppendFailureLosesOnlyThatDownload) {
    MyHomePageState page(services());
    page.device.serialNumber = 5;
    page.device.model = 7;
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("5-7.txt")))); // a folder where the file belongs
    page.talk.downloaded = QByteArray("2 AAE=\n1 AAA=\n");
    ConsoleCapture console;
    std::optional<DownloadOutcome> outcome;
    page.processData([&](const DownloadOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->ending, DownloadOutcome::Failed);
    EXPECT_FALSE(outcome->error.isEmpty());
    // Said once, by the read's report in the page's log; a bare processData only returns it.
    EXPECT_TRUE(console.lines().isEmpty());

    // A writable file: reversed, blank lines left out, one line feed at the end.
    ASSERT_TRUE(QDir(path(QStringLiteral("5-7.txt"))).removeRecursively());
    page.talk.downloaded = QByteArray("3 AAI=\n \n2 AAE=\n\n1 AAA=\n");
    outcome.reset();
    page.processData([&](const DownloadOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->ending, DownloadOutcome::Written);
    EXPECT_EQ(outcome->records, 3);
    EXPECT_EQ(read(QStringLiteral("5-7.txt")), "1 AAA=\n2 AAE=\n3 AAI=\n");
}

} // namespace
