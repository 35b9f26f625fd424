// The opt-in layout of the subtitle lines and header, the video probe's reading of ffprobe and
// the burn's reading of ffmpeg, without running either.
#include "subtitle_test_util.h"
#include "subtitles/ass_text.h"
#include "subtitles/burn.h"
#include "subtitles/subtitle_layout.h"
#include "subtitles/video_probe.h"

#include <gtest/gtest.h>

using namespace subtest;

namespace {
// Pinned to UTC so the expected time texts don't depend on the zone of the machine running the
// tests.
const Clock kUtc = Clock::fixed(0, QTimeZone::utc());

// The described example's item: 2025-03-01 10:00:05 UTC, no gamma.
SubtitleItem exampleItem() {
    // The same instant reads 18:00:05 in Shanghai, so the expected 10:00:05 also shows that the
    // writer takes its zone from the clock it is given.
    SubtitleItem item(1740823205000LL);
    // In order: depth, speed, gamma, heading, pitch, roll. Gamma sits third here but is shown
    // last. Depth is in thousandths and the angles in hundredths: 12345 gives 12.3 as a depth but
    // 123.45 as a heading, so a mix-up of the two slots would show.
    item.values = {12345, 40, kAbsentValue, 12345, -1234, 4567};
    return item;
}

// One layout and the exact dialogue lines it must give for exampleItem().
struct LayoutCase {
    const char* name;
    SubtitleLayout layout;
    // Each line ends with a newline, and a line the layout drops is simply missing here.
    const char* lines; // after "Dialogue: 0,00:00:00.000,00:00:01.000,"
    // The text of the Style0 line without its event fields; empty when that line is left out.
    const char* progressText;
};
// googletest finds this by argument lookup, so it has to stay in the namespace of LayoutCase;
// without it a failure would print the struct as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}
class LayoutLines : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutLines, ShowTheChosenValues) {
    const LayoutCase& c = GetParam();
    const SubtitleItem item = exampleItem();
    // The item's own time is given as the start, so its event runs from 0 to 1 s, as the prefix
    // added below expects. The layout goes in by pointer; it belongs to the parameter, which
    // outlives the writer.
    DialogueText writer(kUtc, item.time, &c.layout);
    std::string out;
    // The pair holds offsets into out, not a copy of the text, so it is used before anything else
    // changes out.
    const auto [begin, end] = writer.append(out, item);
    std::string expected;
    // Skipping empty parts matters: the piece after the last newline would otherwise become a bare
    // "Dialogue:" prefix in the expected text.
    for (const QString& line : QString::fromUtf8(c.lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        expected += "Dialogue: 0,00:00:00.000,00:00:01.000," + line.toStdString() + '\n';
    EXPECT_EQ(out, expected);
    // With no Style0 line the range must be empty but still lie within out, since substr throws
    // when begin is past the end.
    EXPECT_EQ(out.substr(begin, end - begin), c.progressText);
}

// Starts from the defaults, so a case names only what it changes. The parameter is a plain
// function pointer: the lambdas passed in can't capture.
SubtitleLayout with(void (*change)(SubtitleLayout&)) {
    SubtitleLayout layout;
    change(layout);
    return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Options, LayoutLines,
    testing::Values(
        // A layout with every default keeps the fixed lines.
        LayoutCase{"defaults", SubtitleLayout{},
                   "Style0,,,,,,2025-03-01 10:00:05 深度12.3 速度40\nStyle1,,,,,,方位123.45 俯仰-12.34 "
                   "横滚45.67 伽玛#\n",
                   "2025-03-01 10:00:05 深度12.3 速度40"},
        LayoutCase{"english labels, absent hidden", with([](SubtitleLayout& l) {
                       l.labels = SubtitleLabels::English;
                       // Gamma is the absent value here: its label goes together with the '#', and
                       // no blank is left at the end of the line.
                       l.hideAbsent = true;
                   }),
                   "Style0,,,,,,2025-03-01 10:00:05 Depth 12.3 Speed 40\n"
                   "Style1,,,,,,Heading 123.45 Pitch -12.34 Roll 45.67\n",
                   "2025-03-01 10:00:05 Depth 12.3 Speed 40"},
        LayoutCase{"depth and gamma only",
                   with([](SubtitleLayout& l) { l.fields = FieldDepth | FieldGamma; }),
                   "Style0,,,,,,深度12.3\nStyle1,,,,,,伽玛#\n", "深度12.3"},
        // A line with nothing left to show is left out, the other keeps its style.
        LayoutCase{"second line only", with([](SubtitleLayout& l) { l.fields = FieldPitch | FieldRoll; }),
                   "Style1,,,,,,俯仰-12.34 横滚45.67\n", ""},
        LayoutCase{"only an absent value, hidden", with([](SubtitleLayout& l) {
                       l.fields = FieldTime | FieldGamma;
                       // Gamma is the only second-line field chosen, so hiding it drops the whole
                       // Style1 line; without this flag the line would read 伽玛#, as in the depth
                       // and gamma case.
                       l.hideAbsent = true;
                   }),
                   "Style0,,,,,,2025-03-01 10:00:05\n", "2025-03-01 10:00:05"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return caseName(info.param.name); });

// Keeps the lines that depend on the layout, in file order. The colon in "Style:" is part of the
// match, so section titles and format lines stay out.
QStringList styleLines(const QByteArray& header) {
    QStringList out;
    for (const QString& line : QString::fromUtf8(header).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Style:")) || line.startsWith(QLatin1String("PlayRes")))
            out << line;
    return out;
}

TEST(LayoutHeader, DefaultsGiveTheFixedHeadersStyles) {
    ensureApp();
    const auto quiet = [](const QString&) {};
    const QByteArray fixed = loadAssHeader(QString::fromLatin1(kAssHeaderResource), quiet);
    const QByteArray layout = layoutAssHeader(SubtitleLayout{}, quiet);
    // A brace left over would be a placeholder nobody filled in.
    EXPECT_FALSE(layout.contains('{')) << layout.toStdString();
    EXPECT_EQ(styleLines(layout), styleLines(fixed));
    // The same script apart from the placeholders: ends at the events' format line.
    EXPECT_TRUE(
        layout.endsWith("Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"));
}

TEST(LayoutHeader, FrameSizeAndPositionFillTheStyles) {
    ensureApp();
    SubtitleLayout layout;
    layout.playWidth = 1080;
    layout.playHeight = 1920;
    layout.position = SubtitlePosition::Top;
    layout.fontSize = 88;
    const QStringList styles = styleLines(layoutAssHeader(layout, [](const QString&) {}));
    // Two PlayRes lines, then two styles; the indexes below rely on this order.
    ASSERT_EQ(styles.size(), 4);
    EXPECT_EQ(styles[0], QStringLiteral("PlayResX: 1080"));
    EXPECT_EQ(styles[1], QStringLiteral("PlayResY: 1920"));
    // Twice the size: twice the margins and line step; top-left alignment, the first line
    // nearest the edge.
    EXPECT_TRUE(styles[2].endsWith(QStringLiteral(
        ",88,&H00FFFFFF,&H000000FF,&H00101010,&H80000000,0,0,0,0,100,100,0,0,1,6,2,7,96,96,80,1")))
        << styles[2].toStdString();
    // 208 against the first line's 80 is a step of 128, which leaves room for text of size 88.
    EXPECT_TRUE(styles[3].endsWith(QStringLiteral(",7,96,96,208,1"))) << styles[3].toStdString();
}

TEST(LayoutOptions, FieldsAndSizesParse) {
    QString error;
    // Blanks around a name and its case don't matter, nor does the order, since the result is a
    // set of flags.
    EXPECT_EQ(parseSubtitleFields(QStringLiteral("depth, Time,gamma"), &error),
              std::optional<unsigned>(FieldDepth | FieldTime | FieldGamma));
    // One unknown name refuses the whole list, and the error quotes it.
    EXPECT_EQ(parseSubtitleFields(QStringLiteral("depth,tide"), &error), std::nullopt);
    EXPECT_TRUE(error.contains(QLatin1String("'tide'"))) << error.toStdString();
    // A list that names no field is refused rather than read as "show nothing".
    EXPECT_EQ(parseSubtitleFields(QStringLiteral(","), &error), std::nullopt);
    EXPECT_EQ(parseFrameSize(QStringLiteral("1080x1920")), std::make_optional(std::make_pair(1080, 1920)));
    EXPECT_EQ(parseFrameSize(QStringLiteral("1080*1920")), std::nullopt);
    // Well formed, yet refused: the numbers are checked as well as the form.
    EXPECT_EQ(parseFrameSize(QStringLiteral("8x8")), std::nullopt);
    // The font follows the shorter side.
    EXPECT_EQ(defaultSubtitleFontSize(1920, 1080), 44);
    EXPECT_EQ(defaultSubtitleFontSize(1080, 1920), 44);
    EXPECT_EQ(defaultSubtitleFontSize(3840, 2160), 88);
    // 44 * 720 / 1080 is 29.3, which gives 29.
    EXPECT_EQ(defaultSubtitleFontSize(720, 1280), 29);
}

TEST(SubtitleEstimate, CloseToTheWrittenSizeAndLargeForAMonth) {
    ensureApp();
    Documents docs;
    std::vector<SubtitleItem> grid;
    // 600 items one second apart, the last at 599 s with its event ending at 600 s: the same span
    // the estimate is asked for below. No value is absent, so every slot has digits to count.
    for (int i = 0; i < 600; ++i) {
        grid.emplace_back(kT0 + 1000LL * i);
        grid.back().values = {12345, 40, 100, 12345, -1234, 4567};
    }
    const GenerateResult written = generateAssFile(grid, docs.data(), pinnedClock(), {});
    ASSERT_TRUE(written.written());
    const double size = static_cast<double>(QFileInfo(written.path).size());
    EXPECT_NEAR(static_cast<double>(estimateSubtitleBytes(kT0, kT0 + 600000, pinnedClock())), size,
                size * 0.02);
    // 31 days are 2,678,400 s, so this asks for about 150 bytes per second of range. The LL is
    // needed: the product in milliseconds doesn't fit a 32-bit int.
    EXPECT_GT(estimateSubtitleBytes(kT0, kT0 + 31LL * 86400000, pinnedClock()), 400LL * 1000 * 1000);
}

struct ProbeCase {
    const char* name;
    const char* json;
    int width, height;
    qint64 durationMs;
    std::optional<qint64> creation;
    // When set, the frame, length and start of the case are not compared.
    const char* error; // part of the error, or nullptr
};
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}
class ProbeAnswer : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeAnswer, GivesFrameLengthAndStart) {
    const ProbeCase& c = GetParam();
    const VideoProbe probe = parseProbeJson(QByteArray(c.json));
    if (c.error) {
        EXPECT_FALSE(probe.info);
        EXPECT_TRUE(probe.error.contains(QLatin1String(c.error))) << probe.error.toStdString();
        return;
    }
    ASSERT_TRUE(probe.info) << probe.error.toStdString();
    EXPECT_EQ(probe.info->width, c.width);
    EXPECT_EQ(probe.info->height, c.height);
    EXPECT_EQ(probe.info->durationMs, c.durationMs);
    EXPECT_EQ(probe.info->creationTime, c.creation);
}

// The length comes from the format or, when that has none, from the video stream ("2.0" gives 2000
// ms); with neither it is an error. A rotation of -90 swaps 1920x1080 to 1080x1920. The start
// keeps its fraction: .250000 s ends up as the last 250 ms of the expected value.
INSTANTIATE_TEST_SUITE_P(
    Ffprobe, ProbeAnswer,
    testing::Values(
        ProbeCase{"landscape with start",
                  R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","width":1920,"height":1080}],
                      "format":{"duration":"3.500000","tags":{"creation_time":"2025-03-01T02:00:10.250000Z"}}})",
                  1920, 1080, 3500, 1740794410250LL, nullptr},
        // A phone's portrait video is stored landscape with a rotation to show it upright.
        ProbeCase{"rotated by side data",
                  R"({"streams":[{"codec_type":"video","width":1920,"height":1080,"duration":"2.0",
                      "side_data_list":[{"rotation":-90}]}],"format":{}})",
                  1080, 1920, 2000, std::nullopt, nullptr},
        ProbeCase{
            "cover picture skipped",
            R"({"streams":[{"codec_type":"video","width":600,"height":600,"disposition":{"attached_pic":1}},
                      {"codec_type":"video","width":640,"height":360}],"format":{"duration":"1"}})",
            640, 360, 1000, std::nullopt, nullptr},
        ProbeCase{"sound only", R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"1"}})", 0, 0, 0,
                  std::nullopt, "no video stream"},
        ProbeCase{"no length", R"({"streams":[{"codec_type":"video","width":64,"height":64}],"format":{}})",
                  0, 0, 0, std::nullopt, "length is unknown"}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return caseName(info.param.name); });

TEST(FfmpegProgressOutput, FractionOfTheLengthPerBlockInPiecesAsTheyCome) {
    FfmpegProgress progress(4000);
    // The number is cut in the middle. Read too early it would be 10000 us; joined with the next
    // piece it is 1000000 us, 1 s of the 4 s.
    EXPECT_EQ(progress.feed("frame=10\nout_time_us=10000"), std::nullopt);
    // A fraction comes only with a complete progress line, and this one still lacks its newline.
    EXPECT_EQ(progress.feed("00\nprogress=cont"), std::nullopt);
    EXPECT_EQ(progress.feed("inue\n"), std::optional<double>(0.25));
    // A time that is no number leaves the last known position standing.
    EXPECT_EQ(progress.feed("out_time_us=N/A\nprogress=continue\n"), std::optional<double>(0.25));
    // 9 s of 4 s would be 2.25; the fraction stops at 1.
    EXPECT_EQ(progress.feed("out_time_us=9000000\nprogress=continue\n"), std::optional<double>(1.0));
    EXPECT_EQ(progress.feed("progress=end\n"), std::optional<double>(1.0));
}

TEST(BurnCommand, FilterPathEscapedForTheGraph) {
    EXPECT_EQ(ffmpegFilterPath(QStringLiteral("/tmp/a b/sub.ass")), QStringLiteral("/tmp/a b/sub.ass"));
    // Two levels of escaping, seen without the C++ one: the colon and the quote are special in the
    // filter's options and again as the graph is parsed, giving \\: and \\\'. The comma and the
    // brackets matter only to the graph and get a single backslash.
    EXPECT_EQ(ffmpegFilterPath(QStringLiteral("/x:y/it's,[1].ass")),
              QStringLiteral("/x\\\\:y/it\\\\\\'s\\,\\[1\\].ass"));
}
} // namespace
