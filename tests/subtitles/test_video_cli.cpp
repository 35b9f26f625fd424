// vesk-cli subtitles --video and vesk-cli burn on real videos that ffmpeg makes in the test.
#include "video_cli_test_util.h"

#include "subtitles/subtitle_layout.h"
#include "subtitles/video_output.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

using namespace subtest;
using namespace videotest;

namespace {
struct VideoCase {
    const char* name;
    int width, height;
    const char* offset;    // --offset, or nullptr
    int firstDataSecond;   // the data second (from kT0) shown in the video's first second
    const char* firstTime; // its time text
};
void PrintTo(const VideoCase& c, std::ostream* os) {
    *os << c.name;
}

class VideoSubtitles : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoSubtitles, MatchTheVideosClockAndFrame) {
    const VideoCase& c = GetParam();
    Documents docs;
    writeCountingData(docs);
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("dive.mp4"));
    ASSERT_TRUE(makeVideo(video, {c.width, c.height, 3.5, kVideoStartUtc}));
    QStringList args{QStringLiteral("subtitles"), QStringLiteral("--video"), video};
    if (c.offset)
        args << QStringLiteral("--offset=%1").arg(QLatin1String(c.offset));
    const ToolRun r = runCli(docs.env.documents(), args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Beside the video, under its name, where players look for it.
    const QString path = dir.filePath(QStringLiteral("dive.ass"));
    EXPECT_EQ(r.out.trimmed(), path);
    const QByteArray file = readFile(path);
    EXPECT_TRUE(
        file.contains(QStringLiteral("PlayResX: %1\nPlayResY: %2\n").arg(c.width).arg(c.height).toUtf8()));

    // 3.5 s of video: four whole seconds of events, two lines each, counted from the video's
    // start whatever the offset.
    const QStringList lines = dialogueLines(file);
    ASSERT_EQ(lines.size(), 8) << file.toStdString();
    for (int j = 0; j < 4; ++j) {
        const QString times = QStringLiteral("Dialogue: 0,00:00:0%1.000,00:00:0%2.000,").arg(j).arg(j + 1);
        EXPECT_TRUE(lines[2 * j].startsWith(times + QLatin1String("Style0,"))) << lines[2 * j].toStdString();
        EXPECT_TRUE(lines[2 * j + 1].startsWith(times + QLatin1String("Style1,")));
        EXPECT_TRUE(lines[2 * j].endsWith(QStringLiteral(" 速度%1").arg(c.firstDataSecond + j)))
            << lines[2 * j].toStdString();
    }
    EXPECT_TRUE(lines[0].contains(QStringLiteral(",,,,,,%1 深度").arg(QLatin1String(c.firstTime))))
        << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Clock, VideoSubtitles,
    testing::Values(VideoCase{"landscape", 1920, 1080, nullptr, 10, "2025-03-01 10:00:10"},
                    VideoCase{"portrait", 1080, 1920, nullptr, 10, "2025-03-01 10:00:10"},
                    // The data clock runs 2.4 s ahead: each video second samples 2.4 s later,
                    // the nearest record 12 s after kT0, and shows that data time.
                    VideoCase{"data clock ahead", 320, 240, "2.4", 12, "2025-03-01 10:00:12"},
                    VideoCase{"data clock behind", 320, 240, "-3", 7, "2025-03-01 10:00:07"}),
    [](const testing::TestParamInfo<VideoCase>& info) { return caseName(info.param.name); });

TEST(VideoSubtitles, StartGivenByHandAndOutputRefusedWhenItExists) {
    Documents docs;
    writeCountingData(docs);
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("nostart.mp4"));
    ASSERT_TRUE(makeVideo(video, {320, 240, 2, QString()}));
    const ToolRun missing =
        runCli(docs.env.documents(), {QStringLiteral("subtitles"), QStringLiteral("--video"), video});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QLatin1String("--video-start"))) << missing.err.toStdString();

    const QString out = dir.filePath(QStringLiteral("out.ass"));
    const QStringList args{QStringLiteral("subtitles"),
                           QStringLiteral("--video"),
                           video,
                           QStringLiteral("--video-start"),
                           QStringLiteral("2025-03-01 10:00:20"),
                           QStringLiteral("--output"),
                           out};
    const ToolRun first = runCli(docs.env.documents(), args);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(dialogueLines(readFile(out)).first().endsWith(QStringLiteral(" 速度20")));

    writeFile(out, "mine");
    const ToolRun again = runCli(docs.env.documents(), args);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QLatin1String("--force"))) << again.err.toStdString();
    EXPECT_EQ(readFile(out), QByteArray("mine"));
    const ToolRun forced = runCli(docs.env.documents(), args + QStringList{QStringLiteral("--force")});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_NE(readFile(out), QByteArray("mine"));
}

// The classic mistake: a camera in Shanghai set to local time stamps its file with 10:00:10 as
// if that were UTC, eight hours after the data. The warning says how far, and what fixes it.
TEST(VideoSubtitles, ACameraOnLocalTimeIsCaughtAndTheShiftSuggested) {
    Documents docs;
    writeCountingData(docs); // kT0 (10:00:00 in Shanghai) to a minute later
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("local.mp4"));
    ASSERT_TRUE(makeVideo(video, {320, 240, 3, QStringLiteral("2025-03-01T10:00:10.000000Z")}));
    ToolRun r = runCli(docs.env.documents(), {QStringLiteral("subtitles"), QStringLiteral("--video"), video});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QStringLiteral(
                         "vesk-cli subtitles: warning: the video starts 7 h 59 min after the last record; "
                         "if the camera's clock was set to local time, --offset=-8h puts it inside "
                         "7-5.txt\n"));
    // Taking the advice: each video second shows its reading, and nothing is said.
    r = runCli(docs.env.documents(), {QStringLiteral("subtitles"), QStringLiteral("--video"), video,
                                      QStringLiteral("--offset=-8h"), QStringLiteral("--force")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, QString());
    const QStringList lines = dialogueLines(readFile(dir.filePath(QStringLiteral("local.ass"))));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" 速度10"))) << lines.first().toStdString();
}

TEST(VideoSubtitles, RangeWithoutAnyReadingIsWrittenWithAWarning) {
    Documents docs;
    writeCountingData(docs);
    const ToolRun r =
        runCli(docs.env.documents(),
               {QStringLiteral("subtitles"), QStringLiteral("--from"), QStringLiteral("2024-03-01 10:00:00"),
                QStringLiteral("--to"), QStringLiteral("2024-03-01 10:00:05")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(r.out.trimmed()));
    EXPECT_TRUE(
        r.err.contains(QLatin1String("warning: no data file has a reading from 2024-03-01 10:00:00 to "
                                     "2024-03-01 10:00:05")))
        << r.err.toStdString();
}

// The readings at their widest, drawn by libass at the default font size on a black frame:
// every lit pixel stays 8 px or more inside every edge.
struct FitCase {
    const char* name;
    int width, height;
    const char* position;
};
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}
class TextFitsTheFrame : public testing::TestWithParam<FitCase> {};

TEST_P(TextFitsTheFrame, WithAMarginOfEightPixels) {
    const FitCase& c = GetParam();
    Documents docs;
    QByteArray bytes;
    // Depth 16777.215 (the largest raw depth), speed 65535, then heading, pitch and roll at
    // their widest, gamma 65535.
    for (int k = 0; k < 3; ++k) {
        bytes += record(kT0 + 10000 + 1000LL * k, "00 FF FF FF FF FF");
    }
    writeFile(docs.data(QStringLiteral("7-5.txt")), bytes);
    QByteArray wide;
    for (int k = 0; k < 3; ++k)
        wide += record(kT0 + 10000 + 1000LL * k, "FF FF");
    writeFile(docs.data(QStringLiteral("8-3.txt")), wide);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("fit.ass"));
    const ToolRun r =
        runCli(docs.env.documents(),
               {QStringLiteral("subtitles"), QStringLiteral("--from"), QStringLiteral("2025-03-01 10:00:10"),
                QStringLiteral("--to"), QStringLiteral("2025-03-01 10:00:12"), QStringLiteral("--size"),
                QStringLiteral("%1x%2").arg(c.width).arg(c.height), QStringLiteral("--position"),
                QLatin1String(c.position), QStringLiteral("--output"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The second line at its widest: these values come from no instrument, they are the
    // longest texts the slots can give.
    QByteArray file = readFile(out);
    file.replace(QByteArrayLiteral("方位#"), QByteArrayLiteral("方位-359.99"));
    file.replace(QByteArrayLiteral("俯仰#"), QByteArrayLiteral("俯仰-180.00"));
    file.replace(QByteArrayLiteral("横滚#"), QByteArrayLiteral("横滚-180.00"));
    writeFile(out, file);
    ASSERT_TRUE(file.contains("俯仰-180.00")) << file.toStdString();

    const GreyFrame frame =
        greyFrame({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=black:s=%1x%2:r=5:d=2").arg(c.width).arg(c.height)},
                  c.width, c.height, 0.5, QStringLiteral("ass=filename=") + out);
    ASSERT_FALSE(frame.pixels.isEmpty());
    const Box box = brightBox(frame);
    ASSERT_FALSE(box.empty()) << "nothing drawn";
    EXPECT_GE(box.left, 8);
    EXPECT_GE(box.top, 8);
    EXPECT_LE(box.right, c.width - 1 - 8);
    EXPECT_LE(box.bottom, c.height - 1 - 8);
    // Both lines drawn: the text is taller than two font sizes' worth of one line.
    EXPECT_GT(box.bottom - box.top, effectiveFontSize(SubtitleLayout{c.width, c.height}))
        << box.top << ".." << box.bottom;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TextFitsTheFrame,
                         testing::Values(FitCase{"landscape bottom", 1920, 1080, "bottom"},
                                         FitCase{"landscape top", 1920, 1080, "top"},
                                         FitCase{"portrait bottom", 1080, 1920, "bottom"},
                                         FitCase{"portrait top", 1080, 1920, "top"},
                                         FitCase{"small phone frame", 480, 854, "bottom"}),
                         [](const testing::TestParamInfo<FitCase>& info) {
                             return caseName(info.param.name);
                         });

TEST(Burn, CopiesTheVideoWithTheReadingsDrawnIn) {
    Documents docs;
    writeCountingData(docs);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.mp4"));
    const QString out = dir.filePath(QStringLiteral("out, [burned].mp4"));
    ASSERT_TRUE(makeVideo(in, {640, 360, 3, kVideoStartUtc, true}));
    // The subtitles go to a temporary folder whose name the filter graph must not misread.
    QTemporaryDir tmp;
    const QString awkward = tmp.filePath(QStringLiteral("it's, [odd]: ;x"));
    ASSERT_TRUE(QDir().mkpath(awkward));
    const ToolRun r = runCli(
        docs.env.documents(),
        {QStringLiteral("burn"), QStringLiteral("--video"), in, QStringLiteral("--output"), out}, awkward);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), out);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a part file is left";

    const ProbedStream before = probe(in), after = probe(out);
    EXPECT_EQ(after.width, 640);
    EXPECT_EQ(after.height, 360);
    EXPECT_NEAR(after.duration, before.duration, 0.15);
    EXPECT_TRUE(after.audio);

    const GreyFrame a = greyFrame({QStringLiteral("-i"), in}, 640, 360, 1.5);
    const GreyFrame b = greyFrame({QStringLiteral("-i"), out}, 640, 360, 1.5);
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    // The readings sit at the bottom left; the top of the picture is left as it was.
    int changedBottom = 0, changedTop = 0;
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (std::abs(a.at(x, y) - b.at(x, y)) > 40)
                ++(y >= 280 ? changedBottom : changedTop);
        }
    }
    EXPECT_GT(changedBottom, 500);
    EXPECT_EQ(changedTop, 0);
}

TEST(Burn, FfmpegsErrorIsShown) {
    Documents docs;
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.mp4"));
    ASSERT_TRUE(makeVideo(in, {160, 120, 1, kVideoStartUtc}));
    // No muxer knows this extension: ffmpeg refuses, and says why.
    const QString out = dir.filePath(QStringLiteral("out.nosuchformat"));
    const ToolRun r = runCli(docs.env.documents(), {QStringLiteral("burn"), QStringLiteral("--video"), in,
                                                    QStringLiteral("--output"), out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("ffmpeg failed:\n"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("nosuchformat"))) << r.err.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("in.mp4")});
}

// What ffmpeg leaves when it reports success over a write that failed (a full disk): a short
// file no player opens, or a video far shorter than the input; and a copy for a subtitle track
// that holds none. None is put in place; the error carries ffmpeg's last lines, and nothing is
// left beside the destination.
TEST(Burn, AResultFfprobeRejectsLeavesNoFile) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.mp4"));
    ASSERT_TRUE(makeVideo(in, {160, 120, 1, kVideoStartUtc}));
    QFile source(in);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray video = source.readAll();
    struct Case {
        const char* what;
        QByteArray bytes;
        VideoExpectation expected;
    };
    for (const Case& c : {Case{"cut short", video.left(video.size() / 8), {1000}},
                          Case{"far shorter than the input", video, {60000}},
                          Case{"no subtitle stream in a track's copy", video, {1000, 1}}}) {
        const QString out = dir.filePath(QStringLiteral("out.mp4"));
        VideoOutput output(out);
        ASSERT_TRUE(output.prepare()) << output.error().toStdString();
        QFile work(output.workPath());
        ASSERT_TRUE(work.open(QIODevice::WriteOnly));
        work.write(c.bytes);
        work.close();
        EXPECT_FALSE(output.commit(c.expected, QStringLiteral("ffmpeg's last words"))) << c.what;
        EXPECT_TRUE(output.error().contains(QLatin1String("ffmpeg's last words")))
            << output.error().toStdString();
        output.discard();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("in.mp4")})
            << c.what;
    }
}

TEST(Burn, CtrlCLeavesNoFile) {
    Documents docs;
    writeCountingData(docs);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("long.mp4"));
    // Long and busy enough that the burn is still running when the interrupt comes.
    ASSERT_TRUE(makeVideo(in, {640, 360, 60, kVideoStartUtc, false, "testsrc2", 25}));
    const QString out = dir.filePath(QStringLiteral("out.mp4"));
    QProcess p;
    p.start(QStringLiteral(VESK_CLI_PATH),
            {QStringLiteral("--documents"), docs.env.documents(), QStringLiteral("burn"),
             QStringLiteral("--video"), in, QStringLiteral("--output"), out});
    ASSERT_TRUE(p.waitForStarted());
    // ffmpeg writes into a private folder beside the output.
    const auto partSize = [&] {
        const QStringList work =
            QDir(dir.path()).entryList({QStringLiteral(".out.mp4.part-*")}, QDir::Dirs | QDir::Hidden);
        return work.isEmpty() ? 0 : QFileInfo(dir.filePath(work.first() + QStringLiteral("/out.mp4"))).size();
    };
    const bool started = waitFor([&] { return partSize() > 0 || p.state() == QProcess::NotRunning; }, 60000);
    ASSERT_TRUE(started);
    ASSERT_EQ(p.state(), QProcess::Running)
        << "the burn ended before the interrupt: " << p.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        FAIL() << "vesk-cli did not stop on SIGINT";
    }
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("long.mp4")});
}
} // namespace
