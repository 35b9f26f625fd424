// vesk-cli mux (the readings as a subtitle track), the offsets remembered beside videos and
// several clips at once, on real videos that ffmpeg makes in the test.
#include "video_cli_test_util.h"

#include "subtitles/burn.h"
#include "subtitles/video_offset.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace subtest;
using namespace videotest;

namespace {
// The speed each second of a subtitle file shows.
QList<int> speeds(const QString& assPath) {
    QList<int> out;
    for (const QString& line : dialogueLines(readFile(assPath)))
        if (line.contains(QLatin1String(",Style0,")))
            out.append(line.section(QStringLiteral(" 速度"), 1).toInt());
    return out;
}

struct MuxCase {
    const char* name;
    const char* suffix;
    const char* codec; // the subtitle stream ffprobe lists
};
void PrintTo(const MuxCase& c, std::ostream* os) {
    *os << c.name;
}
class Mux : public testing::TestWithParam<MuxCase> {};

TEST_P(Mux, CopiesTheVideoWithTheReadingsAsASubtitleStream) {
    const MuxCase& c = GetParam();
    Documents docs;
    writeCountingData(docs);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.mp4"));
    ASSERT_TRUE(makeVideo(in, {640, 360, 3, kVideoStartUtc, true}));
    const QString out = dir.filePath(QStringLiteral("out, [track].") + QLatin1String(c.suffix));
    const ToolRun r =
        runCli(docs.env.documents(), {QStringLiteral("mux"), QStringLiteral("--video"), in,
                                      QStringLiteral("--output"), out, QStringLiteral("--offset=2")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), out);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2)
        << "a work file is left: "
        << QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden).join(' ').toStdString();

    // The picture and the sound as they were (copied, not re-encoded), and a subtitle stream.
    const ToolRun streams =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_type,codec_name"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), out});
    EXPECT_EQ(streams.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("h264,video"), QStringLiteral("aac,audio"),
                           QLatin1String(c.codec) + QStringLiteral(",subtitle")}));
    const ProbedStream before = probe(in), after = probe(out);
    EXPECT_NEAR(after.duration, before.duration, 0.15);

    // The track's text: each second's readings, 2 s later on the data's clock.
    const ToolRun text = runTool(QStringLiteral("ffmpeg"),
                                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), out,
                                  QStringLiteral("-map"), QStringLiteral("0:s:0"), QStringLiteral("-f"),
                                  QStringLiteral("srt"), QStringLiteral("pipe:1")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("2025-03-01 10:00:12 深度13.0 速度12")))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("2025-03-01 10:00:14 深度15.0 速度14")))
        << text.out.toStdString();

    // And a player that shows the track draws them: ffmpeg's subtitles filter over the copy
    // lights the foot of the black picture, which the copy itself leaves black.
    const GreyFrame plain = greyFrame({QStringLiteral("-i"), out}, 640, 360, 1.5);
    const GreyFrame shown = greyFrame({QStringLiteral("-i"), out}, 640, 360, 1.5,
                                      QStringLiteral("subtitles=filename=") + ffmpegFilterPath(out));
    ASSERT_FALSE(shown.pixels.isEmpty());
    EXPECT_TRUE(brightBox(plain).empty());
    const Box box = brightBox(shown);
    ASSERT_FALSE(box.empty()) << "no readings drawn";
    EXPECT_GT(box.top, 180) << "the readings sit in the lower half";
}

INSTANTIATE_TEST_SUITE_P(Containers, Mux,
                         testing::Values(MuxCase{"matroska keeps ASS", "mkv", "ass"},
                                         MuxCase{"mp4 takes mov_text", "mp4", "mov_text"}),
                         [](const testing::TestParamInfo<MuxCase>& info) {
                             return caseName(info.param.name);
                         });

TEST(Mux, RefusesWhatItCannotWriteAndLeavesTheOutputsLinkAlone) {
    Documents docs;
    writeCountingData(docs);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.mp4"));
    ASSERT_TRUE(makeVideo(in, {160, 120, 2, kVideoStartUtc}));
    ToolRun r =
        runCli(docs.env.documents(), {QStringLiteral("mux"), QStringLiteral("--video"), in,
                                      QStringLiteral("--output"), dir.filePath(QStringLiteral("out.avi"))});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String(".mkv"))) << r.err.toStdString();

    // A link where the output goes: the run replaces it with the video, the file it pointed to
    // stays as it was.
    const QString target = dir.filePath(QStringLiteral("precious.txt"));
    writeFile(target, "keep");
    const QString out = dir.filePath(QStringLiteral("out.mkv"));
    ASSERT_TRUE(QFile::link(target, out));
    r = runCli(docs.env.documents(),
               {QStringLiteral("mux"), QStringLiteral("--video"), in, QStringLiteral("--output"), out});
    EXPECT_EQ(r.exitCode, 1) << "an existing name needs --force";
    r = runCli(docs.env.documents(), {QStringLiteral("mux"), QStringLiteral("--video"), in,
                                      QStringLiteral("--output"), out, QStringLiteral("--force")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(target), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(out).isSymLink());
    EXPECT_GT(QFileInfo(out).size(), 1000);

    // A dangling link is a name taken too, as for burn.
    const QString dangling = dir.filePath(QStringLiteral("dangling.mkv"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.mkv")), dangling));
    r = runCli(docs.env.documents(),
               {QStringLiteral("mux"), QStringLiteral("--video"), in, QStringLiteral("--output"), dangling});
    EXPECT_EQ(r.exitCode, 1) << "a dangling link needs --force";
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone.mkv"))));
}

TEST(Mux, CtrlCLeavesNoFile) {
    Documents docs;
    writeCountingData(docs);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("long.mp4"));
    ASSERT_TRUE(makeVideo(in, {640, 360, 60, kVideoStartUtc, false, "testsrc2", 25}));
    const QString out = dir.filePath(QStringLiteral("out.mkv"));
    QProcess p;
    p.start(QStringLiteral(VESK_CLI_PATH),
            {QStringLiteral("--documents"), docs.env.documents(), QStringLiteral("mux"),
             QStringLiteral("--video"), in, QStringLiteral("--output"), out});
    ASSERT_TRUE(p.waitForStarted());
    // The interrupt comes as soon as ffmpeg's private folder is there (or after the run, which
    // the exit status then tells).
    const bool started = waitFor(
        [&] {
            return !QDir(dir.path())
                        .entryList({QStringLiteral(".out.mkv.part-*")}, QDir::Dirs | QDir::Hidden)
                        .isEmpty() ||
                   p.state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(started);
    if (p.state() == QProcess::NotRunning)
        GTEST_SKIP() << "the copy ended before the interrupt could come";
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    if (p.exitCode() == 0)
        GTEST_SKIP() << "the copy ended before the interrupt reached it";
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("long.mp4")});
}

TEST(RememberedOffsets, SubtitlesOfSeveralClipsTakeTheirOwnElseTheCamerasElseTheGivenOne) {
    Documents docs;
    writeCountingData(docs);
    QTemporaryDir dir;
    // Three clips of one camera, 3 s each, the second starting 20 s after the first.
    const QString a = dir.filePath(QStringLiteral("a.mp4")), b = dir.filePath(QStringLiteral("b.mp4")),
                  c = dir.filePath(QStringLiteral("c.mp4"));
    ASSERT_TRUE(makeVideo(a, {160, 120, 3, kVideoStartUtc}));
    ASSERT_TRUE(makeVideo(b, {160, 120, 3, QStringLiteral("2025-03-01T02:00:30.000000Z")}));
    ASSERT_TRUE(makeVideo(c, {160, 120, 3, QStringLiteral("2025-03-01T02:00:40.000000Z")}));
    // b was lined up in the application (2 s), and c on its own (-3 s).
    QString error;
    ASSERT_TRUE(writeVideoOffset(b, 2000, &error));
    ASSERT_TRUE(writeVideoOffset(c, -3000, &error));
    const QStringList all{QStringLiteral("subtitles"),
                          QStringLiteral("--video"),
                          a,
                          QStringLiteral("--video"),
                          b,
                          QStringLiteral("--video"),
                          c};
    ToolRun r = runCli(docs.env.documents(), all);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString assA = dir.filePath(QStringLiteral("a.ass")), assB = dir.filePath(QStringLiteral("b.ass")),
                  assC = dir.filePath(QStringLiteral("c.ass"));
    EXPECT_EQ(r.out, assA + QLatin1Char('\n') + assB + QLatin1Char('\n') + assC + QLatin1Char('\n'));
    EXPECT_EQ(speeds(assA), (QList<int>{12, 13, 14})); // the camera's, from b
    EXPECT_EQ(speeds(assB), (QList<int>{32, 33, 34}));
    EXPECT_EQ(speeds(assC), (QList<int>{37, 38, 39}));
    EXPECT_TRUE(r.err.contains(QLatin1String("a.mp4: offset 2s (the camera's, remembered for b.mp4)")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("c.mp4: offset -3s (remembered in c.mp4.vesk)")))
        << r.err.toStdString();

    // An offset given for the run is every clip's; the files exist now, so --force.
    r = runCli(docs.env.documents(),
               all + QStringList{QStringLiteral("--offset=-1"), QStringLiteral("--force")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(speeds(assA), (QList<int>{9, 10, 11}));
    EXPECT_EQ(speeds(assC), (QList<int>{39, 40, 41}));

    // Refused before anything is written: an existing output, one --output for several clips.
    writeFile(assB, "mine");
    r = runCli(docs.env.documents(), all);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(speeds(assA), (QList<int>{9, 10, 11}));
    r = runCli(docs.env.documents(), all + QStringList{QStringLiteral("--output=x.ass")});
    EXPECT_EQ(r.exitCode, 2);

    // burn and mux take the remembered offset of their one video too.
    const QString muxed = dir.filePath(QStringLiteral("c.mkv"));
    r = runCli(docs.env.documents(),
               {QStringLiteral("mux"), QStringLiteral("--video"), c, QStringLiteral("--output"), muxed});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const ToolRun text = runTool(QStringLiteral("ffmpeg"),
                                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), muxed,
                                  QStringLiteral("-f"), QStringLiteral("srt"), QStringLiteral("pipe:1")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("速度37"))) << text.out.toStdString();
}
} // namespace
