// Every command that reads a time reads it the same way: each form of the time grammar gives
// the same output from export --from, subtitles --from and --video-start, and vesk-sim takes it
// for --start-time; a local time in the spring gap is refused by each with the same message.
#include "cli_run.h"
#include "subtitles/video_test_util.h"

#include <QTcpServer>

namespace {

constexpr qint64 kNoonUtc = 1756728000000LL; // 2025-09-01 12:00:00 UTC, 20:00 in Shanghai

// Each form names kNoonUtc when read in Shanghai.
const char* const kForms[] = {"2025-09-01 20:00",        "2025-09-01T20:00",     "2025-09-01 20:00:00",
                              "2025-09-01T20:00:00.000", "2025-09-01T12:00:00Z", "2025-09-01T14:00+02:00",
                              "@1756728000000"};

// The fixture puts one small recording, 7-5.txt, into the documents folder of its base class. The
// tests run both programs as separate processes and judge them by exit status, output text and the
// files they leave in that folder.
class CliTimes : public CliFolder {
  protected:
    void SetUp() override {
        CliFolder::SetUp();
        // A model-5 record a second from noon: speed k at noon + k s.
        QByteArray data;
        // Ten lines of "milliseconds base64", from noon to noon + 9 s, so a range that starts at
        // kNoonUtc begins exactly on the first record.
        for (int k = 0; k < 10; ++k) {
            // The last byte carries k, which the export prints as the speed: 0 for the first
            // record, 1 for the second.
            const QByteArray sample = QByteArray::fromHex("00000001") + char(0) + char(k);
            data += QByteArray::number(kNoonUtc + 1000LL * k) + ' ' + sample.toBase64() + '\n';
        }
        write(QStringLiteral("7-5.txt"), data);
    }

    // The zone is passed explicitly, so the forms without an offset don't depend on the zone of
    // the machine running the tests. The default is the zone in which each of kForms names
    // kNoonUtc.
    CliRun cli(const QStringList& args, const char* zone = "Asia/Shanghai") const {
        return runProgram(QStringLiteral(VESK_CLI_PATH),
                          QStringList{QStringLiteral("--documents"), docs(), QStringLiteral("--tz"),
                                      QString::fromUtf8(zone)} +
                              args);
    }
    QString out(const QString& name) const { return QDir(docs()).filePath(name); }
    // A file that can't be opened gives a marker instead of empty bytes, so it shows in the
    // failure message and can't pass for an empty file.
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Port 0 lets the system pick a free port. The listener lives only as long as this call, so
    // the number returned is one nobody was using a moment ago.
    static QString closedPort() {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        return QString::number(probe.serverPort()); // closed again when probe goes
    }
};

TEST_F(CliTimes, EveryFormMeansTheSameForEveryCommand) {
    const QString video = out(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(videotest::makeVideo(video, {320, 240, 2, QString()}));
    // The files made from the first form; those of the later forms must equal them byte for byte.
    QByteArray firstExport, firstRange, firstVideo;
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        const QString time = QString::fromUtf8(form);
        // The time follows "=" here and is an argument of its own in the runs below, so both
        // spellings are covered. The end, noon + 2 s, is exclusive: the records at 0 s and 1 s are
        // expected, the one at 2 s is not.
        const CliRun exported =
            cli({QStringLiteral("export"), QStringLiteral("7-5.txt"), QStringLiteral("--from=") + time,
                 QStringLiteral("--to=@1756728002000")});
        ASSERT_EQ(exported.exit, 0) << exported.err.toStdString();
        EXPECT_EQ(exported.out, QStringLiteral("time,depth,speed\n2025-09-01T20:00:00.000+08:00,1.000,0\n"
                                               "2025-09-01T20:00:01.000+08:00,1.000,1\n"));

        // Each pass of the loop writes range.ass again, hence --force.
        const CliRun range = cli({QStringLiteral("subtitles"), QStringLiteral("--from"), time,
                                  QStringLiteral("--to=2025-09-01T12:00:03Z"), QStringLiteral("--force"),
                                  QStringLiteral("--output"), out(QStringLiteral("range.ass"))});
        ASSERT_EQ(range.exit, 0) << range.err.toStdString();
        const QByteArray rangeText = contents(out(QStringLiteral("range.ass")));
        EXPECT_TRUE(rangeText.contains(",2025-09-01 20:00:00 深度1.0 速度0\n")) << rangeText.toStdString();

        // No --output here: the subtitles are expected beside the video, under its name with .ass.
        const CliRun fromVideo = cli({QStringLiteral("subtitles"), QStringLiteral("--video"), video,
                                      QStringLiteral("--video-start"), time, QStringLiteral("--force")});
        ASSERT_EQ(fromVideo.exit, 0) << fromVideo.err.toStdString();
        const QByteArray videoText = contents(out(QStringLiteral("clip.ass")));
        EXPECT_TRUE(videoText.contains("2025-09-01 20:00:01")) << videoText.toStdString();

        // Empty only before the first form has been stored, so the first pass compares its files
        // with themselves.
        if (firstRange.isEmpty()) {
            firstRange = rangeText;
            firstVideo = videoText;
        }
        EXPECT_EQ(rangeText, firstRange);
        EXPECT_EQ(videoText, firstVideo);

        // Read, it connects (and fails to, on a closed port): status 1, not a usage error.
        const CliRun sim = runProgram(QStringLiteral(VESK_SIM_PATH),
                                      {QStringLiteral("--tz"), QStringLiteral("Asia/Shanghai"),
                                       QStringLiteral("--start-time"), time, QStringLiteral("--port"),
                                       closedPort(), QStringLiteral("--quiet")});
        EXPECT_EQ(sim.exit, 1) << sim.err.toStdString();
    }
}

TEST_F(CliTimes, TheSpringGapIsRefusedByEveryCommandAlike) {
    const QString video = out(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(videotest::makeVideo(video, {320, 240, 1, QString()}));
    // Berlin's clocks jump from 02:00 to 03:00 that night, so no instant has the local time 02:30.
    const QString gap = QStringLiteral("2025-03-30 02:30");
    const QString says = QStringLiteral(
        "\"2025-03-30 02:30\" does not exist in Europe/Berlin: on 2025-03-30 the clocks went forward from "
        "02:00 to 03:00 (UTC+01:00 to UTC+02:00)");
    // Each run gets the same bad time through a different option or program; the other arguments
    // are well formed, so the time is what must be refused.
    const QList<CliRun> runs{
        cli({QStringLiteral("export"), QStringLiteral("7-5.txt"), QStringLiteral("--from"), gap},
            "Europe/Berlin"),
        cli({QStringLiteral("subtitles"), QStringLiteral("--from"), gap,
             QStringLiteral("--to=2025-03-30 04:00")},
            "Europe/Berlin"),
        cli({QStringLiteral("subtitles"), QStringLiteral("--video"), video, QStringLiteral("--video-start"),
             gap},
            "Europe/Berlin"),
        runProgram(QStringLiteral(VESK_SIM_PATH),
                   {QStringLiteral("--tz=Europe/Berlin"), QStringLiteral("--start-time"), gap,
                    QStringLiteral("--port"), closedPort()})};
    for (const CliRun& run : runs) {
        // Status 2 is the usage error, as against the 1 of a time that was read but led to a
        // failed connection. The message may have other text around it.
        EXPECT_EQ(run.exit, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(says)) << run.err.toStdString();
    }
}

} // namespace
