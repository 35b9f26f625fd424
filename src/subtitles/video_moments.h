#pragma once

#include "shell/clock.h"
#include "store/clock_log.h"
#include "subtitles/generate.h"
#include "subtitles/payload.h"
#include "subtitles/subtitle_layout.h"
#include "subtitles/video_probe.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class FileStore;

// The readings of any moment of a video, as its subtitle file shows them: the video view draws
// them while it plays and while the offset moves, without writing a file. The data files are
// read once for a stretch of time around the video; a moment then costs a look at the samples
// within a second of it. The generator's own steps decide the result (the folder's files in
// name order, each file's samples through readDataFile and, on the computer's clock, its clock
// log, the nearest-sample merge, the dialogue text), so a line equals the file's line.

// Where a video's subtitles fall on the data's clock.
struct VideoSpan {
    qint64 startMs = 0;    // the video's start on its own clock
    qint64 durationMs = 0; // its length
    qint64 offsetMs = 0;   // the data clock minus the video's

    // The subtitle file's range: its grid starts here, one item per second.
    qint64 from() const { return startMs + offsetMs; }
    qint64 to() const { return from() + videoSpanMs(durationMs); }
    qint64 seconds() const { return videoSpanMs(durationMs) / 1000; }
    // The grid item shown at `positionMs` into the video (the first or last outside it).
    qint64 secondAt(qint64 positionMs) const;
    // The data time of `positionMs` into the video.
    qint64 dataTimeAt(qint64 positionMs) const { return from() + positionMs; }
    // What the generator reads for this range.
    SampleWindow window() const { return sampleWindowFor(from(), to()); }
};

class MomentReadings {
  public:
    struct Load {
        std::shared_ptr<const MomentReadings> readings; // null when the folder cannot be read
        QString error;
        bool cancelled = false;
    };
    // Reads the data files of `files`' folder for every sample whose time (on `clock`) lies in
    // `cover`, a stretch of the data's clock: the windows of the ranges it serves lie inside it.
    // Off the user-interface thread: each file is read in its work queue. `cancel` is polled.
    static Load load(const FileStore& files, SampleWindow cover, RecordClock clock,
                     const std::atomic<bool>* cancel = nullptr);

    RecordClock clock() const { return m_clock; }
    SampleWindow cover() const { return m_cover; }
    // Whether the generator's reading for the sample window `window` lies inside what was read.
    bool covers(SampleWindow window) const;

    // Grid item `time` of a run whose sample window is `window`, filled as the generator fills
    // it. nullopt (and `error`) where that run ends without a file: on the computer's clock, a
    // data file with records in the window and no clock log.
    std::optional<SubtitleItem> itemAt(qint64 time, SampleWindow window, QString* error) const;

    struct Point {
        qint64 time;
        double value;
    };
    // The readings of `slot` with times in [from, until), in time order, from the first data
    // file (in name order) that has that slot there: the one whose values the merge prefers.
    // Depth in its unit (12.345), angles in degrees.
    std::vector<Point> series(int slot, qint64 from, qint64 until) const;

  private:
    struct FileReading;
    MomentReadings() = default;
    SampleWindow readWindowFor(const FileReading& file, SampleWindow window) const;

    RecordClock m_clock = RecordClock::Instrument;
    SampleWindow m_cover{0, 0};
    std::vector<std::shared_ptr<const FileReading>> m_files;
};

// The two texts of a grid item's dialogue lines: the first (time, depth, speed) and the second
// (heading, pitch, roll, gamma) as the subtitle file writes them after "Style0,,,,,," and
// "Style1,,,,,,". A line the layout leaves out is not shown.
struct MomentText {
    QString first;
    QString second;
    bool firstShown = false;
    bool secondShown = false;
    bool operator==(const MomentText&) const = default;
};
MomentText momentText(const SubtitleItem& item, qint64 firstTime, const Clock& clock,
                      const std::optional<SubtitleLayout>& layout);

// The subtitle line for second `second` of the video: the item the generator would write for it,
// in its text. nullopt (and `error`) when such a run ends without a file, or when the readings do
// not cover the span.
std::optional<MomentText> subtitleLinesForSecond(const MomentReadings& readings, const VideoSpan& span,
                                                 qint64 second, const Clock& clock,
                                                 const std::optional<SubtitleLayout>& layout, QString* error);

// A slot's value as shown, from its held integer: depth in thousandths, angles in hundredths.
double slotValue(int slot, qint64 held);
