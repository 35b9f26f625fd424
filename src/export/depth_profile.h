#pragma once

#include "export/span_window.h"

#include "export/chunked_series.h"
#include "export/export.h"
#include "export/passes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The values of a segment against depth: each value of every instrument that recorded while a
// model 5 instrument recorded one of its segments, set at the depth the model 5 instrument had
// at that moment (between two of its samples, on the line joining them), and marked with the
// pass it falls in. A profile is what a log of a borehole or a cast looks like to the people
// who read it: tracks side by side over one depth axis, the way down and the way up apart.

// The samples of one data file within the segment, in time order, each at the depth the model 5
// instrument had at its time; the tracks of the file's values share them. A month's segment
// holds millions of samples, so a sample keeps its depth and its values, no more: its pass is
// known from the run it lies in, its time is not kept.
struct DepthSource {
    QString name;                // the data file, "1234-7.txt"
    qint64 first = 0, last = 0;  // its first and last sample's time in the segment
    ChunkedSeries<float> depths; // the depth at each sample's time
    // Samples [start, the next run's start) fall in pass `pass` (an index into
    // DepthProfile::passes; -1: none), in order.
    struct PassRun {
        size_t start;
        int pass;
    };
    std::vector<PassRun> runs;
    // The shallowest and deepest of each kBlock samples: a search by depth passes over the
    // blocks that cannot hold what it looks for.
    static constexpr size_t kBlock = 64;
    std::vector<std::pair<float, float>> blocks;
    size_t size() const { return depths.size(); }
    // Sets `blocks` from the depths.
    void indexBlocks();
    // The pass sample `i` falls in (-1: none).
    int passOf(size_t i) const;
};

struct DepthTrack {
    ValueColumn column;
    QString source;         // the data file, "1234-7.txt"
    size_t sourceIndex = 0; // into DepthProfile::sources
    RawSeries raw;          // each sample's value as recorded
    double unit = 1;        // 10 to the column's decimals
    // Scaled, as the export writes it.
    double value(size_t i) const { return static_cast<double>(raw[i]) / unit; }
    size_t size() const { return raw.size(); }
};

struct DepthProfile {
    QString depthFile;
    qint64 segment = 0;
    qint64 start = 0, end = 0;        // the segment's span (its first sample to past its last)
    std::vector<Pass> passes;         // of this segment, numbered through the file
    std::vector<DepthSource> sources; // the depth file, then each other file with samples in it
    std::vector<DepthTrack> tracks;   // the depth file's own values but depth, then each other file's
    double minDepth = 0, maxDepth = 0;

    const DepthSource& sourceOf(const DepthTrack& track) const { return sources[track.sourceIndex]; }
    // The kind of pass sample `i` of `source` falls in (a sample outside every pass rests).
    PassKind kindOf(const DepthSource& source, size_t i) const { return kindOfPass(source.passOf(i)); }
    // The kind of pass `pass` (an index into passes; -1: none, and so at rest).
    PassKind kindOfPass(int pass) const {
        return pass < 0 ? PassKind::Surface : passes[static_cast<size_t>(pass)].kind;
    }
};

struct DepthProfileLoad {
    bool ok = false;
    QString error;           // English, one line
    bool noClockLog = false; // the computer's clock was asked for and the depth file has none
    DepthProfile profile;
    QStringList notes; // files left out: "1234-7.txt has no clock log" (English)
};

// Segment `segment` (as the summary numbers them) of the model 5 file `fileName` in `folder`,
// with the values of every other data file there that has samples in the segment's span. With
// RecordClock::Computer every file's times go through its own clock log first; a file without
// one is left out (and noted), the depth file's own lack is an error. With `withTracks` false
// only the span, the depths' range and the passes (the tracks hold every sample: a long
// segment's are large).
DepthProfileLoad loadDepthProfile(const QString& folder, const QString& fileName, qint64 segment,
                                  RecordClock clock = RecordClock::Instrument,
                                  const PassOptions& options = {}, bool withTracks = true);

// The depth at `time` from a depth series (times ascending): on the line between the samples
// either side, or nullopt when the nearest sample is more than `reachMs` away.
std::optional<double> depthAt(const std::vector<qint64>& times, const std::vector<double>& depths,
                              qint64 time, qint64 reachMs);

// The visible depth range of the tracks: zoom and pan within the profile's depths (with a
// margin), never narrower than `minSpan`. Top is the smaller depth: depth grows downward.
class DepthWindow : public SpanWindow<double> {
  public:
    double top() const { return first(); }
    double bottom() const { return last(); }
    double depthAt(double fraction) const { return at(fraction); }
    double fractionOf(double depth) const { return (depth - first()) / (last() - first()); }
};

// One track reduced to pixel rows over [top, bottom) for drawing: each pass a stroke through
// the rows its samples fall in, in time order, each row with the range of values the pass has
// there (the first and last of them to join the next row), so that passes of different casts
// over the same depths are never mixed into one row. A track whose strokes would take more than
// kMaxPointsPerRow points a row (a long record that goes up and down through the same rows:
// days at a mooring) is banded instead: the range of values shown is cut into kBandBins bins,
// and per direction each row holds a stroke for each run of bins its samples fall in (its points
// span the run). Drawn, the two look alike, gaps between values included, and the reduction
// stays the size of the chart, not of the record.
struct ReducedTrack {
    enum Direction { Down = 0, Up = 1, Rest = 2 };
    struct Point {
        int row;
        double min, max;
        double first, last; // in time order
    };
    struct Stroke {
        Direction direction;
        std::vector<Point> points;
    };
    static constexpr int kMaxPointsPerRow = 16;
    static constexpr int kBandBins = 512;
    int rows = 0;
    std::vector<Stroke> strokes;
    bool banded = false;
    double lowest = 0, highest = 0; // over every sample shown (0, 0 when none)
    int filledRows = 0;             // rows with any sample
};
ReducedTrack reduceTrack(const DepthProfile& profile, size_t track, double top, double bottom, int rows);

// The values at a depth: per track, the down and the up sample nearest to it, when one lies
// within `reach` (of two as near, the shallower; of two at one depth, the earlier).
struct DepthReading {
    std::optional<size_t> down, up; // sample indices
};
std::vector<DepthReading> readingsAt(const DepthProfile& profile, double depth, double reach);
// "深度 11.000  下行：速度 40  方位 50.00 …  上行：速度 40  方位 120.00 …"; "—" for none.
QString depthReadoutText(const DepthProfile& profile, const std::vector<DepthReading>& readings,
                         double depth);

// Round depths (1, 2 or 5 times a power of ten apart) about every `spacingPx` of a view
// `heightPx` high over [top, bottom].
std::vector<double> depthTicks(double top, double bottom, int heightPx, int spacingPx);
