// The range dialog's video controls and the burn-in as the page runs them, on real videos.
#include "screens/page/home_build.h"
#include "subtitles/video_offset.h"
#include "video_test_util.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
using namespace subtest;
using namespace videotest;

// The speed of the record at kT0 + k s is k.
void writeCountingData(const Documents& docs) {
    QByteArray bytes;
    for (int k = 0; k < 30; ++k) {
        const QByteArray hex =
            QByteArray("00 00 00 01 00 ") + QByteArray::number(k, 16).rightJustified(2, '0');
        bytes += record(kT0 + 1000LL * k, hex.constData());
    }
    writeFile(docs.data(QStringLiteral("7-5.txt")), bytes);
}

QString valueText(const QVariantMap& v, const char* suffix) {
    auto get = [&](const char* key) { return v.value(QLatin1String(key) + QLatin1String(suffix)).toInt(); };
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(get("year"))
        .arg(get("month"), 2, 10, QLatin1Char('0'))
        .arg(get("day"), 2, 10, QLatin1Char('0'))
        .arg(get("hour"), 2, 10, QLatin1Char('0'))
        .arg(get("minute"), 2, 10, QLatin1Char('0'))
        .arg(get("second"), 2, 10, QLatin1Char('0'));
}

// A two-second clip that starts 10.25 s after kT0 by its own clock (Matroska keeps the
// milliseconds of its start; MP4 holds whole seconds).
struct Clip {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("clip.mkv"));
    bool made = makeVideo(path, {320, 240, 2, QStringLiteral("2025-03-01T02:00:10.250000Z")});
};

TEST(VideoRange, PickersFollowTheVideoAndTheRunGoesBesideIt) {
    Documents docs;
    writeCountingData(docs);
    Clip clip;
    ASSERT_TRUE(clip.made);
    MyHomeStateBuilder page(docs.services());
    ASSERT_TRUE(page.ffmpegAvailable());

    const QVariantMap values =
        page.chooseVideo(QUrl::fromLocalFile(clip.path).toString(), page.rangeDefaults());
    ASSERT_TRUE(page.videoChosen()) << page.videoText().toStdString();
    EXPECT_EQ(valueText(values, "1"), QStringLiteral("2025-03-01 10:00:10"));
    EXPECT_EQ(valueText(values, "2"), QStringLiteral("2025-03-01 10:00:12"));
    EXPECT_EQ(page.videoText(),
              QStringLiteral("视频 clip.mkv：320×240，时长 00:00:02，开始于 2025-03-01 10:00:10"));
    // The pickers hold whole seconds; the start's milliseconds are used all the same.
    EXPECT_TRUE(page.rangeNote(values).contains(QStringLiteral("250 毫秒")))
        << page.rangeNote(values).toStdString();

    // The data clock runs 3 s behind the camera's: video second 0 samples kT0 + 7.25 s.
    page.setVideoOption(QStringLiteral("offset"), QStringLiteral("-3"));
    page.setVideoOption(QStringLiteral("burn"), true);
    ASSERT_EQ(page.checkRange(values), MyHomePageState::RangeAccepted);
    std::optional<bool> written;
    page.generateSub(values, [&](bool w) { written = w; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 30000));
    ASSERT_TRUE(*written);
    const QString subtitles = clip.dir.filePath(QStringLiteral("clip.ass"));
    const QStringList lines = dialogueLines(readFile(subtitles));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(",2025-03-01 10:00:07 深度1.0 速度7")))
        << lines[0].toStdString();
    EXPECT_TRUE(readFile(subtitles).contains("PlayResX: 320\nPlayResY: 240\n"));

    // The burn-in follows with its own dialog and ends with a short message.
    EXPECT_TRUE(page.burning);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.burning; }, 60000));
    EXPECT_EQ(page.notice.text, QStringLiteral("已烧录到 clip_subtitled.mkv"));
    const ProbedStream burned = probe(clip.dir.filePath(QStringLiteral("clip_subtitled.mkv")));
    EXPECT_EQ(burned.width, 320);
    EXPECT_EQ(burned.height, 240);

    // Both files exist now: the dialog asks before a second run overwrites them.
    EXPECT_EQ(page.checkRange(values), MyHomePageState::RangeOverwrite);
}

// Two clips of one camera, one with its offset remembered beside it: each gets its subtitles
// beside it with the offset it is due, then a copy with them as a track.
TEST(VideoRange, SeveralClipsEachGetTheirSubtitlesAndTrack) {
    Documents docs;
    writeCountingData(docs);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.mp4")),
                  second = dir.filePath(QStringLiteral("b.mp4"));
    ASSERT_TRUE(makeVideo(first, {160, 120, 2, QStringLiteral("2025-03-01T02:00:02.000000Z")}));
    ASSERT_TRUE(makeVideo(second, {160, 120, 2, QStringLiteral("2025-03-01T02:00:10.000000Z")}));
    QString error;
    ASSERT_TRUE(writeVideoOffset(first, 1200, &error)) << error.toStdString();
    ASSERT_TRUE(writeVideoOffset(second, -2000, &error)) << error.toStdString();
    MyHomeStateBuilder page(docs.services());

    const QVariantMap values =
        page.chooseVideos({first, QUrl::fromLocalFile(second).toString()}, page.rangeDefaults());
    ASSERT_EQ(page.videoClips.size(), 2);
    EXPECT_EQ(page.videoClipLines(),
              (QStringList{QStringLiteral("a.mp4：时差 +1.200 秒（此片段单独设定）"),
                           QStringLiteral("b.mp4：时差 -2.000 秒（此片段单独设定）")}));
    page.setVideoOption(QStringLiteral("mux"), true);
    ASSERT_EQ(page.checkRange(values), MyHomePageState::RangeAccepted);

    std::optional<bool> written;
    page.generateSub(values, [&](bool w) { written = w; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value() && !page.burning; }, 60000));
    ASSERT_TRUE(*written);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page.notice.text == QStringLiteral("已为 2 个片段写入字幕"); }, 60000))
        << page.notice.text.toStdString();
    // Each clip's second 0 is its start plus its own offset on the data's clock.
    const QStringList a = dialogueLines(readFile(dir.filePath(QStringLiteral("a.ass"))));
    const QStringList b = dialogueLines(readFile(dir.filePath(QStringLiteral("b.ass"))));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_TRUE(a[0].endsWith(QStringLiteral(",2025-03-01 10:00:03 深度1.0 速度3"))) << a[0].toStdString();
    EXPECT_TRUE(b[0].endsWith(QStringLiteral(",2025-03-01 10:00:08 深度1.0 速度8"))) << b[0].toStdString();
    for (const QString& name : {QStringLiteral("a_track.mkv"), QStringLiteral("b_track.mkv")}) {
        const ToolRun streams =
            runTool(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("stream=codec_type,codec_name"), QStringLiteral("-of"),
                     QStringLiteral("csv=p=0"), dir.filePath(name)});
        EXPECT_EQ(streams.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                  (QStringList{QStringLiteral("h264,video"), QStringLiteral("ass,subtitle")}))
            << name.toStdString();
    }

    // Typed in the dialog, an offset is every clip's; the dialog asks before overwriting.
    page.setVideoOption(QStringLiteral("offset"), QStringLiteral("-3"));
    EXPECT_EQ(page.clipOffset(0), -3000);
    EXPECT_EQ(page.clipOffset(1), -3000);
    EXPECT_EQ(page.checkRange(values), MyHomePageState::RangeOverwrite);
}

TEST(VideoRange, CancelledBurnLeavesNoVideoAndSaysSo) {
    Documents docs;
    Clip clip;
    ASSERT_TRUE(clip.made);
    MyHomeStateBuilder page(docs.services());
    const QVariantMap values = page.chooseVideo(clip.path, page.rangeDefaults());
    page.setVideoOption(QStringLiteral("burn"), true);
    std::optional<bool> written;
    page.generateSub(values, [&](bool w) { written = w; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 30000));
    ASSERT_TRUE(page.burning);
    page.cancelBurn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.burning; }, 30000));
    EXPECT_EQ(page.notice.text, QStringLiteral("烧录已取消，没有留下视频文件"));
    EXPECT_EQ(QDir(clip.dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("clip.ass"), QStringLiteral("clip.mkv")}));
}

// A camera on local time (Shanghai) whose file says UTC: the dialog says the video lies eight
// hours after the data and which offset puts it right; with that offset, nothing.
TEST(VideoRange, TheDialogCatchesACameraOnLocalTime) {
    Documents docs;
    writeCountingData(docs);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("local.mp4"));
    ASSERT_TRUE(makeVideo(path, {320, 240, 2, QStringLiteral("2025-03-01T10:00:10.000000Z")}));
    MyHomeStateBuilder page(docs.services());
    std::optional<bool> listed;
    page.refreshFileList([&] { listed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value(); }, 10000));
    const QVariantMap values = page.chooseVideo(path, page.rangeDefaults());
    ASSERT_TRUE(page.videoChosen()) << page.videoText().toStdString();
    EXPECT_TRUE(page.rangeNote(values).contains(QStringLiteral(
        "视频开始于最后一条记录之后 7 小时 59 分；若相机时钟设的是本地时间，时差填 -8h 即落在 7-5.txt 内")))
        << page.rangeNote(values).toStdString();
    page.setVideoOption(QStringLiteral("offset"), QStringLiteral("-8h"));
    EXPECT_FALSE(page.rangeNote(values).contains(QStringLiteral("视频开始于")))
        << page.rangeNote(values).toStdString();
}

TEST(VideoRange, WhatTheDialogSaysOfABadOffsetAFileAndMissingFfmpeg) {
    Documents docs;
    Clip clip;
    ASSERT_TRUE(clip.made);
    MyHomeStateBuilder page(docs.services());
    QVariantMap values = page.chooseVideo(clip.path, page.rangeDefaults());
    page.setVideoOption(QStringLiteral("offset"), QStringLiteral("2,5"));
    EXPECT_EQ(page.checkRange(values), MyHomePageState::RangeBadOffset);
    EXPECT_TRUE(page.rangeNote(values).contains(QStringLiteral("时差须是秒数")))
        << page.rangeNote(values).toStdString();

    // Not a video: the dialog says why, and the range is the pickers' again.
    const QString text = clip.dir.filePath(QStringLiteral("notes.txt"));
    writeFile(text, "not a video");
    values = page.chooseVideo(text, values);
    EXPECT_FALSE(page.videoChosen());
    EXPECT_TRUE(page.videoText().startsWith(QStringLiteral("无法读取视频：")))
        << page.videoText().toStdString();

    // Without ffmpeg the video controls say what they need; the rest stays.
    page.ffmpegProgram = QStringLiteral("/nonexistent/ffmpeg");
    EXPECT_FALSE(page.ffmpegAvailable());
    EXPECT_EQ(page.fromVideoText(), QStringLiteral("从视频…（需要安装 ffmpeg）"));
    EXPECT_EQ(page.burnText(), QStringLiteral("烧录到视频（需要安装 ffmpeg）"));
    page.ffmpegProgram = QStringLiteral("ffmpeg");
    EXPECT_EQ(page.fromVideoText(), QStringLiteral("从视频…"));
}

TEST(VideoRange, LargeRangeAndNoReadingsAreTold) {
    Documents docs;
    MyHomeStateBuilder page(docs.services());
    QVariantMap values = page.rangeDefaults();
    // A month: hundreds of megabytes, said before the run.
    values.insert(QStringLiteral("year1"), 2025);
    values.insert(QStringLiteral("month1"), 3);
    values.insert(QStringLiteral("day1"), 1);
    values.insert(QStringLiteral("year2"), 2025);
    values.insert(QStringLiteral("month2"), 3);
    values.insert(QStringLiteral("day2"), 31);
    EXPECT_TRUE(
        page.rangeNote(values).contains(QRegularExpression(QStringLiteral("^字幕文件将有约 4\\d\\d MB$"))))
        << page.rangeNote(values).toStdString();

    values.insert(QStringLiteral("day2"), 1);
    values.insert(QStringLiteral("second2"), values.value(QStringLiteral("second1")).toInt() + 3);
    values.insert(QStringLiteral("minute2"), values.value(QStringLiteral("minute1")));
    values.insert(QStringLiteral("hour2"), values.value(QStringLiteral("hour1")));
    EXPECT_EQ(page.rangeNote(values), QString());
    std::optional<bool> written;
    page.generateSub(values, [&](bool w) { written = w; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 30000));
    EXPECT_TRUE(*written);
    EXPECT_EQ(page.notice.text, QStringLiteral("所选区段内没有任何数据记录，字幕中的值都是 #"));
}
} // namespace
