/*
 * Tests the simulated instrument at two levels: directly, by handing command lines to a
 * SimInstrument and checking its replies and its ring of records, and as a program run in a child
 * process. Replies to "get" go through parseGet, which turns the text block back into slots, times
 * and payloads to compare with values worked out here. Tests that need a known time pass in a
 * clock function, so the direct tests wait for nothing. In the TCP test the test is the server and
 * the simulator connects to it, so the server has to listen before the process starts.
 */
#include "link/line_splitter.h"
#include "link_test_support.h"
#include "sim/sim_instrument.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// The record duration rule of the data files, by payload bytes and model.
qint64 durationRule(int model, qint64 n) {
    // Multiplying before dividing keeps the integer arithmetic exact for whole samples. A payload
    // of 240 bytes lasts 24000 ms on model 7 (10 bytes a second), 40000 ms on model 5 (6 bytes a
    // second) and 12000 ms on model 3 (2 bytes each 100 ms).
    switch (model) {
    case 7:
        return n * 1000 / 10;
    case 5:
        return n * 1000 / 6;
    case 3:
        return n * 100 / 2;
    default:
        return n;
    }
}

// One record line of a reply. The -1 defaults show up when a test takes value(0) of an empty
// result, and they match no slot or time expected here.
struct GetLine {
    qint64 index = -1, time = -1, bytes = -1;
    QByteArray payload;
};

// Splits a reply block into its first line and record lines; the block ends at the empty line.
QList<GetLine> parseGet(const QByteArray& reply, QString* first = nullptr) {
    QList<GetLine> out;
    LineSplitter splitter;
    QStringList lines;
    EXPECT_TRUE(splitter.feed(reply, lines));
    EXPECT_GE(lines.size(), 2);
    EXPECT_EQ(lines.last(), QString()) << "a block ends with an empty line";
    if (first)
        *first = lines.value(0);
    // Starts after the status line and stops before the closing empty line, so a block with no
    // records gives an empty list.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QStringList w = lines[i].split(QLatin1Char(' '));
        GetLine g;
        bool ok1 = false, ok2 = false, ok3 = false;
        // The three numbers are hexadecimal. A missing word reads as an empty string through
        // value(), which fails the conversion and the check below instead of indexing past the
        // end.
        g.index = w.value(0).toLongLong(&ok1, 16);
        g.time = w.value(1).toLongLong(&ok2, 16);
        g.bytes = w.value(2).toLongLong(&ok3, 16);
        EXPECT_TRUE(ok1 && ok2 && ok3) << lines[i].toStdString();
        // The payload is an optional fourth word; without it the payload stays empty, as the
        // checks of unwritten slots expect.
        if (w.size() > 3) {
            // The strict option matters: by default Qt skips characters that are not Base64, and a
            // damaged payload would pass as a shorter one.
            auto decoded =
                QByteArray::fromBase64Encoding(w[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            EXPECT_TRUE(decoded) << lines[i].toStdString();
            g.payload = decoded.decoded;
        }
        out.append(g);
    }
    return out;
}

class SimRing : public testing::TestWithParam<int> {};

// "get 4 -10" asks for ten slots going down from slot 4. In a ring of 20 that passes slot 0 and
// goes on at 19, so the last one read is 15.
TEST_P(SimRing, GetReadsTenSlotsDownFromTheIndexAndWraps) {
    SimConfig c;
    c.model = GetParam();
    c.capacity = 20;
    c.records = 5;
    c.startTime = 1757000000000;
    SimInstrument sim(c, [] { return qint64(1757100000000); });
    // With no write index configured, five records fill slots 0 to 4 and the next one would go to
    // slot 5.
    EXPECT_EQ(sim.writeIndex(), 5);
    QString first;
    const QList<GetLine> got = parseGet(sim.handleLine(QStringLiteral("get 4 -10")), &first);
    EXPECT_EQ(first, QStringLiteral("OK"));
    ASSERT_EQ(got.size(), 10);
    const QList<qint64> expectedSlots{4, 3, 2, 1, 0, 19, 18, 17, 16, 15};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(got[i].index, expectedSlots[i]);
    // Five records, newest first, back to back by the duration rule of their payloads.
    const qint64 d = durationRule(c.model, got[0].payload.size());
    EXPECT_EQ(got[0].payload.size(), 240);
    EXPECT_EQ(d, sim.recordDuration());
    // Slot 4 holds the newest record, number 4, so got[i] is record 4 - i: got[0] starts four
    // durations after the start time and got[4] exactly at it.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i].time, *c.startTime + (4 - i) * d);
        EXPECT_EQ(got[i].bytes, got[i].payload.size());
        EXPECT_EQ(got[i].payload.size() % SimInstrument::sampleBytes(c.model), 0);
    }
    // Slots never written report time 0 and carry no payload.
    for (int i = 5; i < 10; ++i) {
        EXPECT_EQ(got[i].time, 0);
        EXPECT_TRUE(got[i].payload.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Models, SimRing, testing::Values(3, 5, 7),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Model" + std::to_string(info.param);
                         });

// Of 25 records a ring of 10 keeps numbers 15 to 24. The write index names the slot to be written
// next, so with index 3 the newest record is in slot 2 and the oldest in slot 3.
TEST(Sim, WrappedRingHoldsTheNewestCapacityRecords) {
    SimConfig c;
    c.model = 7;
    c.capacity = 10;
    c.records = 25;   // wrapped twice and a half
    c.writeIndex = 3; // placed anywhere
    c.startTime = 1757000000000;
    c.payloadBytes = 100;
    SimInstrument sim(c, [] { return qint64(1757100000000); });
    EXPECT_EQ(sim.writeIndex(), 3);
    const qint64 d = 10 * 1000; // ten samples of a second
    const QList<GetLine> got = parseGet(sim.handleLine(QStringLiteral("get 2 -10")));
    ASSERT_EQ(got.size(), 10);
    const QList<qint64> expectedSlots{2, 1, 0, 9, 8, 7, 6, 5, 4, 3};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(got[i].index, expectedSlots[i]);
        EXPECT_EQ(got[i].time, *c.startTime + (24 - i) * d) << i; // records 24 down to 15
        EXPECT_EQ(got[i].payload.size(), 100);
    }
    // The slot at the write index holds the oldest record kept.
    EXPECT_EQ(parseGet(sim.handleLine(QStringLiteral("get 3 -1"))).value(0).time, *c.startTime + 15 * d);
    // Fewer expectedSlots than asked for: each slot once.
    SimConfig small = c;
    // Asking for ten slots of a ring of four must not go round it again, or records would be
    // reported twice.
    small.capacity = 4;
    small.writeIndex = 1;
    SimInstrument tiny(small, [] { return qint64(1757100000000); });
    EXPECT_EQ(parseGet(tiny.handleLine(QStringLiteral("get 0 -10"))).size(), 4);
}

TEST(Sim, PayloadsFollowTheRecordLayouts) {
    for (int model : {3, 5, 7}) {
        SimConfig c;
        c.model = model;
        c.records = 50;
        SimInstrument sim(c);
        // Steps of 7 sample records 0, 7, 14 and so on up to 49, so the check isn't tied to the
        // first payload.
        for (qint64 r = 0; r < 50; r += 7) {
            const QByteArray p = sim.payload(r);
            ASSERT_EQ(p.size(), 240);
            const auto* b = reinterpret_cast<const unsigned char*>(p.constData());
            for (int at = 0; at < p.size(); at += SimInstrument::sampleBytes(model)) {
                const unsigned char* s = b + at;
                if (model == 3) {
                    const int gamma = s[0] | (s[1] << 8); // little-endian
                    EXPECT_TRUE(gamma >= 30 && gamma <= 100) << gamma;
                } else if (model == 5) {
                    const int scale = s[0];
                    // Model 5 puts the high byte first, unlike model 3. The 24-bit raw value is
                    // divided by scale + 1, so a scale byte of 0 is valid and divides by 1.
                    const int raw = (s[1] << 16) | (s[2] << 8) | s[3];
                    const int speed = (s[4] << 8) | s[5];
                    const double depth = raw / (scale + 1.0);
                    EXPECT_TRUE(depth > 10 && depth < 20) << depth;
                    EXPECT_TRUE(speed >= 50 && speed <= 200) << speed;
                } else {
                    // Three groups of three bytes at offsets 0, 3 and 6 of the sample, each
                    // holding one decimal digit per half byte. The bytes 10 89 99 read as a
                    // leading 1 and the value 8999, just inside the limit of the first two groups.
                    for (int g = 0; g < 3; ++g) {
                        const QByteArray hex =
                            QByteArray(reinterpret_cast<const char*>(s + 3 * g), 3).toHex();
                        EXPECT_TRUE(hex[0] == '0' || hex[0] == '1') << hex.constData();
                        bool ok = false;
                        // Base 10 makes the conversion fail on a hex digit from a to f, so ok
                        // proves that the five digits are decimal.
                        const int v = hex.mid(1).toInt(&ok, 10);
                        EXPECT_TRUE(ok) << hex.constData();
                        EXPECT_LT(v, g == 2 ? 36000 : 9000);
                    }
                }
            }
        }
    }
}

TEST(Sim, StartRecordsFromThePlannedTimeAndStopEnds) {
    qint64 clock = 1757000000000;
    SimConfig c;
    c.model = 5;
    c.capacity = 100;
    c.records = 98;
    c.payloadBytes = 12; // two samples: two seconds a record
    c.clockOffsetMs = -60000;
    // The clock is captured by reference: adding to the variable moves the simulator's time, and
    // advance() then lets it catch up.
    SimInstrument sim(c, [&] { return clock; });
    EXPECT_EQ(sim.deviceTime(), clock - 60000);
    // "start" hands over the computer's time and the planned start.
    EXPECT_EQ(sim.handleLine(QStringLiteral("start %1 %2 3").arg(clock).arg(clock + 1000)), "OK\n\n");
    EXPECT_EQ(sim.deviceTime(), clock);
    EXPECT_FALSE(sim.recording());
    clock += 1000;
    sim.advance();
    EXPECT_TRUE(sim.recording());
    EXPECT_TRUE(sim.liveOutput());
    // At 6500 ms into the recording, three records of 2000 ms are complete and the fourth is not.
    // They go to slots 98, 99 and 0, which leaves the write index at 1.
    clock += 2000 * 3 + 500; // three records complete; the ring wraps past 99
    sim.advance();
    EXPECT_EQ(sim.writeIndex(), 1);
    // Slot 0 holds the third new record and slot 99 the second, hence offsets of two durations and
    // one from the planned start.
    const QList<GetLine> got = parseGet(sim.handleLine(QStringLiteral("get 0 -2")));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].time, 1757000000000 + 1000 + 2 * 2000);
    EXPECT_EQ(got[1].time, 1757000000000 + 1000 + 2000);
    // A second start is refused while recording; the stop below shows that the first recording was
    // still running.
    EXPECT_TRUE(sim.handleLine(QStringLiteral("start 1 2 3")).startsWith("ERR"));
    EXPECT_EQ(sim.handleLine(QStringLiteral("stop")), "OK\n\n");
    EXPECT_FALSE(sim.recording());
    EXPECT_FALSE(sim.liveOutput());
    // A minute is time for thirty records, so an unchanged write index shows that stop ended the
    // writing.
    clock += 60000;
    sim.advance();
    EXPECT_EQ(sim.writeIndex(), 1);
}

TEST(Sim, RefusesWhatItDoesNotUnderstand) {
    SimConfig c;
    c.capacity = 50;
    SimInstrument sim(c);
    // Indexes run from 0 to 49 here, so 50 is the first one refused. A positive count and a "set"
    // value above 65535 are errors as well, and an error reply still closes its block with an
    // empty line, so a reader isn't left waiting.
    for (const char* bad : {"get 50 -10", "get -1 -10", "get x -10", "get 5 10", "get", "bogus",
                            "set 101 0 0", "set 100 0 70000", "start x 1 3"}) {
        const QByteArray reply = sim.handleLine(QString::fromLatin1(bad));
        EXPECT_TRUE(reply.startsWith("ERR") && reply.endsWith("\n\n")) << bad << " -> " << reply.constData();
    }
    // Blank lines get no reply at all, not even an error.
    EXPECT_TRUE(sim.handleLine(QString()).isEmpty());
    EXPECT_TRUE(sim.handleLine(QStringLiteral("   ")).isEmpty());
}

TEST(Sim, ConfigurationIsChecked) {
    // Applies one change to a default configuration and tells whether validate() objects. The
    // unchanged default has to pass first, or the cases after it would prove nothing.
    auto problem = [](auto change) {
        SimConfig c;
        change(c);
        return !c.validate().isEmpty();
    };
    EXPECT_FALSE(problem([](SimConfig&) {}));
    EXPECT_TRUE(problem([](SimConfig& c) { c.model = 4; }));
    EXPECT_TRUE(problem([](SimConfig& c) { c.capacity = 0; }));
    EXPECT_TRUE(problem([](SimConfig& c) { c.writeIndex = c.capacity; }));
    EXPECT_TRUE(problem([](SimConfig& c) { c.records = -1; }));
    EXPECT_TRUE(problem([](SimConfig& c) {
        c.model = 7;
        c.payloadBytes = 9;
    }));
    // The info reply separates its fields by spaces, so a space inside the firmware text would
    // shift the fields after it.
    EXPECT_TRUE(problem([](SimConfig& c) { c.firmware = QStringLiteral("two words"); }));
}

// ---- the vesk-sim program ----

TEST(SimProgram, HelpNamesEveryOption) {
    QProcess p;
    p.start(QStringLiteral(VESK_SIM_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* option :
         {"--host", "--port", "--model", "--serial", "--capacity", "--records", "--write-index",
          "--start-time", "--payload-bytes", "--status-interval", "--live-interval", "--live", "--recording",
          "--clock-offset", "--firmware", "--build-date", "--line-ending", "--quiet", "--help"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

// Exit code 2 stands for a command line the program rejects, 1 for a valid one whose connection
// can't be made.
TEST(SimProgram, ExitCodes) {
    struct Case {
        QStringList args;
        int code;
    };
    QTcpServer probe; // a port that was free a moment ago and is closed again
    // Port 0 lets the system pick a free port. The probe has to close before the program runs, or
    // the connection would succeed.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closedPort = QString::number(probe.serverPort());
    probe.close();
    for (const Case& c : {Case{{"--model", "4"}, 2}, Case{{"--port", "x"}, 2}, Case{{"--bogus"}, 2},
                          Case{{"--capacity", "10", "--write-index", "10"}, 2}, Case{{"extra"}, 2},
                          Case{{"--port", closedPort, "--quiet"}, 1}}) {
        QProcess p;
        p.start(QStringLiteral(VESK_SIM_PATH), c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.code) << c.args.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(SimProgram, AnswersOverTcp) {
    ensureApp();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QProcess p;
    p.start(QStringLiteral(VESK_SIM_PATH),
            {"--port", QString::number(server.serverPort()), "--model", "3", "--serial", "77", "--capacity",
             "1000", "--records", "1500", "--write-index", "2", "--start-time", "2025-09-01T00:00:00Z",
             "--status-interval", "0", "--quiet"});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }, 10000));
    // The server is the socket's QObject parent. The pointer is declared after the server and so
    // deletes the socket first, which takes it off the server's list of children; in the other
    // order it would be deleted twice.
    std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
    QByteArray in;
    QObject::connect(s.get(), &QTcpSocket::readyRead, [&] { in += s->readAll(); });
    s->write("info\nget 1 -10\n");
    // Both commands go out in one write, and each reply ends with an empty line, so two such ends
    // mean both have arrived in full.
    ASSERT_TRUE(waitFor([&] { return in.count("\n\n") == 2; }, 10000)) << in.constData();
    // The 2 keeps the closing empty line with the info block, and the rest starts at the "OK" of
    // the get reply.
    const qsizetype split = in.indexOf("\n\n") + 2;
    EXPECT_EQ(in.left(split), "OK\nVESK 2.3.1 2025-08-30 77 1000 3\n\n");
    const QList<GetLine> got = parseGet(in.mid(split));
    ASSERT_EQ(got.size(), 10);
    const qint64 start = 1756684800000; // 2025-09-01T00:00:00Z
    for (int i = 0; i < 10; ++i) {
        // Adding the capacity keeps the left side of % from going negative: for i = 2 it gives
        // 999, where -1 % 1000 would be -1.
        EXPECT_EQ(got[i].index, (1 - i + 1000) % 1000);
        EXPECT_EQ(got[i].time, start + (1499 - i) * 12000) << i; // 120 samples of 100 ms
    }
    // Closing the connection from the server's side is what ends the program, and it counts as a
    // normal end.
    s->disconnectFromHost();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace
