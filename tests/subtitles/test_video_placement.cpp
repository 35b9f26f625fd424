// Where a video falls against the data files, and the shift that would put it among them.
#include "subtitles/video_placement.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr qint64 H = 3600000, MIN = 60000;
constexpr qint64 kData = 1740794400000LL; // 2025-03-01 02:00:00 UTC

// Two files: an hour from kData, and another an hour from kData + 4 h.
const QList<DataSpan> kSpans{{QStringLiteral("31-5.txt"), kData, kData + H},
                             {QStringLiteral("7-7.txt"), kData + 4 * H, kData + 5 * H}};

struct PlacementCase {
    const char* name;
    qint64 start;    // the video's start, relative to kData; it lasts ten minutes
    int zoneSeconds; // the local zone's offset from UTC
    VideoPlacement::Where where;
    qint64 distance;
    std::optional<qint64> shift;
    bool zone;
    const char* file;
};
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

class Placement : public testing::TestWithParam<PlacementCase> {};
TEST_P(Placement, DistanceAndShift) {
    const PlacementCase& c = GetParam();
    const VideoPlacement p = placeVideo(kData + c.start, kData + c.start + 10 * MIN, kSpans, c.zoneSeconds);
    EXPECT_EQ(p.where, c.where);
    EXPECT_EQ(p.distanceMs, c.distance);
    EXPECT_EQ(p.shiftMs, c.shift);
    EXPECT_EQ(p.shiftIsZone, c.zone);
    EXPECT_EQ(p.shiftFile, QString::fromUtf8(c.file));
}

using W = VideoPlacement::Where;
INSTANTIATE_TEST_SUITE_P(
    , Placement,
    testing::Values(PlacementCase{"Inside", 10 * MIN, 8 * 3600, W::Inside, 0, std::nullopt, false, ""},
                    PlacementCase{"StartOnTheLastRecordsEnd", H, 8 * 3600, W::Inside, 0, std::nullopt, false,
                                  ""},
                    // The camera in Shanghai set to local time, its file stamped as if UTC: 8 h late.
                    PlacementCase{"LocalTimeAsUtc", 8 * H + 10 * MIN, 8 * 3600, W::After, 3 * H + 10 * MIN,
                                  -8 * H, true, "31-5.txt"},
                    // The same mistake west of UTC: 5 h early.
                    PlacementCase{"WestOfUtc", -5 * H + 10 * MIN, -5 * 3600, W::Before, 5 * H - 10 * MIN,
                                  5 * H, true, "31-5.txt"},
                    // A half-hour zone: its own offset is tried first although not a whole hour.
                    PlacementCase{"HalfHourZone", 5 * H + 40 * MIN, 5 * 3600 + 1800, W::After, 40 * MIN,
                                  -5 * H - 30 * MIN, true, "31-5.txt"},
                    // The zone does not explain it; the nearest whole hour that does is offered.
                    PlacementCase{"WholeHoursOtherwise", 2 * H + 10 * MIN, 8 * 3600, W::After, H + 10 * MIN,
                                  -2 * H, false, "31-5.txt"},
                    // Between the files, nearer the second: an hour on puts it inside that one.
                    PlacementCase{"BetweenFilesNearerTheSecond", 3 * H + 30 * MIN, 0, W::Before, 30 * MIN, H,
                                  false, "7-7.txt"},
                    // Two days away: no shift of at most 14 h reaches the data.
                    PlacementCase{"FarAway", 48 * H, 8 * 3600, W::After, 43 * H, std::nullopt, false, ""}));

TEST(PlacementSpans, NoDataNoPlacement) {
    EXPECT_EQ(placeVideo(kData, kData + MIN, {}, 0).where, VideoPlacement::Where::NoData);
    const QList<DataSpan> spans =
        dataSpans({MyFileInfo{QStringLiteral("1-5.txt"), kData, kData + H, 100, kData},
                   MyFileInfo{QStringLiteral("2-5.txt"), 0, 0, 0, 0},
                   MyFileInfo{QStringLiteral("sub_250301_100000.ass"), 0, 0, 10, 0}});
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans[0].fileName, QStringLiteral("1-5.txt"));
}

} // namespace
