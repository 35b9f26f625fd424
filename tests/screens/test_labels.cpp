/*
 * Checks the label texts and the visible or enabled conditions that the home page builder works
 * out from its state fields. The tests assign those fields directly and call the getters, so no
 * server is started and no waiting is needed. The clock is pinned to kNow, which makes countdowns
 * and clock differences exact to the millisecond. Parameter tables cover the boundary values,
 * while the plain tests lead one page through several states, so their later checks depend on the
 * earlier assignments.
 */
#include "screens/page/home_build.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {
const QTimeZone kZone(QByteArrayLiteral("Asia/Shanghai"));
// The 600 ms matter for the countdown cases: 299400 ms later is exactly 10:35:40.000, while 999 ms
// later is 10:30:41.599, which must still read 10:30:41.
const qint64 kNow = QDateTime(QDate(2025, 3, 10), QTime(10, 30, 40, 600), kZone).toMSecsSinceEpoch();

// The builder over services of its own (made first, ended last).
struct OwnServices {
    TempServices env{Clock::fixed(kNow, kZone)};
};
// Bases are built in the order they are listed, so env exists before its services reach the
// builder and is destroyed after it. Swapping the two would hand over services that are not built
// yet.
struct Page : OwnServices, MyHomeStateBuilder {
    Page() : MyHomeStateBuilder(env.services) {}
};

struct CountCase {
    qint64 offset;
    qint64 power;
    const char* text;
};
class CountDown : public testing::TestWithParam<CountCase> {};
// The second line holds the power mode and the whole seconds left, padded to ten characters.
// 299400 ms gives 299 and 999 ms gives 0, as fractions are dropped. Offset 0 is still valid, -1 is
// not, and a time on another day gets its date in front.
TEST_P(CountDown, Label) {
    Page page;
    page.workingTimes[1] = kNow + GetParam().offset;
    page.powerModes[1] = GetParam().power;
    EXPECT_EQ(page.getCountDown(1), QString::fromUtf8(GetParam().text));
}
// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// CountCase.
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << "In" << c.offset << "ms";
}
INSTANTIATE_TEST_SUITE_P(Offsets, CountDown,
                         testing::Values(CountCase{299400, 3, "10:35:40\n3      299"},
                                         CountCase{0, 0, "10:30:40\n0        0"},
                                         CountCase{-1, 2, "无效时间"},
                                         CountCase{86400000, 1, "03-11 10:30:40\n1    86400"},
                                         CountCase{999, 1, "10:30:41\n1        0"}),
                         SpelledName());

TEST(CountDown, ZeroSlotIsInvalid) {
    Page page;
    EXPECT_EQ(page.getCountDown(0), QStringLiteral("无效时间"));
}

TEST(StartStopTitle, RecordingThenPlanThenImmediate) {
    Page page;
    EXPECT_EQ(page.getStartStopTitle(), QStringLiteral("立即启动"));
    page.workingTimes[4] = kNow; // equal to now still counts
    EXPECT_EQ(page.getStartStopTitle(), QStringLiteral("按计划启动"));
    // One millisecond in the past is enough for the plan to lapse.
    page.workingTimes[4] = kNow - 1;
    EXPECT_EQ(page.getStartStopTitle(), QStringLiteral("立即启动"));
    page.device.recording = 1;
    EXPECT_EQ(page.getStartStopTitle(), QStringLiteral("停止"));
}

TEST(HomeConditions, DownloadRecordingAndConsole) {
    Page page;
    EXPECT_EQ(page.getReadTitle(), QStringLiteral("读取"));
    EXPECT_TRUE(page.hideRebootButton()); // console not unlocked yet
    page.consoleEnabled = true;
    EXPECT_FALSE(page.hideRebootButton());

    // A get command marks a read as running. Start/stop is then blocked, but the read button stays
    // enabled because it now serves to stop the read.
    page.talk.command = QStringLiteral("get 99 -10");
    EXPECT_EQ(page.getReadTitle(), QStringLiteral("停止读取"));
    EXPECT_FALSE(page.startStopEnabled());
    EXPECT_TRUE(page.readEnabled());
    EXPECT_TRUE(page.hideRebootButton());

    page.talk.command = QStringLiteral("cancel");
    EXPECT_EQ(page.getReadTitle(), QStringLiteral("读取"));
    EXPECT_FALSE(page.hideRebootButton());

    // The console is still unlocked from above, so it is the recording that hides the reboot
    // button here.
    page.device.recording = 1;
    EXPECT_FALSE(page.readEnabled());
    EXPECT_TRUE(page.hideRebootButton());
}

struct VisCase {
    qint64 recording, live, model;
    bool image, liveBox, writeDepth;
};
class HomeVisibility : public testing::TestWithParam<VisCase> {};
// The image needs recording without live output, and the live box needs live output alone. Write
// depth needs recording, live output and model 5 together; model 7 in the same state does not show
// it.
TEST_P(HomeVisibility, ImageLiveBoxAndWriteDepth) {
    Page page;
    page.device.recording = GetParam().recording;
    page.device.liveOutput = GetParam().live;
    page.device.model = GetParam().model;
    EXPECT_EQ(page.recordingImageVisible(), GetParam().image);
    EXPECT_EQ(page.liveVisible(), GetParam().liveBox);
    EXPECT_EQ(page.writeDepthVisible(), GetParam().writeDepth);
}
void PrintTo(const VisCase& c, std::ostream* os) {
    *os << (c.recording ? "Recording" : "Idle") << (c.live ? "Live" : "Quiet") << "Model" << c.model;
}
INSTANTIATE_TEST_SUITE_P(States, HomeVisibility,
                         testing::Values(VisCase{0, 0, 5, false, false, false},
                                         VisCase{1, 0, 5, true, false, false},
                                         VisCase{1, 1, 5, false, true, true},
                                         VisCase{1, 1, 7, false, true, false},
                                         VisCase{0, 1, 5, false, true, false}),
                         PrintedName());

struct ClockCase {
    qint64 diff;
    bool warn;
};
class ClockWarning : public testing::TestWithParam<ClockCase> {};
// The limit is inclusive: 2999 ms passes and 3000 ms warns, in both directions. The offset of
// -kNow puts the device time at 0.
TEST_P(ClockWarning, ThreeSecondsEitherWay) {
    Page page;
    page.device.deviceTime = kNow + GetParam().diff;
    EXPECT_EQ(page.clockWarning(), GetParam().warn);
}
void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << "Off" << c.diff << "ms";
}
INSTANTIATE_TEST_SUITE_P(Offsets, ClockWarning,
                         testing::Values(ClockCase{2999, false}, ClockCase{-2999, false},
                                         ClockCase{3000, true}, ClockCase{-3000, true},
                                         ClockCase{-kNow, true}),
                         SpelledName());

TEST(InfoBlock, BlankInstrumentAndUnshowableClock) {
    Page page;
    EXPECT_EQ(page.getInfoText(),
              QStringLiteral("当前时间: 10:30:40\n仪器时间: \n编号型号: 0-0\n存储空间: 0\n"
                             "固件版本: \n编译日期: \n原始数据: "));
    page.device.deviceTime = 9000000000000000LL; // beyond any calendar date
    page.device.serialNumber = 1234;
    page.device.model = 7;
    // The storage figure is the capacity times 256, so 4 reads as 1024.
    page.device.capacity = 4;
    EXPECT_TRUE(page.getInfoText().contains(QStringLiteral("仪器时间: \n编号型号: 1234-7\n存储空间: 1024")));
}

TEST(InstrumentGrid, ColumnsAndSelection) {
    Page page;
    EXPECT_EQ(page.instrumentColumns(), 2);
    page.clientIds = {4};
    page.clientAddresses = {QStringLiteral("127.0.0.1:5000")};
    // The selection holds a client id, not a position: id 4 is the button at index 0. Ids and
    // addresses are parallel lists and must grow together.
    page.selectedClient = 4;
    EXPECT_EQ(page.instrumentColumns(), 1);
    page.clientIds.append(9);
    page.clientAddresses.append(QStringLiteral("127.0.0.1:5001"));
    EXPECT_EQ(page.instrumentColumns(), 2);
    const auto buttons = page.instrumentButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[0].selected);
    EXPECT_FALSE(buttons[1].selected);
    EXPECT_EQ(buttons[1].label, QStringLiteral("127.0.0.1:5001"));
}

TEST(FilesTab, CardsActionsAndBars) {
    Page page;
    EXPECT_FALSE(page.fileActionActive());
    EXPECT_FALSE(page.trimActive());
    // 1152 bytes are 1.125 KB and read as 1.13 KB. A size of -1 reads as 0 B, and times of 0 are
    // left out of the card.
    page.files = {MyFileInfo{QStringLiteral("1234-7.txt"), kNow - 3600000, kNow, 1152, kNow - 1000},
                  MyFileInfo{QStringLiteral("gone.txt"), 0, 0, -1, 0},
                  MyFileInfo{QStringLiteral("sub_250310_103040.ass"), 0, 0, 2048, 0}};
    page.selectedFile = QStringLiteral("sub_250310_103040.ass");
    EXPECT_TRUE(page.fileActionActive());
    EXPECT_FALSE(page.trimActive());
    const auto cards = page.fileCards();
    EXPECT_EQ(cards[0].detail, QStringLiteral("09:30:40     10:30:40     1.13 KB"));
    EXPECT_EQ(cards[1].detail, QStringLiteral("0 B"));
    EXPECT_TRUE(cards[2].selected);
    page.selectedFile = QStringLiteral("1234-7.txt");
    EXPECT_TRUE(page.trimActive());

    // Ten hours fill the bar, so 5 hours give 0.5 and 12 hours are capped at 1.0.
    EXPECT_DOUBLE_EQ(MyHomeStateBuilder::segmentFraction(5 * 3600000), 0.5);
    EXPECT_DOUBLE_EQ(MyHomeStateBuilder::segmentFraction(12 * 3600000), 1.0);
    EXPECT_DOUBLE_EQ(MyHomeStateBuilder::segmentFraction(0), 0.0);
}
} // namespace
