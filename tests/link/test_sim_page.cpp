// The simulated instrument's replies, read by the page's line protocol.
#include "link/line_splitter.h"
#include "shell/page/home_state.h"
#include "sim/sim_instrument.h"
#include "test_support.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// What the simulator says, the page understands: info reply, status and live lines.
TEST(Sim, ThePageReadsItsReplies) {
    ensureApp();
    struct Case {
        int model;
        QByteArray ending;
        QString readoutStart;
    };
    // Each model is paired with a different line ending, so the three cases also cover LF, CR LF
    // and a lone CR.
    for (const Case& k : {Case{3, "\n", ""}, Case{5, "\r\n", QStringLiteral("深度 ")},
                          Case{7, "\r", QStringLiteral("俯仰")}}) {
        SimConfig c;
        c.model = k.model;
        c.serial = 4242;
        c.capacity = 512;
        c.records = 600;
        c.writeIndex = 17;
        c.lineEnding = k.ending;
        c.live = true;
        SimInstrument sim(c);
        TempServices env(fixedUtcClock());
        MyHomePageState page(env.services);
        // The test asks the simulator directly, so it sets the page's pending command itself,
        // before the reply is parsed.
        page.talk.command = QStringLiteral("info");
        QByteArray stream = sim.handleLine(QStringLiteral("info")) + sim.statusLine() + sim.liveLine();
        LineSplitter splitter;
        QStringList lines;
        ASSERT_TRUE(splitter.feed(stream, lines));
        // After the last feed, finish() hands over a line that may still be held back at the end
        // of the stream.
        ASSERT_TRUE(splitter.finish(lines));
        for (const QString& l : lines)
            page.parseMessage(l);
        EXPECT_EQ(page.device.serialNumber, 4242);
        EXPECT_EQ(page.device.model, k.model);
        EXPECT_EQ(page.device.capacity, 512);
        EXPECT_EQ(page.device.firmwareVersion, c.firmware);
        EXPECT_EQ(page.device.buildDate, c.buildDate);
        EXPECT_EQ(page.device.writeIndex, 17);
        EXPECT_EQ(page.device.liveOutput, 1);
        EXPECT_EQ(page.device.recording, 0);
        // This simulator is given no clock and follows the real time, hence a tolerance of five
        // seconds.
        EXPECT_NEAR(page.device.deviceTime, QDateTime::currentMSecsSinceEpoch(), 5000);
        EXPECT_FALSE(page.device.readout.isEmpty());
        EXPECT_TRUE(page.device.readout.startsWith(k.readoutStart)) << page.device.readout.toStdString();
        EXPECT_EQ(page.talk.lineCount, 0);
    }
}

TEST(Sim, SetDepthMovesTheLiveDepth) {
    ensureApp();
    SimConfig c;
    c.model = 5;
    c.live = true;
    SimInstrument sim(c, [] { return qint64(1757000000000); });
    // The low half carries the depth in fortieths of a metre: 493 / 40 = 12.325.
    EXPECT_EQ(sim.handleLine(QStringLiteral("set 100 0 493")), "OK\n\n"); // 12.325 m
    TempServices env(fixedUtcClock());
    MyHomePageState page(env.services);
    // parseMessage takes a line without its ending, which trimmed() removes since no splitter is
    // used here.
    page.parseMessage(QString::fromLatin1(sim.liveLine().trimmed()));
    // Only the first decimal is compared, which leaves the later digits of the live value open.
    EXPECT_TRUE(page.device.readout.startsWith(QStringLiteral("深度 12.3")))
        << page.device.readout.toStdString();
    SimConfig gamma;
    gamma.model = 3;
    SimInstrument g(gamma);
    // The same command is an error on model 3.
    EXPECT_TRUE(g.handleLine(QStringLiteral("set 100 0 493")).startsWith("ERR"));
}

} // namespace
