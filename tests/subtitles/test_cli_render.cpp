/*
 * Tests the subtitles command from outside and the finished file in a real renderer. The command
 * tests prepare a temporary documents folder, run the program through runCli and check its exit
 * code, both output streams and the files left in the data folder. The rendering test calls
 * generateSubtitles directly on two small data files, lets ffmpeg draw one frame with the result
 * and looks for two bands of bright pixels. It is skipped where ffmpeg is not installed.
 */
#include "cli_run.h"
#include "subtitle_test_util.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace subtest;

namespace {
// In Shanghai's time zone, as the expected local times are written.
CliRun runCli(const QString& documents, const QStringList& args) {
    return runVeskCli(documents, args, QStringLiteral("Asia/Shanghai"));
}

// Returns a plain list, so a case can append further arguments with <<, as the stray argument case
// does.
QStringList subtitlesArgs(const char* from, const char* to) {
    return {QStringLiteral("subtitles"), QStringLiteral("--from"), QString::fromUtf8(from),
            QStringLiteral("--to"), QString::fromUtf8(to)};
}

// Takes the files directly inside the folder, without descending into subfolders. The data folder
// must exist before the call, as it does with a default Documents.
void copyFixture(const Documents& docs) {
    QDirIterator it(QStringLiteral(VESK_TEST_DATA_DIR "/small"), QDir::Files);
    while (it.hasNext()) {
        it.next();
        QFile::copy(it.filePath(), docs.data(it.fileName()));
    }
}

TEST(CliSubtitles, WritesTheFileAndPrintsItsPath) {
    Documents docs;
    copyFixture(docs);
    const CliRun run =
        runCli(docs.env.documents(), subtitlesArgs("2025-03-01 10:00:00", "2025-03-01 10:00:06"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString path = run.out.trimmed();
    // Standard output must be the path and one newline, nothing else, so that a script can use it
    // as it stands.
    EXPECT_EQ(run.out, path + QLatin1Char('\n'));
    // The name comes from the time of the run, so its shape is checked instead of an exact value.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("/\\.vesk\\.data/sub_\\d{6}_\\d{6}\\.ass$")).match(path).hasMatch())
        << path.toStdString();
    // Local time from TZ, the same merge as the core run: the hand-written file exactly.
    EXPECT_EQ(readFile(path), readFile(QStringLiteral(VESK_TEST_DATA_DIR "/small_expected.ass")));
    // Console lines go to stderr; no progress bar when stderr is not a terminal.
    EXPECT_TRUE(run.err.contains(QLatin1String("\nunknown model\n"))) << run.err.toStdString();
    // The complaint about the data line has to come first in stderr; the check above needs a line
    // before "unknown model" as well, because its match begins with a newline.
    EXPECT_TRUE(run.err.startsWith(QLatin1String("1111-7.txt: line 2: "))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1Char('\r')));
}

// A refused run. Exit code 2 goes with arguments that are missing or make no valid range, 1 with
// good arguments but no data folder to read.
struct CliFailure {
    const char* what;
    bool dataFolder;
    QStringList args;
    int exitCode;
    const char* message; // part of stderr
};
void PrintTo(const CliFailure& c, std::ostream* os) {
    *os << c.what;
}

class CliRefusal : public testing::TestWithParam<CliFailure> {};

TEST_P(CliRefusal, ExitsWithAMessageAndNoFile) {
    const CliFailure& c = GetParam();
    Documents docs(c.dataFolder);
    const CliRun run = runCli(docs.env.documents(), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    // With no data folder the listing is empty as well, so this check also fits the case that runs
    // without one.
    EXPECT_TRUE(docs.subtitleFiles().isEmpty());
}

// The limit is tested one second past its edge: from 1 March 00:00:00 to 1 April 00:00:01 is 31
// days and 1 second. Zero length and a reversed range have messages of their own. Carried over, 31
// February would become 3 March and form a valid range, which is why the refusal must name the day
// as typed.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliRefusal,
    testing::Values(
        CliFailure{"zero length", true, subtitlesArgs("2025-03-01 10:00:00", "2025-03-01 10:00:00"), 2,
                   "zero length"},
        CliFailure{"end before start", true, subtitlesArgs("2025-03-01 10:00:00", "2025-03-01 09:00:00"), 2,
                   "is before --from"},
        CliFailure{"no data folder", false, subtitlesArgs("2025-03-01 10:00:00", "2025-03-01 10:00:05"), 1,
                   ".vesk.data does not exist"},
        CliFailure{"longer than 31 days", true, subtitlesArgs("2025-03-01 00:00:00", "2025-04-01 00:00:01"),
                   2, "at most 31 days"},
        CliFailure{
            "no --to",
            true,
            {QStringLiteral("subtitles"), QStringLiteral("--from"), QStringLiteral("2025-03-01 10:00:00")},
            2,
            "needs --from and --to"},
        CliFailure{"not a date", true, subtitlesArgs("2025-03-01Tx", "2025-03-01 10:00:05"), 2,
                   "is not a time such as"},
        CliFailure{"month 13", true, subtitlesArgs("2025-13-01 10:00:00", "2025-03-01 10:00:05"), 2,
                   "--from: \"2025-13-01 10:00:00\": there is no day 2025-13-01"},
        // The range dialog's pickers carry 31 February over into March; a typed date is taken
        // at its word.
        CliFailure{"day beyond its month", true, subtitlesArgs("2025-02-28 00:00:00", "2025-02-31 00:00:02"),
                   2, "--to: \"2025-02-31 00:00:02\": there is no day 2025-02-31"},
        CliFailure{"hour 24", true, subtitlesArgs("2025-03-01 10:00:00", "2025-03-01 24:00:00"), 2,
                   "hours run 00-23"},
        CliFailure{"stray argument", true,
                   subtitlesArgs("2025-03-01 10:00:00", "2025-03-01 10:00:05") << QStringLiteral("x"), 2,
                   "unexpected argument"}),
    PrintedName());

// A real client: ffmpeg's libass filter draws the file onto a black video.
TEST(AssRendering, FfmpegDrawsTwoSeparateLinesOfText) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    // The header names the font the set-up installs; without it libass would fall back to a
    // font that may lack the Chinese labels.
    const QString fcList = QStandardPaths::findExecutable(QStringLiteral("fc-list"));
    // Without fc-list the font cannot be checked, and the test goes on. With it, empty output
    // means that no installed font matches the name.
    if (!fcList.isEmpty()) {
        QProcess fc;
        fc.start(fcList, {QStringLiteral("WenQuanYi Micro Hei")});
        ASSERT_TRUE(fc.waitForFinished(30000));
        EXPECT_FALSE(fc.readAllStandardOutput().trimmed().isEmpty())
            << "font WenQuanYi Micro Hei is not installed";
    }

    Documents docs;
    // Three equal samples, one per second: raw depth 4096 divided by 2 gives 2048.0, and the speed
    // is 300. The model 7 record adds pitch -12.34, roll 45.67 and heading 123.45, so both
    // subtitle lines have numbers to draw.
    writeFile(docs.data(QStringLiteral("1-5.txt")),
              record(kT0, "01 00 10 00 01 2C  01 00 10 00 01 2C  01 00 10 00 01 2C"));
    writeFile(
        docs.data(QStringLiteral("1-7.txt")),
        record(
            kT0,
            "10 12 34 00 45 67 01 23 45 00  10 12 34 00 45 67 01 23 45 00  10 12 34 00 45 67 01 23 45 00"));
    const GenerateResult result = generateSubtitles(kT0, kT0 + 3000, docs.files(), pinnedClock(), {});
    ASSERT_TRUE(result.written()) << result.reason.toStdString();

    // Kept beside the data folder, not in it; the temporary directory takes it away at the end.
    const QString frame = QDir(docs.env.documents()).filePath(QStringLiteral("frame.gray"));
    QProcess p;
    // ffmpeg reports errors on stderr; merging the channels puts them into the log shown on
    // failure.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -ss stands after the input, so ffmpeg decodes from the start and the subtitle times still
    // match the video; before -i it would shift them. 1.5 s lies midway between the whole seconds
    // at which lines begin and end. Raw gray output is one byte per pixel with no header.
    p.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=black:s=1920x1080:d=3:r=10"), QStringLiteral("-vf"),
                     QStringLiteral("ass=filename='%1'").arg(result.path), QStringLiteral("-ss"),
                     QStringLiteral("1.5"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                     QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                     QStringLiteral("gray"), QStringLiteral("-y"), frame});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QByteArray log = p.readAll();
    ASSERT_EQ(p.exitCode(), 0) << log.toStdString();
    const QByteArray pixels = readFile(frame);
    constexpr int W = 1920, H = 1080;
    // The loops below index W * H bytes, so a short frame must stop the test here.
    ASSERT_EQ(pixels.size(), W * H);

    // Rows holding bright (text) pixels, grouped into bands separated by empty rows.
    std::vector<std::pair<int, int>> bands;
    qint64 bright = 0;
    for (int y = 0; y < H; ++y) {
        int rowBright = 0;
        // The cast matters where char is signed: a brightness of 200 would read as -56 and fail
        // the comparison.
        for (int x = 0; x < W; ++x)
            rowBright += static_cast<unsigned char>(pixels[y * W + x]) > 160 ? 1 : 0;
        bright += rowBright;
        if (rowBright == 0)
            continue;
        // Up to two empty rows are bridged, since a glyph can have gaps between its strokes. After
        // a bright row 900, row 903 joins the band and row 904 opens a new one.
        if (!bands.empty() && y - bands.back().second <= 3)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    EXPECT_GT(bright, 2000) << "no text drawn";
    // An assertion, because the checks below read both bands.
    ASSERT_EQ(bands.size(), 2u) << "expected two separate lines of text";
    EXPECT_GT(bands[0].first, H / 2); // both near the bottom, the first above the second
    // At least four empty rows must separate the lines: if the first ends at row 900, the second
    // may start at 905 but not at 904.
    EXPECT_LT(bands[0].second + 4, bands[1].first);
}
} // namespace
