// The video view in the application's own window: real videos that ffmpeg makes, played by Qt
// Multimedia, driven through the view's own controls; what it draws is checked against the
// subtitle file and against the frames its video sink receives.
#include "subtitles/video_test_util.h"

#include "screens/view_checks.h"

#include "screens/gui/language.h"
#include "screens/gui/main_window.h"
#include "screens/page/home_face.h"
#include "subtitles/page/video_sync.h"
#include "subtitles/video_moments.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QMediaPlayer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <functional>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

using namespace subtest;
using namespace videotest;

namespace {
// The video starts 10 s after kT0 on its own clock.
const QString kVideoStartUtc = QStringLiteral("2025-03-01T02:00:10.000000Z");
constexpr qint64 kVideoStart = kT0 + 10000;

QByteArray hex2(int v) {
    return QByteArray::number(v & 0xFF, 16).rightJustified(2, '0');
}
// A model 5 record (scale 0): a depth and a speed.
QByteArray model5Line(qint64 time, int depth, int speed) {
    const QByteArray hex =
        hex2(0) + hex2(depth >> 16) + hex2(depth >> 8) + hex2(depth) + hex2(speed >> 8) + hex2(speed);
    return QByteArray::number(time) + ' ' + QByteArray::fromHex(hex).toBase64() + '\n';
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

// The texts of a subtitle file by its seconds.
QMap<qint64, MomentText> fileSeconds(const QByteArray& file) {
    QMap<qint64, MomentText> out;
    for (const QString& l : dialogueLines(file)) {
        const QString start = l.section(QLatin1Char(','), 1, 1);
        const qint64 second = start.mid(0, 2).toLongLong() * 3600 + start.mid(3, 2).toLongLong() * 60 +
                              start.mid(6, 2).toLongLong();
        MomentText& text = out[second];
        const QString body = l.mid(l.indexOf(QLatin1String(",,,,,,")) + 6);
        if (l.contains(QLatin1String(",Style0,"))) {
            text.firstShown = true;
            text.first = body;
        } else {
            text.secondShown = true;
            text.second = body;
        }
    }
    return out;
}

// The application's window over a page of its own, on the files tab (which holds the view).
class VideoView : public testing::Test {
  protected:
    void SetUp() override {
        engine = std::make_unique<QQmlApplicationEngine>();
        window = loadMainWindow(*engine, face);
        ASSERT_TRUE(window);
        window->resize(1100, 640);
        window->show();
        page.setState([&] { page.tabIndex = MyHomePageState::FilesTab; });
        page.flushRedraw();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        page.videoSync()->close();
        engine.reset();
        Language::install(QStringLiteral("zh"));
    }

    // By the item tree: the popup's items and a repeater's delegates hang under the window's
    // overlay, not under their QML parents.
    static QQuickItem* findItem(QQuickItem* under, const QString& name) {
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    QObject* find(const char* name) const {
        if (QQuickItem* found = findItem(window->contentItem(), QLatin1String(name)))
            return found;
        return window->findChild<QObject*>(QLatin1String(name));
    }
    bool viewShown() const {
        QObject* view = find("videoView");
        return view && view->property("visible").toBool();
    }
    QQuickItem* item(const char* name) const { return qobject_cast<QQuickItem*>(find(name)); }
    // A real click at the middle of a control, or at `at` within it.
    void click(const char* name, std::optional<QPointF> at = std::nullopt) {
        QQuickItem* control = item(name);
        ASSERT_TRUE(control) << name;
        ASSERT_TRUE(control->isVisible()) << name;
        const QPointF local = at.value_or(QPointF(control->width() / 2, control->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, control->mapToScene(local).toPoint());
        QCoreApplication::processEvents();
    }
    void clickTimes(const char* name, int times) {
        for (int i = 0; i < times; ++i)
            click(name);
    }

    // Picks the video as the files tab does and waits for the picture and the readings.
    void openVideo(const QString& path) {
        ASSERT_TRUE(page.openVideos({path}));
        VideoSyncState* sync = page.videoSync();
        ASSERT_TRUE(waitFor([&] { return viewShown(); }));
        ASSERT_TRUE(waitFor([&] { return sync->readingsReady(); }));
        // Loaded, its first frame shown paused.
        QObject* player = find("videoView")->property("player").value<QObject*>();
        ASSERT_TRUE(player);
        ASSERT_TRUE(waitFor([&] {
            return player->property("mediaStatus").value<QMediaPlayer::MediaStatus>() ==
                   QMediaPlayer::LoadedMedia;
        }));
        ASSERT_TRUE(waitFor([&] { return sink() && sink()->videoFrame().isValid(); }));
    }
    QVideoSink* sink() const { return find("videoOutput")->property("videoSink").value<QVideoSink*>(); }
    // Waits for the sink to hold the frame of `positionMs`; its mean grey level (0..255).
    std::optional<double> frameAt(qint64 positionMs, double framePeriodMs) {
        QVideoFrame frame;
        const bool shown = waitFor([&] {
            frame = sink()->videoFrame();
            return frame.isValid() && std::abs(static_cast<double>(frame.startTime()) / 1000 -
                                               static_cast<double>(positionMs)) < framePeriodMs / 2;
        });
        if (!shown)
            return std::nullopt;
        const QImage image = frame.toImage().convertToFormat(QImage::Format_Grayscale8);
        double sum = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                sum += image.constScanLine(y)[x];
        return sum / (((image.height() + 3) / 4) * ((image.width() + 3) / 4));
    }

    // A depth of 100 + k and a speed of 3 each second k of the 30 from `from`, in 7-5.txt.
    void writeThirtySeconds(qint64 from) {
        QByteArray data;
        for (int k = 0; k < 30; ++k)
            data += model5Line(from + 1000LL * k, 100 + k, 3);
        writeFile(docs.data(QStringLiteral("7-5.txt")), data);
    }
    // A plain video that starts 10 s into kT0's recording.
    QString plainVideo(const char* name, int width, int height, double seconds, const char* source) {
        const QString path = videos.filePath(QString::fromLatin1(name));
        return makeVideo(path, {width, height, seconds, kVideoStartUtc, false, source, 25}) ? path
                                                                                            : QString();
    }
    // The views and the page speak `code` from now on.
    void speak(const char* code) {
        ASSERT_TRUE(Language::install(QString::fromLatin1(code)));
        engine->retranslate();
        face.retranslate();
    }

    Documents docs;
    MyHomeStateBuilder page{docs.env.services};
    HomeFace face{page};
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    QTemporaryDir videos;
};

TEST_F(VideoView, DrawsTheSubtitleFilesLineOfTheMomentShownForEachOffset) {
    // A reading each second from 20 s before the video to 20 s after it, each second's depth
    // and speed its own.
    QByteArray data;
    for (int k = -20; k < 30; ++k)
        data += model5Line(kVideoStart + 1000LL * k + 300, 5000 + 37 * (k + 20), 100 + k);
    writeFile(docs.data(QStringLiteral("7-5.txt")), data);
    const QString video = videos.filePath(QStringLiteral("survey.mp4"));
    ASSERT_TRUE(makeVideo(video, {320, 240, 8, kVideoStartUtc, false, "testsrc", 25}));
    openVideo(video);
    VideoSyncState* sync = page.videoSync();
    EXPECT_EQ(item("offsetText")->property("text").toString(), QStringLiteral("+0.000 秒"));

    struct Step {
        qint64 offsetMs;
        std::function<void()> steps; // through the view's buttons and keys
        const char* shown;
    };
    const Step steps[] = {
        {0, [] {}, "+0.000 秒"},
        {2400,
         [&] {
             clickTimes("offset_plusSecond", 2);
             clickTimes("offset_plusTenth", 3);
             QTest::keyClick(window, Qt::Key_Up); // a tenth more
         },
         "+2.400 秒"},
        {-3000,
         [&] {
             clickTimes("offset_minusSecond", 5);
             clickTimes("offset_minusTenth", 4);
         },
         "-3.000 秒"},
    };
    const std::optional<SubtitleLayout> layout = page.videoLayout(0);
    ASSERT_TRUE(layout);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.offsetMs);
        step.steps();
        EXPECT_EQ(sync->offsetMs(), step.offsetMs);
        EXPECT_EQ(item("offsetText")->property("text").toString(), QString::fromUtf8(step.shown));
        ASSERT_TRUE(waitFor([&] { return sync->readingsReady(); }));

        // The subtitle file the generator writes for this video and offset.
        const VideoSpan span{kVideoStart, sync->durationMs(), step.offsetMs};
        GenerateOptions options;
        options.console = [](const QString&) {};
        options.outputPath = videos.filePath(QStringLiteral("survey_%1.ass").arg(step.offsetMs));
        options.layout = layout;
        const GenerateResult written =
            generateSubtitles(span.from(), span.to(), docs.files(), pinnedClock(), options);
        ASSERT_TRUE(written.written()) << written.reason.toStdString();
        const QMap<qint64, MomentText> expected = fileSeconds(readFile(written.path));
        ASSERT_EQ(expected.size(), 8);

        for (const qint64 at : {4500, 1200, 6999}) {
            SCOPED_TRACE(at);
            sync->seek(at);
            const MomentText want = expected.value(at / 1000);
            ASSERT_FALSE(want.first.isEmpty());
            ASSERT_TRUE(waitFor([&] { return std::abs(sync->positionMs() - at) < 40; }));
            EXPECT_EQ(item("readingFirst")->property("text").toString(), want.first);
            EXPECT_EQ(item("readingSecond")->property("text").toString(), want.second);
            EXPECT_EQ(item("readingFirst")->isVisible(), want.firstShown);
            EXPECT_EQ(item("readingSecond")->isVisible(), want.secondShown);
        }
    }
    // The picture plays: the sink has frames, and the readings sit in the lower part of it.
    EXPECT_TRUE(frameAt(sync->positionMs(), 40));
    QQuickItem* first = item("readingFirst");
    QQuickItem* picture = item("readingsOverlay");
    EXPECT_GT(first->mapToItem(picture, QPointF(0, 0)).y(), picture->height() / 2);
}

TEST_F(VideoView, MarkToSyncSetsTheOffsetFromAFlashAndTheStepInTheDataToOneFrame) {
    // Depth 1.0 until 15 s after kT0, then 9.0: the probe meets the water at kT0 + 15 s. The
    // camera's flash at 3.20 s is that moment; its clock started at kT0 + 10 s, so the data's
    // clock is 1.8 s ahead of it.
    constexpr qint64 kStep = kT0 + 15000;
    const qint64 truth = kStep - (kVideoStart + 3200);
    QByteArray data;
    for (int k = -30; k < 60; ++k) {
        const qint64 time = kT0 + 1000LL * k;
        data += model5Line(time, time < kStep ? 10 : 90, 3);
    }
    writeFile(docs.data(QStringLiteral("7-5.txt")), data);
    const QString video = videos.filePath(QStringLiteral("flash.mp4"));
    const ToolRun made =
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                 QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("color=c=black:s=320x240:r=25:d=6"), QStringLiteral("-vf"),
                 // Frame 80 alone, 3.20 s in.
                 QStringLiteral("drawbox=color=white:t=fill:enable='eq(n,80)'"), QStringLiteral("-metadata"),
                 QStringLiteral("creation_time=") + kVideoStartUtc, QStringLiteral("-c:v"),
                 QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    openVideo(video);
    VideoSyncState* sync = page.videoSync();
    const double period = 40;

    // To the neighbourhood by the scrubber, then frame by frame with the view's button until the
    // sink shows the white frame.
    sync->seek(2800);
    ASSERT_TRUE(frameAt(2800, period));
    bool white = false;
    for (int frames = 0; frames < 20 && !white; ++frames) {
        click("nextFrame");
        const auto grey = frameAt(sync->positionMs(), period);
        ASSERT_TRUE(grey) << "no frame at " << sync->positionMs();
        white = *grey > 200;
    }
    ASSERT_TRUE(white) << "the flash never showed";
    EXPECT_NEAR(static_cast<double>(sync->positionMs()), 3200, period);

    click("markMoment");
    EXPECT_TRUE(sync->marking());
    // The plot's point at the step, where the data show the same event.
    QQuickItem* plot = item("plotArea");
    ASSERT_TRUE(plot);
    ASSERT_TRUE(waitFor([&] { return !sync->plotPoints().empty(); }));
    const double fraction = static_cast<double>(kStep - sync->plotFrom()) /
                            static_cast<double>(sync->plotTo() - sync->plotFrom());
    ASSERT_GT(fraction, 0);
    ASSERT_LT(fraction, 1);
    click("plotArea", QPointF(fraction * plot->width(), plot->height() / 2));
    EXPECT_FALSE(sync->marking());
    EXPECT_LE(std::abs(sync->offsetMs() - truth), period) << sync->offsetMs() << " vs " << truth;
    EXPECT_TRUE(item("syncText")->property("text").toString().startsWith(QStringLiteral("时差已设为")));

    // Closed, the offset is remembered beside the video and is the dialog's for it.
    click("videoViewDone");
    ASSERT_TRUE(waitFor([&] { return !sync->isOpen(); }));
    EXPECT_TRUE(QFileInfo::exists(video + QStringLiteral(".vesk")));
    EXPECT_EQ(page.clipOffset(0), sync->offsetMs());
}

TEST_F(VideoView, APictureThatCannotBeShownIsSaidAndTheReadingsStillWork) {
    writeThirtySeconds(kT0);
    const QString video = plainVideo("gone.mp4", 160, 120, 3, "color=c=black");
    ASSERT_FALSE(video.isEmpty());
    const QVariantMap values = page.chooseVideos({video}, page.rangeDefaults());
    // Gone after it was read: the player cannot open it.
    ASSERT_TRUE(QFile::remove(video));
    ASSERT_TRUE(page.openVideoView(0, values));
    VideoSyncState* sync = page.videoSync();
    ASSERT_TRUE(waitFor([&] { return !sync->mediaMessage().isEmpty(); }));
    QQuickItem* message = item("mediaMessage");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->property("text").toString().startsWith(QStringLiteral("无法显示视频画面")));
    ASSERT_TRUE(waitFor([&] { return sync->readingsReady(); }));
    EXPECT_TRUE(item("readingFirst")->property("text").toString().contains(QStringLiteral("深度")));
    click("offset_plusSecond");
    EXPECT_EQ(sync->offsetMs(), 1000);
}

// In English the view's own texts are English, while the readings it draws stay the subtitle
// file's, which is Chinese in either language. The language cannot change while the view is open:
// it speaks the language of each opening.
TEST_F(VideoView, SpeaksTheLanguageChosenBeforeItOpenedAndDrawsTheSubtitlesUnchanged) {
    writeThirtySeconds(kVideoStart);
    const QString video = plainVideo("survey.mp4", 160, 120, 3, "color=c=gray");
    ASSERT_FALSE(video.isEmpty());
    const auto text = [&](const char* name) { return find(name)->property("text").toString(); };

    speak("en");
    openVideo(video);
    EXPECT_EQ(text("videoViewDone"), QStringLiteral("Done"));
    EXPECT_EQ(text("markMoment"), QStringLiteral("Mark the video moment"));
    EXPECT_EQ(text("offset_plusSecond"), QStringLiteral("+1 s"));
    EXPECT_EQ(text("offsetText"), QStringLiteral("+0.000 s"));
    EXPECT_EQ(text("positionText"), QStringLiteral("00:00:00.000 · frame 0"));
    EXPECT_TRUE(text("syncText").startsWith(QStringLiteral("To sync: ")));
    EXPECT_EQ(find("plotChoice")->property("currentText").toString(), QStringLiteral("Depth"));
    EXPECT_TRUE(text("readingFirst").contains(QStringLiteral("深度")));
    page.videoSync()->close();
    ASSERT_TRUE(waitFor([&] { return !viewShown(); }));

    speak("zh");
    openVideo(video);
    EXPECT_EQ(text("videoViewDone"), QStringLiteral("完成"));
    EXPECT_EQ(text("offset_plusSecond"), QStringLiteral("+1秒"));
    EXPECT_EQ(text("offsetText"), QStringLiteral("+0.000 秒"));
    EXPECT_EQ(find("plotChoice")->property("currentText").toString(), QStringLiteral("深度"));
}
// At every window size from 640×480 and in both languages: every control is named, lies inside
// the window and shows its text whole.
TEST_F(VideoView, FitsEveryWindowInBothLanguages) {
    writeThirtySeconds(kVideoStart);
    const QString video = plainVideo("survey.mp4", 320, 180, 2, "color=c=gray");
    ASSERT_FALSE(video.isEmpty());
    QQuickItem* root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    const char* controls[] = {"videoViewBack",   "scrubber",     "playPause",   "offset_minusHour",
                              "offset_plusHour", "plotChoice",   "plotZoomOut", "markMoment",
                              "syncPlot",        "videoViewDone"};
    for (const char* language : {"zh", "en"}) {
        speak(language);
        openVideo(video);
        for (const QSize size : {QSize(640, 480), QSize(800, 600), QSize(1280, 800), QSize(1920, 1080)}) {
            const QString where =
                QStringLiteral("%1 %2x%3").arg(language).arg(size.width()).arg(size.height());
            window->resize(size);
            ASSERT_TRUE(waitFor(
                [&] { return qRound(find("videoView")->property("width").toDouble()) == size.width(); }));
            QTest::qWait(50); // laid out
            EXPECT_EQ(viewcheck::unnamedControls(root), QStringList()) << where.toStdString();
            EXPECT_EQ(viewcheck::cutTexts(root), QStringList()) << where.toStdString();
            for (const char* name : controls) {
                QQuickItem* control = item(name);
                ASSERT_TRUE(control) << name;
                const QRectF r = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
                EXPECT_TRUE(control->isVisible() && r.width() > 0 && r.left() >= -0.5 && r.top() >= -0.5 &&
                            r.right() <= size.width() + 0.5 && r.bottom() <= size.height() + 0.5)
                    << name << " at " << where.toStdString() << ": " << r.x() << "," << r.y() << " "
                    << r.width() << "x" << r.height();
            }
        }
        page.videoSync()->close();
        ASSERT_TRUE(waitFor([&] { return !viewShown(); }));
    }
}
} // namespace

int main(int argc, char** argv) {
    // Listing the tests (ctest's discovery) runs without the tests' environment: no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
