/*
 * Checks how the home page's state object applies, logs and announces changes, and how platform
 * services are registered at start-up. The state tests, apart from the tab table, build a state
 * over temporary services with a fixed clock, then change it through its methods and public
 * fields. Fields change at once, but the `changed` signal and port messages arrive through the
 * event loop, so a test must run that loop before it looks at them. The service tests instead
 * judge what was written to stderr, caught by redirecting file descriptor 2.
 */
#include "shell/page/home_state.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

namespace {
TEST(HomeState, InitialValues) {
    TempServices env(fixedUtcClock());
    MyHomePageState state(env.services);
    EXPECT_EQ(state.tabIndex, 1);
    EXPECT_EQ(state.selectedClient, 0);
    EXPECT_EQ(state.device, DeviceClass{});
    // The number is 2025-01-01 00:00:00 UTC in milliseconds; an exact value can be expected
    // because the services run on a fixed clock.
    EXPECT_EQ(state.talk.lastSavedTime, 1735689600000LL);
    EXPECT_EQ(state.workingTimes, (std::array<qint64, 5>{0, 0, 0, 0, 0}));
    EXPECT_FALSE(state.consoleEnabled);
    EXPECT_EQ(MyHomePageState::title(), QStringLiteral("Vesk Project"));
}

TEST(HomeState, LogKeepsNewestHundredNewestFirst) {
    ensureApp();
    TempServices env(fixedUtcClock());
    MyHomePageState state(env.services);
    // One line more than the log keeps: adding "101" pushes out "1", which leaves "101" first and
    // "2" last.
    for (int i = 1; i <= 101; ++i)
        state.log(QString::number(i));
    ASSERT_EQ(state.logLines.size(), 100);
    EXPECT_EQ(state.logLines.first(), QStringLiteral("101"));
    EXPECT_EQ(state.logLines.last(), QStringLiteral("2"));
    for (int i = 0; i < 250; ++i)
        state.log(QStringLiteral("x"));
    EXPECT_EQ(state.logLines.size(), 100);
}

struct TabCase {
    int index;
    MyHomePageState::Tab body;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// TabCase; otherwise a failure would show the parameter as raw bytes.
void PrintTo(const TabCase& c, std::ostream* os) {
    *os << "Position" << c.index;
}
class TabDispatch : public testing::TestWithParam<TabCase> {};
TEST_P(TabDispatch, OnlyZeroAndTwoLeaveHome) {
    EXPECT_EQ(MyHomePageState::getBody(GetParam().index), GetParam().body);
}
using Tab = MyHomePageState::Tab;
INSTANTIATE_TEST_SUITE_P(Positions, TabDispatch,
                         testing::Values(TabCase{0, Tab::FilesTab}, TabCase{1, Tab::HomeTab},
                                         TabCase{2, Tab::SettingsTab}, TabCase{3, Tab::HomeTab},
                                         TabCase{-1, Tab::HomeTab}, TabCase{99, Tab::HomeTab}),
                         SpelledName());

TEST(HomeState, ManyChangesBeforeAFrameGiveOneRedraw) {
    ensureApp();
    TempServices env(fixedUtcClock());
    MyHomePageState state(env.services);
    // The spy counts from its construction on, so it has to exist before the first change.
    QSignalSpy spy(&state, &MyHomePageState::changed);
    state.log(QStringLiteral("a"));
    state._onBottomTapped(0);
    state.log(QStringLiteral("b"));
    EXPECT_EQ(spy.count(), 0); // applied at once, drawn later
    EXPECT_EQ(state.tabIndex, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    // This change comes right after a redraw, so its signal may be held back until a frame has
    // passed. Hence the wait with a time limit instead of a single processEvents.
    state._onBottomTapped(2);
    EXPECT_TRUE(spy.wait(1000));
    EXPECT_EQ(spy.count(), 2);
}

// A stream of changes (the lines of a read come by the thousand a second) is drawn once a
// frame, not once a change.
TEST(HomeState, AStreamOfChangesIsDrawnOnceAFrame) {
    ensureApp();
    TempServices env(fixedUtcClock());
    MyHomePageState state(env.services);
    QSignalSpy spy(&state, &MyHomePageState::changed);
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 3000; ++i) {
        state.log(QStringLiteral("line %1").arg(i));
        // Running the loop after each line gives the state 3000 chances to redraw. Without this,
        // the changes would merge merely because the loop never ran, and the frame limit would go
        // untested.
        QCoreApplication::processEvents();
    }
    // The limit follows the measured time, so a slow machine raises it instead of failing. With a
    // frame of 20 ms and a run of 105 ms, for example, frames is 105 / 20 + 1 = 6 and up to 7
    // signals pass.
    const qint64 frames = elapsed.elapsed() / MyHomePageState::kFrameMs + 1;
    EXPECT_GE(spy.count(), 1);
    EXPECT_LE(spy.count(), frames + 1) << "in " << elapsed.elapsed() << " ms";
    EXPECT_EQ(state.loggedLines, 3000);
    EXPECT_EQ(state.logLines.size(), 100);
}
// The ticker asks a selected instrument whose model is not known yet for "info", every tick,
// each time starting a new exchange; with nothing selected it only redraws.
TEST(HomeState, TickerAsksTheSelectedUnknownInstrumentForInfo) {
    ensureApp();
    ReceivePort worker;
    QStringList sent;
    worker.listen([&](const PortMessage& m) { sent.append(m.text); });
    TempServices env(fixedUtcClock());
    MyHomePageState state(env.services);
    // No server runs here: the test's own port takes the worker's place, so what the page sends
    // ends up in `sent`.
    state.mainMessage = worker.sendPort();

    state.tick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(state.talk, TalkClass{});

    state.selectedClient = 3;
    // Leftovers of a half-finished exchange. The next tick has to clear all three, or old text
    // would run into the new reply.
    state.talk.response = QStringLiteral("half\n");
    state.talk.lineCount = 2;
    state.talk.ok = true;
    state.tick();
    state.tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, (QStringList{"info", "info"}));
    EXPECT_EQ(state.talk.command, QStringLiteral("info"));
    EXPECT_EQ(state.talk.response, QString());
    EXPECT_EQ(state.talk.lineCount, 0);
    EXPECT_FALSE(state.talk.ok);

    // Once an info reply has set the model, the ticker stops asking.
    state.device.model = 5;
    state.tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(sent.size(), 2);
}
} // namespace

#include "shell/platform_services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace {
// Runs `fn` with stderr redirected into a temporary file and returns what it wrote.
QString captureStderr(const std::function<void()>& fn) {
    QTemporaryFile file;
    file.open();
    // Text already buffered must go to the real stderr before the switch; the second flush below
    // likewise pushes out what `fn` wrote before descriptor 2 is put back.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // Descriptor 2 shared its file offset with this file, so the position is now behind the
    // captured text and reading has to start again from 0.
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

TEST(PlatformServices, FailureIsOnePlainSentenceAndStartGoesOn) {
    bool ok = true;
    const QString out = captureStderr([&] {
        ok = registerPlatformService(QStringLiteral("the screen may dim or lock during a session"),
                                     [] { return QStringLiteral("no session bus"); });
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, QStringLiteral("no session bus: the screen may dim or lock during a session\n"));

    // An empty string from the callback means success: the call returns true and prints nothing.
    const QString quiet =
        captureStderr([&] { ok = registerPlatformService(QStringLiteral("x"), [] { return QString(); }); });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(quiet.isEmpty());
}

TEST(PlatformServices, MissingMailHelperSaysWhatSharingDoesInstead) {
    QTemporaryDir emptyPath;
    ASSERT_TRUE(emptyPath.isValid());
    // PATH belongs to the whole process, so it is replaced by an empty directory only for this one
    // call and put back before anything is checked.
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    const QString out = captureStderr([] { registerCorePlatformServices(); });
    qputenv("PATH", savedPath);
    // The output is searched line by line, since other services may report failures of their own
    // on the machine running the test.
    EXPECT_TRUE(out.split(QLatin1Char('\n'))
                    .contains(QStringLiteral("xdg-email not found: sharing opens the file's folder instead")))
        << out.toStdString();
}
} // namespace
