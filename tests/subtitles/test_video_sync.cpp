// The video view's offset steps and keys, on its state alone (no display, no player).
#include "subtitle_test_util.h"

#include "subtitles/page/video_sync.h"

#include <gtest/gtest.h>

using namespace subtest;

namespace {
// A state opened on a made-up ten-second clip. The stream facts are filled in by hand, so no media
// file has to be probed for them.
struct Open {
    Documents docs;
    Clock clock = pinnedClock();
    // Built from docs and clock, so it must stay declared after both: members are initialised in
    // declaration order.
    VideoSyncState sync{docs.files(), clock};
    Open() {
        VideoInfo info;
        info.width = 1280;
        info.height = 720;
        info.durationMs = 10000;
        info.frameRateNum = 30000; // 29.97 frames a second: a frame is 33.37 ms
        info.frameRateDen = 1001;
        sync.open({QStringLiteral("/nowhere/clip.mp4"), info, kT0, 0, std::nullopt, RecordClock::Instrument});
    }
};

// Finds a step by name, so the cases don't depend on the order of the list. An unknown name
// records a failure but does not stop the test, and the caller gets -1.
int stepIndex(const char* name) {
    const QVariantList steps = VideoSyncState::offsetSteps();
    for (int i = 0; i < steps.size(); ++i)
        if (steps[i].toMap().value(QStringLiteral("name")).toString() == QLatin1String(name))
            return i;
    ADD_FAILURE() << "no step " << name;
    return -1;
}

TEST(VideoSync, OffsetStepsAndKeysMoveTheOffsetBothWays) {
    struct Case {
        const char* step; // a button, or null for a key
        int key;
        Qt::KeyboardModifiers modifiers;
        // In milliseconds. A frame is 1001/30000 s, or 33.37 ms, and counts as 33 in the
        // whole-millisecond offset.
        qint64 delta;
    };
    const Case cases[] = {
        {"plusFrame", 0, {}, 33},
        {"minusFrame", 0, {}, -33},
        {"plusTenth", 0, {}, 100},
        {"minusTenth", 0, {}, -100},
        {"plusSecond", 0, {}, 1000},
        {"minusSecond", 0, {}, -1000},
        {"plusMinute", 0, {}, 60000},
        {"minusMinute", 0, {}, -60000},
        {"plusHour", 0, {}, 3600000},
        {"minusHour", 0, {}, -3600000},
        {nullptr, Qt::Key_Up, {}, 100},
        {nullptr, Qt::Key_Down, Qt::ShiftModifier, -1000},
        {nullptr, Qt::Key_Up, Qt::ControlModifier, 33},
        {nullptr, Qt::Key_PageDown, {}, -60000},
        {nullptr, Qt::Key_PageUp, Qt::ControlModifier, 3600000},
    };
    for (const Case& c : cases) {
        // A new state for each case: the offset starts from zero, so the deltas don't add up from
        // one case to the next.
        Open open;
        SCOPED_TRACE(c.step ? c.step : "key");
        if (c.step)
            open.sync.applyOffsetStep(stepIndex(c.step));
        else
            EXPECT_TRUE(open.sync.key(c.key, static_cast<int>(c.modifiers)));
        EXPECT_EQ(open.sync.offsetMs(), c.delta);
    }
    // Down from zero is negative, and the text says so.
    Open open;
    open.sync.applyOffsetStep(stepIndex("minusHour"));
    // The two steps add up to -3601000 ms. The sign stands once in front, and the hours, minutes
    // and seconds are those of the absolute value.
    open.sync.applyOffsetStep(stepIndex("minusSecond"));
    EXPECT_EQ(open.sync.offsetText(), QStringLiteral("-1 小时 0 分 1.000 秒"));
}

TEST(VideoSync, FrameStepsLandOnEachFrameAndStayInsideTheVideo) {
    Open open;
    // Frame by frame: each step shows the next frame, none skipped, none shown twice.
    for (int frame = 1; frame <= 40; ++frame) {
        open.sync.stepFrames(1);
        // Rounding could break this: frame 3 starts at 100.1 ms, so a position cut to 100 ms would
        // still lie in frame 2.
        ASSERT_EQ(open.sync.positionText().section(QStringLiteral("第 "), 1),
                  QStringLiteral("%1 帧").arg(frame));
    }
    // Far more steps back than the forty taken, so the position has to stop at zero.
    open.sync.stepFrames(-1000);
    EXPECT_EQ(open.sync.positionMs(), 0);
    open.sync.stepFrames(100000);
    EXPECT_LT(open.sync.positionMs(), 10000);
    // The last position must be less than one frame length (33.37 ms, rounded up to 34) from the
    // end.
    EXPECT_GT(open.sync.positionMs(), 10000 - 34);
    EXPECT_FALSE(open.sync.key(Qt::Key_A, 0));
}
} // namespace
