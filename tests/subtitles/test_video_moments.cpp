// The readings of a video's moments (what the video view draws) against the subtitle file the
// generator writes for the same video and offset: equal, line for line, second for second.
#include "subtitle_test_util.h"

#include "store/clock_log.h"
#include "subtitles/video_moments.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace subtest;

namespace {
QByteArray hex2(int v) {
    return QByteArray::number(v & 0xFF, 16).rightJustified(2, '0');
}

// Model 5 sample: scale 9, raw depth, speed.
QByteArray model5(int raw, int speed) {
    return hex2(9) + hex2(raw >> 16) + hex2(raw >> 8) + hex2(raw) + hex2(speed >> 8) + hex2(speed);
}
// Model 7 sample: pitch, roll, heading as signed decimal groups of hundredths, one spare byte.
QByteArray group(int hundredths) {
    return QByteArray(hundredths < 0 ? "1" : "0") +
           QByteArray::number(std::abs(hundredths)).rightJustified(5, '0');
}
QByteArray model7(int pitch, int roll, int heading) {
    return group(pitch) + group(roll) + group(heading) + "00";
}
QByteArray line(qint64 time, const QByteArray& hex) {
    return QByteArray::number(time) + ' ' + QByteArray::fromHex(hex).toBase64() + '\n';
}

// A survey's data folder that gives the merge work to do: records off the whole second, a file
// that fills another's gaps, one whose records run backwards, one of 100 ms samples, and one with
// a sample that cannot be decoded 21 s after kT0 (so a range reaching it drops that file).
void writeSurvey(const Documents& docs) {
    QByteArray first, gaps, backwards, gamma, angles, broken;
    for (int k = 0; k < 60; ++k) {
        if (k % 5 != 3) // every fifth second missing: the next file fills it
            first += line(kT0 + 1000LL * k + (k % 3) * 300, model5(100 * k + 7, k));
        gaps += line(kT0 + 1000LL * k + 600, model5(5000 + k, 900 + k));
    }
    for (int k = 40; k >= 0; --k)
        backwards += line(kT0 + 1000LL * k + 450, model5(7000 + k, 700 + k));
    for (int k = 0; k < 60; ++k) {
        QByteArray samples;
        for (int j = 0; j < 10; ++j)
            samples += hex2(k * 10 + j) + hex2(k);
        gamma += line(kT0 + 1000LL * k + 50, samples);
    }
    for (int k = 0; k < 60; k += 4)
        angles += line(kT0 + 1000LL * k + 500, model7(-k * 10, k * 3, 9000 + k) + model7(k, -k, 100 + k));
    for (int k = 0; k < 60; ++k)
        broken += line(kT0 + 1000LL * k, k == 21 ? QByteArray("0a0000000000000000ff") : model7(k, k, k));
    writeFile(docs.data(QStringLiteral("10-5.txt")), first);
    writeFile(docs.data(QStringLiteral("11-5.txt")), gaps);
    writeFile(docs.data(QStringLiteral("05-5.txt")), backwards);
    writeFile(docs.data(QStringLiteral("30-3.txt")), gamma);
    writeFile(docs.data(QStringLiteral("20-7.txt")), angles);
    writeFile(docs.data(QStringLiteral("50-7.txt")), broken);
}

// One model 5 instrument 1.5 s ahead of the computer whose clock gains 100 ms over two hours,
// with its clock log, and one without a log whose records lie an hour later.
void writeClocked(const Documents& docs) {
    QByteArray data, late;
    for (int k = 0; k < 60; ++k) {
        data += line(kT0 + 1000LL * k + 200, model5(300 + k, k));
        late += line(kT0 + 3600000 + 1000LL * k, model5(1, 1));
    }
    writeFile(docs.data(QStringLiteral("7-5.txt")), data);
    writeFile(docs.data(QStringLiteral("7-5.clock")),
              clockLogLine({kT0 - 3600000, kT0 - 3600000 + 1450}) +
                  clockLogLine({kT0 + 3600000, kT0 + 3600000 + 1550}));
    writeFile(docs.data(QStringLiteral("8-5.txt")), late);
}

// The texts of a subtitle file by its seconds.
QMap<qint64, MomentText> fileSeconds(const QByteArray& file) {
    QMap<qint64, MomentText> out;
    for (const QString& l : dialogueLines(file)) {
        const QString start = l.section(QLatin1Char(','), 1, 1);
        const qint64 second = start.mid(0, 2).toLongLong() * 3600 + start.mid(3, 2).toLongLong() * 60 +
                              start.mid(6, 2).toLongLong();
        MomentText& text = out[second];
        const qsizetype at = l.indexOf(QLatin1String(",,,,,,"));
        if (l.contains(QLatin1String(",Style0,"))) {
            text.firstShown = true;
            text.first = l.mid(at + 6);
        } else {
            text.secondShown = true;
            text.second = l.mid(at + 6);
        }
    }
    return out;
}

struct MomentCase {
    const char* name;
    bool clocked; // the clocked folder on the computer's clock, else the survey on the instruments'
    qint64 offsetMs;
    bool englishHidden;     // English labels, absent values left out, no gamma
    bool brokenFileDropped; // the generator's run meets the undecodable sample
};
void PrintTo(const MomentCase& c, std::ostream* os) {
    *os << c.name;
}
class MomentLines : public testing::TestWithParam<MomentCase> {};

TEST_P(MomentLines, EqualTheSubtitleFilesLinesForEverySecond) {
    const MomentCase& c = GetParam();
    Documents docs;
    c.clocked ? writeClocked(docs) : writeSurvey(docs);
    const Clock clock = pinnedClock();
    // A video of 8.5 s starting 10 s after kT0 on its own clock: nine seconds of subtitles.
    const VideoSpan span{kT0 + 10000, 8500, c.offsetMs};
    SubtitleLayout layout;
    layout.playWidth = 1280;
    layout.playHeight = 720;
    if (c.englishHidden) {
        layout.labels = SubtitleLabels::English;
        layout.hideAbsent = true;
        layout.fields = kAllSubtitleFields & ~unsigned{FieldGamma};
    }
    const RecordClock recordClock = c.clocked ? RecordClock::Computer : RecordClock::Instrument;

    Captured captured;
    GenerateOptions options = captured.options();
    options.outputPath = docs.data(QStringLiteral("video.ass"));
    options.layout = layout;
    options.clock = recordClock;
    const GenerateResult written = generateSubtitles(span.from(), span.to(), docs.files(), clock, options);
    ASSERT_TRUE(written.written()) << written.reason.toStdString();
    EXPECT_EQ(captured.console.join(' ').contains(QLatin1String("50-7.txt")), c.brokenFileDropped)
        << captured.console.join('\n').toStdString();
    const QMap<qint64, MomentText> expected = fileSeconds(readFile(written.path));
    ASSERT_EQ(span.seconds(), 9);

    // Read once for an hour either way, as the view does, then asked second by second.
    const MomentReadings::Load load = MomentReadings::load(
        docs.files(), SampleWindow{span.from() - 3600000, span.to() + 3600000}, recordClock);
    ASSERT_TRUE(load.readings) << load.error.toStdString();
    for (qint64 s = 0; s < span.seconds(); ++s) {
        QString error;
        const auto lines = subtitleLinesForSecond(*load.readings, span, s, clock, layout, &error);
        ASSERT_TRUE(lines) << error.toStdString();
        EXPECT_EQ(*lines, expected.value(s))
            << "second " << s << ": " << lines->first.toStdString() << " | " << lines->second.toStdString()
            << " vs " << expected.value(s).first.toStdString() << " | "
            << expected.value(s).second.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, MomentLines,
    testing::Values(MomentCase{"no offset", false, 0, false, false},
                    // Reaches past 21 s: the undecodable sample drops its whole file there.
                    MomentCase{"data clock ahead", false, 2400, false, true},
                    MomentCase{"data clock behind", false, -3000, false, false},
                    MomentCase{"half second, English, absent left out", false, 1500, true, true},
                    MomentCase{"past the undecodable sample", false, 25000, false, false},
                    MomentCase{"computer clock", true, 0, false, false},
                    MomentCase{"computer clock, ahead", true, 2400, true, false}),
    [](const testing::TestParamInfo<MomentCase>& info) { return caseName(info.param.name); });

TEST(MomentReadings, TheComputersClockNeedsTheClockLogOfAFileInTheRangeAsTheGeneratorDoes) {
    Documents docs;
    writeClocked(docs);
    QFile::remove(docs.data(QStringLiteral("7-5.clock")));
    const VideoSpan span{kT0 + 10000, 5000, 0};
    const GenerateResult refused = generateSubtitles(span.from(), span.to(), docs.files(), pinnedClock(), [] {
        GenerateOptions o;
        o.clock = RecordClock::Computer;
        o.console = [](const QString&) {};
        return o;
    }());
    ASSERT_EQ(refused.status, GenerateStatus::NoClockLog);
    const auto load = MomentReadings::load(
        docs.files(), SampleWindow{span.from() - 3600000, span.to() + 3600000}, RecordClock::Computer);
    ASSERT_TRUE(load.readings);
    QString error;
    EXPECT_FALSE(subtitleLinesForSecond(*load.readings, span, 0, pinnedClock(), std::nullopt, &error));
    EXPECT_EQ(error, refused.reason);
    // An hour later only the file without a log has records: it stands in the way there too.
    EXPECT_FALSE(subtitleLinesForSecond(*load.readings, VideoSpan{kT0 + 3600000, 5000, 0}, 0, pinnedClock(),
                                        std::nullopt, &error));
    // Between the two, nothing in the range: the run would be written, without readings.
    const auto between = subtitleLinesForSecond(*load.readings, VideoSpan{kT0 + 1800000, 5000, 0}, 0,
                                                pinnedClock(), std::nullopt, &error);
    ASSERT_TRUE(between) << error.toStdString();
    EXPECT_TRUE(between->first.endsWith(QStringLiteral("深度# 速度#")));
}

TEST(MomentReadings, ASpanBeyondWhatWasReadIsRefusedNotGuessed) {
    Documents docs;
    writeSurvey(docs);
    const VideoSpan span{kT0 + 10000, 5000, 0};
    const auto load = MomentReadings::load(docs.files(), SampleWindow{span.from() - 60000, span.to() + 60000},
                                           RecordClock::Instrument);
    ASSERT_TRUE(load.readings);
    QString error;
    EXPECT_TRUE(subtitleLinesForSecond(*load.readings, VideoSpan{span.startMs, 5000, 58000}, 0, pinnedClock(),
                                       std::nullopt, &error));
    EXPECT_FALSE(subtitleLinesForSecond(*load.readings, VideoSpan{span.startMs, 5000, 60000}, 0,
                                        pinnedClock(), std::nullopt, &error));
}

TEST(MomentReadings, TheSeriesOfAValueComesFromTheFileTheMergePrefers) {
    Documents docs;
    writeSurvey(docs);
    const auto load =
        MomentReadings::load(docs.files(), SampleWindow{kT0 - 60000, kT0 + 120000}, RecordClock::Instrument);
    ASSERT_TRUE(load.readings);
    // Depth: 05-5.txt sorts first; its records ran backwards, the series runs forwards.
    const auto depth = load.readings->series(SlotDepth, kT0, kT0 + 5000);
    ASSERT_EQ(depth.size(), 5u);
    EXPECT_EQ(depth.front().time, kT0 + 450);
    EXPECT_DOUBLE_EQ(depth.front().value, 700.0);
    EXPECT_EQ(depth.back().time, kT0 + 4450);
    // Gamma: every 100 ms sample of the span, values as read.
    const auto gamma = load.readings->series(SlotGamma, kT0 + 1000, kT0 + 2000);
    ASSERT_EQ(gamma.size(), 10u);
    EXPECT_DOUBLE_EQ(gamma[3].value, 256 + 13); // bytes 0d 01, low byte first
    // Heading in degrees.
    const auto heading = load.readings->series(SlotHeading, kT0, kT0 + 1000);
    ASSERT_EQ(heading.size(), 1u);
    EXPECT_DOUBLE_EQ(heading[0].value, 90.0);
}

TEST(VideoSpan, SecondsAndTheMomentsOfAPosition) {
    const VideoSpan span{kT0, 8500, -3000};
    EXPECT_EQ(span.from(), kT0 - 3000);
    EXPECT_EQ(span.to(), kT0 + 6000);
    EXPECT_EQ(span.seconds(), 9);
    EXPECT_EQ(span.secondAt(0), 0);
    EXPECT_EQ(span.secondAt(999), 0);
    EXPECT_EQ(span.secondAt(1000), 1);
    EXPECT_EQ(span.secondAt(8499), 8);
    EXPECT_EQ(span.secondAt(99999), 8); // past the end: the last
    EXPECT_EQ(span.secondAt(-5), 0);
    EXPECT_EQ(span.dataTimeAt(3200), kT0 + 200);
}
} // namespace
