/*
 * Tells where a video's start lies against the time spans of the data files. When it is outside
 * them all, placeVideo() notes the side and distance of the nearest span, then looks for a clock
 * shift that would put the whole video inside one.
 */
#include "subtitles/video_placement.h"

#include "shell/numbers.h"

#include <limits>

namespace {
constexpr qint64 kHourMs = 3600000;
constexpr int kMaxShiftHours = 14; // the farthest zones from UTC

// Both ends must fit the same span, its edges included. The pointer leads into `spans`.
const DataSpan* holding(qint64 start, qint64 end, const QList<DataSpan>& spans) {
    for (const DataSpan& span : spans) {
        if (start >= span.start && end <= span.end)
            return &span;
    }
    return nullptr;
}
} // namespace

QList<DataSpan> dataSpans(const QList<MyFileInfo>& files) {
    QList<DataSpan> spans;
    for (const MyFileInfo& file : files) {
        if (file.fileName.endsWith(QLatin1String(".txt")) && file.startTime > 0 &&
            file.endTime >= file.startTime)
            spans.append(DataSpan{file.fileName, file.startTime, file.endTime});
    }
    return spans;
}

VideoPlacement placeVideo(qint64 start, qint64 end, const QList<DataSpan>& spans, int zoneOffsetSeconds) {
    VideoPlacement placement;
    if (spans.isEmpty())
        return placement;
    quint64 nearest = std::numeric_limits<quint64>::max();
    for (const DataSpan& span : spans) {
        // The start alone decides: a video that runs on past the data still counts as inside, and
        // no shift is sought.
        if (start >= span.start && start <= span.end) {
            placement.where = VideoPlacement::Where::Inside;
            return placement;
        }
        const bool before = start < span.start;
        const quint64 distance = before ? absDiff(span.start, start) : absDiff(start, span.end);
        if (distance < nearest) {
            nearest = distance;
            placement.where = before ? VideoPlacement::Where::Before : VideoPlacement::Where::After;
            placement.distanceMs = static_cast<qint64>(distance);
        }
    }
    // A camera set to local time stamps its file with the local clock reading as if it were UTC:
    // the zone's offset taken off puts it right. Other whole hours cover a zone set wrong.
    QList<std::pair<qint64, bool>> shifts{{-qint64{zoneOffsetSeconds} * 1000, true}};
    // Tries -1 h, +1 h, -2 h and so on up to +14 h, so the smallest whole-hour shift that fits
    // wins, after the zone's own.
    for (int h = 1; h <= kMaxShiftHours; ++h) {
        for (const qint64 shift : {-h * kHourMs, h * kHourMs}) {
            // In a zone 7200 s ahead, -7200000 is already first in the list and must keep its zone
            // mark.
            if (shift != shifts.first().first)
                shifts.append({shift, false});
        }
    }
    for (const auto& [shift, zone] : shifts) {
        if (shift == 0)
            continue;
        if (const DataSpan* span = holding(saturatingAdd(start, shift), saturatingAdd(end, shift), spans)) {
            placement.shiftMs = shift;
            placement.shiftIsZone = zone;
            placement.shiftFile = span->fileName;
            break;
        }
    }
    return placement;
}
