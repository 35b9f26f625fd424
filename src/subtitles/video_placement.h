#pragma once

#include "store/my_file_info.h"

#include <QList>
#include <QString>

#include <optional>

// The classic mistake of subtitles for a video: a camera whose clock was set to local time
// while its file says UTC (or the other way round) puts the video hours away from the data.
// Where a video falls against the data files, and the shift that would put it among them.

struct DataSpan {
    QString fileName;
    qint64 start = 0; // the first record
    qint64 end = 0;   // the end of the last record
};
// The spans of the data files of a listing (files without a readable record left out).
QList<DataSpan> dataSpans(const QList<MyFileInfo>& files);

struct VideoPlacement {
    // Where the video's start lies: inside a data file's span, or before / after the nearest
    // record outside them all.
    enum class Where { Inside, Before, After, NoData };
    Where where = Where::NoData;
    qint64 distanceMs = 0; // from the video's start to that nearest record
    // A shift that puts the whole video inside one data file's span: the zone's offset (the
    // camera set to local time) first, then whole hours up to 14 either way, nearest first.
    std::optional<qint64> shiftMs;
    bool shiftIsZone = false;
    QString shiftFile; // the file whose span then holds the video

    bool outside() const { return where == Where::Before || where == Where::After; }
};

// [start, end): the video on the data's clock (its start plus the offset already given).
// `zoneOffsetSeconds`: the local zone's offset from UTC at the video's time.
VideoPlacement placeVideo(qint64 start, qint64 end, const QList<DataSpan>& spans, int zoneOffsetSeconds);
