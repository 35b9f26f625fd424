// The offset remembered beside a video, the offsets of several clips of one camera, and what
// ffprobe tells of a video's frames and subtitle streams.
#include "subtitle_test_util.h"

#include "subtitles/video_offset.h"
#include "subtitles/video_probe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace subtest;

namespace {
TEST(VideoOffset, WrittenBesideTheVideoAndReadBack) {
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("dive.mp4"));
    EXPECT_EQ(videoOffsetPath(video), dir.filePath(QStringLiteral("dive.mp4.vesk")));
    // No side file: no offset and nothing wrong.
    StoredOffset none = readVideoOffset(video);
    EXPECT_FALSE(none.offsetMs);
    EXPECT_TRUE(none.error.isEmpty());
    for (const qint64 ms : {qint64{-2400}, qint64{0}, qint64{40}, qint64{-28800000}, qint64{5430123}}) {
        QString error;
        ASSERT_TRUE(writeVideoOffset(video, ms, &error)) << error.toStdString();
        const StoredOffset read = readVideoOffset(video);
        EXPECT_EQ(read.offsetMs, std::optional<qint64>(ms)) << read.error.toStdString();
    }
    // Only the side file is left: its temporary name went with the rename.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("dive.mp4.vesk")});
    // A file a person can read and edit.
    QString error;
    ASSERT_TRUE(writeVideoOffset(video, -2400, &error));
    EXPECT_TRUE(readFile(videoOffsetPath(video)).endsWith("\noffset=-2.4s\n"))
        << readFile(videoOffsetPath(video)).toStdString();
}

TEST(VideoOffset, ALinkUnderTheSideFilesNameIsNeitherFollowedNorWrittenThrough) {
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("dive.mp4"));
    const QString elsewhere = dir.filePath(QStringLiteral("precious.txt"));
    writeFile(elsewhere, "offset=7s\n");
    ASSERT_TRUE(QFile::link(elsewhere, videoOffsetPath(video)));
    const StoredOffset read = readVideoOffset(video);
    EXPECT_FALSE(read.offsetMs);
    EXPECT_TRUE(read.error.contains(QLatin1String("symbolic link"))) << read.error.toStdString();
    QString error;
    ASSERT_TRUE(writeVideoOffset(video, -1200, &error)) << error.toStdString();
    EXPECT_EQ(readFile(elsewhere), QByteArray("offset=7s\n"));
    EXPECT_FALSE(QFileInfo(videoOffsetPath(video)).isSymLink());
    EXPECT_EQ(readVideoOffset(video).offsetMs, std::optional<qint64>(-1200));
}

TEST(VideoOffset, ASideFileThatIsNotOursIsAnErrorNotAnOffset) {
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("dive.mp4"));
    const struct {
        QByteArray content;
        const char* error;
    } cases[] = {
        {"offset=soon\n", "offset:"},
        {"# nothing here\n", "holds no \"offset=\" line"},
        {QByteArray(5000, 'x'), "larger than"},
    };
    for (const auto& c : cases) {
        writeFile(videoOffsetPath(video), c.content);
        const StoredOffset read = readVideoOffset(video);
        EXPECT_FALSE(read.offsetMs) << c.error;
        EXPECT_TRUE(read.error.contains(QLatin1String(c.error))) << read.error.toStdString();
    }
    QFile::remove(videoOffsetPath(video));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("dive.mp4.vesk")));
    EXPECT_FALSE(readVideoOffset(video).error.isEmpty());
}

TEST(ClipOffsets, OwnFirstThenTheCamerasGivenOverridesAll) {
    const QStringList videos{QStringLiteral("a.mp4"), QStringLiteral("b.mp4"), QStringLiteral("c.mp4")};
    const StoredOffset none, own{-2400, {}}, other{3000, {}};
    using S = ClipOffset::Source;
    // b was synced: a and c take its offset as the camera's.
    QList<ClipOffset> got = clipOffsets({none, own, none}, videos, std::nullopt);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].offsetMs, -2400);
    EXPECT_EQ(got[0].source, S::Camera);
    EXPECT_EQ(got[0].from, QStringLiteral("b.mp4"));
    EXPECT_EQ(got[1].source, S::Own);
    EXPECT_EQ(got[2].offsetMs, -2400);
    // c was synced on its own too: it keeps its own; the camera's is the first one given.
    got = clipOffsets({none, own, other}, videos, std::nullopt);
    EXPECT_EQ(got[0].offsetMs, -2400);
    EXPECT_EQ(got[2].offsetMs, 3000);
    EXPECT_EQ(got[2].source, S::Own);
    // Nothing remembered: 0.
    got = clipOffsets({none, none, none}, videos, std::nullopt);
    EXPECT_EQ(got[1].offsetMs, 0);
    EXPECT_EQ(got[1].source, S::None);
    // An offset given for the run is every clip's.
    got = clipOffsets({none, own, other}, videos, 500);
    for (const ClipOffset& c : got) {
        EXPECT_EQ(c.offsetMs, 500);
        EXPECT_EQ(c.source, S::Given);
    }
}

TEST(VideoProbe, FrameRateAndSubtitleStreams) {
    const VideoProbe probe = parseProbeJson(R"({"streams": [
        {"codec_type": "video", "width": 1920, "height": 1080, "avg_frame_rate": "30000/1001",
         "r_frame_rate": "30/1", "duration": "10.0"},
        {"codec_type": "audio"},
        {"codec_type": "subtitle", "codec_name": "ass"},
        {"codec_type": "subtitle", "codec_name": "mov_text"}],
        "format": {"duration": "10.01"}})");
    ASSERT_TRUE(probe.info) << probe.error.toStdString();
    EXPECT_EQ(probe.info->frameRateNum, 30000);
    EXPECT_EQ(probe.info->frameRateDen, 1001);
    EXPECT_EQ(probe.info->subtitleCodecs, (QStringList{QStringLiteral("ass"), QStringLiteral("mov_text")}));
    // A variable-rate video states only its nominal rate.
    const VideoProbe nominal = parseProbeJson(
        R"({"streams": [{"codec_type": "video", "width": 8, "height": 8, "avg_frame_rate": "0/0",
            "r_frame_rate": "25/1"}], "format": {"duration": "1"}})");
    ASSERT_TRUE(nominal.info);
    EXPECT_EQ(nominal.info->frameRateNum, 25);
    EXPECT_TRUE(nominal.info->subtitleCodecs.isEmpty());
}

TEST(VideoProbe, FrameTimesLandInsideTheirFrames) {
    VideoInfo ntsc;
    ntsc.frameRateNum = 30000;
    ntsc.frameRateDen = 1001;
    EXPECT_EQ(ntsc.frameMs(), 33);
    for (qint64 k : {0, 1, 2, 29, 30, 1799, 100000}) {
        const qint64 t = ntsc.frameTimeMs(k);
        EXPECT_EQ(ntsc.frameAt(t), k) << k;
        // Inside frame k: at or after its start, before the next one's.
        EXPECT_GE(t * 30000, k * 1001000);
        EXPECT_LT(t * 30000, (k + 1) * 1001000);
    }
    VideoInfo unknown; // 25 a second
    EXPECT_FALSE(unknown.hasFrameRate());
    EXPECT_EQ(unknown.frameTimeMs(80), 3200);
    EXPECT_EQ(unknown.frameAt(3239), 80);
    EXPECT_EQ(unknown.frameAt(3240), 81);
    EXPECT_EQ(unknown.frameMs(), 40);
}
} // namespace
