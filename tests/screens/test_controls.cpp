/*
 * Tests the schedule, start command and depth entry behind the controls, without a window. Slot
 * times and power modes sit in parallel lists of the page state: the dialog functions fill them,
 * and WorkPlan turns them into the text sent to the instrument. Depth entry is tested in two
 * parts, the number made into a command and the typed text judged as a number. All time comes from
 * a clock fixed at kNow, so "ahead", "past" and "tomorrow" have exact answers.
 */
#include "screens/depth_input.h"
#include "screens/page/home_build.h"
#include "screens/work_plan.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {
const QTimeZone kZone(QByteArrayLiteral("Asia/Shanghai"));
// The 40.6 seconds past the minute matter: a slot planned for 10:30 is already over, though it
// names the current minute.
const qint64 kNow = QDateTime(QDate(2025, 3, 10), QTime(10, 30, 40, 600), kZone).toMSecsSinceEpoch();
qint64 today(int h, int m) {
    return QDateTime(QDate(2025, 3, 10), QTime(h, m), kZone).toMSecsSinceEpoch();
}

class Controls : public testing::Test {
  protected:
    void SetUp() override {
        ensureApp();
        QCoreApplication::setOrganizationName(QStringLiteral("VeskTest"));
        // Sends the user settings to a temporary directory, so a test neither reads nor changes
        // the real ones and starts without those of another test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }
    QTemporaryDir m_dir;
    // The order of these members matters: page is built from env.services, so env has to be
    // constructed before it and destroyed after it.
    TempServices env{Clock::fixed(kNow, kZone)};
    MyHomeStateBuilder page{env.services};
};

TEST_F(Controls, StartCommandCarriesSlotsAheadInSlotOrder) {
    // With no slot ahead the command falls back to a start one second from now in mode 3.
    EXPECT_EQ(WorkPlan::startCommand(page.workingTimes, page.powerModes, kNow),
              QStringLiteral("start %1 %2 3").arg(kNow).arg(kNow + 1000));
    // Slots before now are left out and the others keep their slot order, not their time order. A
    // slot exactly at now still counts here, while the dialog below treats it as no longer ahead.
    page.workingTimes = {kNow + 5000, kNow - 1, 0, kNow, kNow + 2000};
    page.powerModes = {1, 2, 3, 0, 2};
    EXPECT_EQ(WorkPlan::startCommand(page.workingTimes, page.powerModes, kNow),
              QStringLiteral("start %1 %2 1 %1 0 %3 2").arg(kNow).arg(kNow + 5000).arg(kNow + 2000));
}

TEST_F(Controls, ScheduleDialogStartsFromSlotOrFiveMinutesAhead) {
    page.workingTimes[0] = today(14, 5);
    page.powerModes[0] = 1;
    EXPECT_EQ(page.selectTime(0), (QVariantMap{{"hour", 14}, {"minute", 5}, {"power", 1}}));

    page.workingTimes[1] = kNow; // now itself is not ahead
    // Five minutes after 10:30:40 is 10:35:40, of which the dialog shows hour and minute.
    EXPECT_EQ(page.selectTime(1), (QVariantMap{{"hour", 10}, {"minute", 35}, {"power", 3}}));
    EXPECT_EQ(page.powerModes[1], 3); // set at once, even if the dialog is cancelled
}

TEST_F(Controls, ConfirmPlansNextOccurrenceStoresAndUnlocksConsole) {
    // Only a time before the current minute moves to the next day, so 10:30 stays today and its
    // countdown reads as invalid. Such a slot doesn't unlock the console.
    page.confirmSelectTime(0, 10, 30, 2); // current minute: today, already past
    EXPECT_EQ(page.workingTimes[0], today(10, 30));
    EXPECT_EQ(page.getCountDown(0), QStringLiteral("无效时间"));
    EXPECT_FALSE(page.consoleEnabled);

    page.confirmSelectTime(1, 6, 12, 1); // earlier than now: tomorrow
    // Adding 24 hours gives the same time tomorrow because this zone has no clock change on that
    // day.
    EXPECT_EQ(page.workingTimes[1], today(6, 12) + 86400000);
    EXPECT_EQ(page.powerModes[1], 1);
    EXPECT_TRUE(page.consoleEnabled);

    // A second page with services of its own stands in for a restart: what it shows after
    // loadConfig() can only come from storage.
    TempServices restartedEnv(Clock::fixed(kNow, kZone));
    MyHomeStateBuilder restarted{restartedEnv.services};
    restarted.loadConfig();
    EXPECT_EQ(restarted.workingTimes[0], today(10, 30));
    EXPECT_EQ(restarted.workingTimes[1], today(6, 12) + 86400000);
    EXPECT_EQ(restarted.workingTimes[2], 0);
    EXPECT_EQ(restarted.powerModes[1], 0); // power modes are never stored
}

struct DepthCase {
    double value;
    const char* command;
};
class SetDepth : public testing::TestWithParam<DepthCase> {};
// The depth times 40 is cut toward zero and its low 32 bits are sent as two 16-bit halves, high
// half first. 12.345 gives 493.8 and so 0 and 493; 1638.4 gives 65536, so 1 and 0; -1 gives -40,
// in two's complement 65535 and 65496.
TEST_P(SetDepth, LowThirtyTwoBitsInTwoHalves) {
    EXPECT_EQ(DepthInput::setDepthCommand(GetParam().value), QString::fromUtf8(GetParam().command));
}
// gtest finds this through the namespace of its argument, so it has to stay beside DepthCase; a
// failing case then shows its depth, not raw bytes.
void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << c.value;
}
INSTANTIATE_TEST_SUITE_P(Depths, SetDepth,
                         testing::Values(DepthCase{0.0, "set 100 0 0"}, DepthCase{12.345, "set 100 0 493"},
                                         DepthCase{0.024, "set 100 0 0"}, DepthCase{-0.024, "set 100 0 0"},
                                         DepthCase{1638.4, "set 100 1 0"},
                                         DepthCase{-1, "set 100 65535 65496"},
                                         DepthCase{1e300, "set 100 65535 65535"}),
                         SpelledName());

using Depth = MyHomePageState::WriteDepthResult;
struct ParseCase {
    const char* text;
    Depth result;
};
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.text;
}
class WriteDepthConfirm : public testing::TestWithParam<ParseCase> {};
// Spaces around the number, an exponent and a bare leading or trailing point are accepted; a
// decimal comma and hexadecimal are not. NaN and the infinities get a result of their own, apart
// from text that is no number.
TEST_P(WriteDepthConfirm, ParsesTheStandardDecimalForm) {
    TempServices env(Clock::fixed(kNow, kZone));
    MyHomeStateBuilder page{env.services};
    EXPECT_EQ(page.confirmWriteDepth(QString::fromUtf8(GetParam().text)), GetParam().result)
        << GetParam().text;
}
constexpr Depth kSent = Depth::DepthSent, kNotANumber = Depth::DepthNotANumber,
                kNotFinite = Depth::DepthNotFinite;
INSTANTIATE_TEST_SUITE_P(Texts, WriteDepthConfirm,
                         testing::Values(ParseCase{"0.0", kSent}, ParseCase{" 12.5 ", kSent},
                                         ParseCase{"-3", kSent}, ParseCase{"1e3", kSent},
                                         ParseCase{".5", kSent}, ParseCase{"5.", kSent},
                                         ParseCase{"", kNotANumber}, ParseCase{"abc", kNotANumber},
                                         ParseCase{"1,5", kNotANumber}, ParseCase{"1.2.3", kNotANumber},
                                         ParseCase{"NaN", kNotFinite}, ParseCase{"-Infinity", kNotFinite},
                                         ParseCase{"Infinity", kNotFinite}, ParseCase{"0x10", kNotANumber}),
                         SpelledName());
} // namespace
