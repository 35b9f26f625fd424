#include "qt_test_app.h"
#include "screens/home_build.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {
const QTimeZone kZone(QByteArrayLiteral("Asia/Shanghai"));
const qint64 kNow = QDateTime(QDate(2025, 3, 10), QTime(10, 30, 40, 600), kZone).toMSecsSinceEpoch();
qint64 today(int h, int m) { return QDateTime(QDate(2025, 3, 10), QTime(h, m), kZone).toMSecsSinceEpoch(); }

class Controls : public testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        QCoreApplication::setOrganizationName(QStringLiteral("VeskTest"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }
    QTemporaryDir m_dir;
    MyHomeStateBuilder page{Clock::fixed(kNow, kZone)};
};

TEST_F(Controls, StartCommandCarriesSlotsAheadInSlotOrder)
{
    EXPECT_EQ(page.buildStartCommand(kNow),
              QStringLiteral("start %1 %2 3").arg(kNow).arg(kNow + 1000));
    page.workingTimes = {kNow + 5000, kNow - 1, 0, kNow, kNow + 2000};
    page.powerModes = {1, 2, 3, 0, 2};
    EXPECT_EQ(page.buildStartCommand(kNow), QStringLiteral("start %1 %2 1 %1 0 %3 2")
                                                .arg(kNow).arg(kNow + 5000).arg(kNow + 2000));
}

TEST_F(Controls, ScheduleDialogStartsFromSlotOrFiveMinutesAhead)
{
    page.workingTimes[0] = today(14, 5);
    page.powerModes[0] = 1;
    EXPECT_EQ(page.selectTime(0), (QVariantMap{{"hour", 14}, {"minute", 5}, {"power", 1}}));

    page.workingTimes[1] = kNow;  // now itself is not ahead
    EXPECT_EQ(page.selectTime(1), (QVariantMap{{"hour", 10}, {"minute", 35}, {"power", 3}}));
    EXPECT_EQ(page.powerModes[1], 3);  // set at once, even if the dialog is cancelled
}

TEST_F(Controls, ConfirmPlansNextOccurrenceStoresAndUnlocksConsole)
{
    page.confirmSelectTime(0, 10, 30, 2);  // current minute: today, already past
    EXPECT_EQ(page.workingTimes[0], today(10, 30));
    EXPECT_EQ(page.getCountDown(0), QStringLiteral("无效时间"));
    EXPECT_FALSE(page.consoleEnabled);

    page.confirmSelectTime(1, 6, 12, 1);  // earlier than now: tomorrow
    EXPECT_EQ(page.workingTimes[1], today(6, 12) + 86400000);
    EXPECT_EQ(page.powerModes[1], 1);
    EXPECT_TRUE(page.consoleEnabled);

    MyHomeStateBuilder restarted{Clock::fixed(kNow, kZone)};
    restarted.loadConfig();
    EXPECT_EQ(restarted.workingTimes[0], today(10, 30));
    EXPECT_EQ(restarted.workingTimes[1], today(6, 12) + 86400000);
    EXPECT_EQ(restarted.workingTimes[2], 0);
    EXPECT_EQ(restarted.powerModes[1], 0);  // power modes are never stored
}

struct DepthCase { double value; const char* command; };
class SetDepth : public testing::TestWithParam<DepthCase> {};
TEST_P(SetDepth, LowThirtyTwoBitsInTwoHalves)
{
    EXPECT_EQ(MyHomePageState::setDepthCommand(GetParam().value), QString::fromUtf8(GetParam().command));
}
INSTANTIATE_TEST_SUITE_P(Table, SetDepth, testing::Values(
    DepthCase{0.0, "set 100 0 0"}, DepthCase{12.345, "set 100 0 493"}, DepthCase{0.024, "set 100 0 0"},
    DepthCase{-0.024, "set 100 0 0"}, DepthCase{1638.4, "set 100 1 0"}, DepthCase{-1, "set 100 65535 65496"},
    DepthCase{1e300, "set 100 65535 65535"}));

struct ParseCase { const char* text; int result; };
class WriteDepthConfirm : public testing::TestWithParam<ParseCase> {};
TEST_P(WriteDepthConfirm, ParsesTheStandardDecimalForm)
{
    MyHomeStateBuilder page{Clock::fixed(kNow, kZone)};
    EXPECT_EQ(page.confirmWriteDepth(QString::fromUtf8(GetParam().text)), GetParam().result) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(Table, WriteDepthConfirm, testing::Values(
    ParseCase{"0.0", 1}, ParseCase{" 12.5 ", 1}, ParseCase{"-3", 1}, ParseCase{"1e3", 1}, ParseCase{".5", 1},
    ParseCase{"5.", 1}, ParseCase{"", 0}, ParseCase{"abc", 0}, ParseCase{"1,5", 0}, ParseCase{"1.2.3", 0},
    ParseCase{"NaN", 2}, ParseCase{"-Infinity", 2}, ParseCase{"Infinity", 2}, ParseCase{"0x10", 0}));
} // namespace
