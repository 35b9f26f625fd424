#pragma once

#include "export/span_window.h"

#include "export/export.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The plot of one recording segment. A segment of a month holds tens of millions of samples, so
// the plot keeps a min/max pyramid of it (per time bin the count and each value's extremes, in
// levels of doubling bins) and where its records lie in the file; the samples themselves are
// read back from the file for a view narrow enough to need them and for the readout.

// Samples as read: the samples of a view narrow enough, the neighbours of the pointer.
struct SegmentSeries {
    qint64 model = 0;
    std::vector<ValueColumn> columns;
    std::vector<qint64> times;               // ascending
    std::vector<std::vector<double>> values; // values[column][sample], scaled (depth 12.345)
    qint64 start = 0;                        // the first sample
    qint64 end = 0;                          // one past the last sample (at least start + 1)
    SampleCounts counts;
};

// One level of the pyramid: bins of `binMs` from the pyramid's origin.
struct PyramidLevel {
    qint64 binMs = 0;
    std::vector<std::uint32_t> counts; // samples per bin (saturating)
    std::vector<qint64> min;           // [bin * columns + column]: the value slot's integer
    std::vector<qint64> max;
    qint64 bins() const { return static_cast<qint64>(counts.size()); }
};

// A stretch of whole record lines of the segment in the file, where its samples can be read
// again (readSampleLines).
struct SampleChunk {
    qint64 begin = 0;     // the first line's offset
    qint64 end = 0;       // past the last line
    qint64 firstTime = 0; // the first record's time: the file still holds it there
    qint64 samples = 0;
    qint64 minTime = 0; // of its samples
    qint64 maxTime = 0;
};

struct SegmentPyramid {
    QString path;
    qint64 model = 0;
    std::vector<ValueColumn> columns;
    qint64 samples = 0;
    qint64 start = 0; // the earliest sample
    qint64 end = 0;   // one past the latest sample's interval (at least start + 1)
    qint64 origin = 0;
    std::vector<PyramidLevel> levels; // [0] the finest; each next one has bins twice as wide
    std::vector<SampleChunk> chunks;  // in file order
    SampleCounts counts;
    // The times are on the computer's clock through this (the samples read back too).
    std::optional<ClockMapping> clock;
};

struct PyramidLoad {
    bool ok = false;
    QString error;           // English, for the console; the view shows its own text
    bool noClockLog = false; // the computer's clock was asked for and the file has no clock log
    std::shared_ptr<SegmentPyramid> pyramid;
};

// Reads segment `segment` (numbered as the file summary numbers them) of the data file `path`,
// model from the file name, into a pyramid of at most `maxBins` of the finest bins (bins start
// one sample interval wide and double until the segment fits); with RecordClock::Computer its
// times through the file's clock log (an error when there is none).
PyramidLoad loadSegmentPyramid(const QString& path, qint64 segment,
                               RecordClock clock = RecordClock::Instrument, qint64 maxBins = qint64{1} << 18);

// The level for a view of [from, to) `pixels` wide: the coarsest whose bins are at most half
// a pixel column wide, or -1 when even the finest is wider (the view needs the samples).
int pyramidLevelFor(const SegmentPyramid& pyramid, qint64 from, qint64 to, int pixels);
// The samples in the bins of `level` that meet [from, to): at least those in it.
qint64 samplesNear(const SegmentPyramid& pyramid, int level, qint64 from, qint64 to);

struct SeriesRead {
    bool ok = false;
    QString error;
    SegmentSeries series;
};
// The samples with from <= time < to, read back from the file. Fails when more than `limit`
// samples would have to be read, or when the file no longer holds what the pyramid was built
// from (a trim rewrote it).
SeriesRead readSegmentWindow(const SegmentPyramid& pyramid, qint64 from, qint64 to, qint64 limit);
// The samples around `time` among which the one nearest to it is (nearestSample), read back.
SeriesRead readSamplesAround(const SegmentPyramid& pyramid, qint64 time);

// Pixel column p of `pixels` over [from, to) covers [columnStart(p), columnStart(p + 1)).
qint64 columnStart(qint64 from, qint64 to, int pixels, int p);

struct ReducedSeries {
    qint64 from = 0;
    qint64 to = 0;
    int pixels = 0;
    std::vector<unsigned char> filled;    // per pixel column: any sample in it
    std::vector<std::vector<double>> min; // [column][pixel]
    std::vector<std::vector<double>> max;
};

// Minimum and maximum of each value column per pixel column, over the samples with
// from <= time < to. Linear in the samples of the span; times must be ascending (a file
// whose records are out of order gives columns that miss those samples, never wrong ones).
ReducedSeries reduceSeries(const SegmentSeries& series, qint64 from, qint64 to, int pixels);
// The same from the bins of `level` that meet [from, to): a bin counts in the column where it
// starts (the first column also takes the bin that reaches in from before), so a column's
// extremes are those of its samples give or take the half column a bin is wide at most.
ReducedSeries reducePyramid(const SegmentPyramid& pyramid, int level, qint64 from, qint64 to, int pixels);

// The visible time span: zoom and pan within the segment, never narrower than `minSpan`.
class PlotWindow : public SpanWindow<qint64> {
  public:
    qint64 from() const { return first(); }
    qint64 to() const { return last(); }
    qint64 timeAt(double fraction) const { return at(fraction); }
};

// Index of the sample nearest to `time` (the earlier of two equally near), or -1 when empty.
qint64 nearestSample(const SegmentSeries& series, qint64 time);

// The readout under the pointer: "09:00:01.100  深度 12.345  速度 40" in `zone`.
QString readoutText(const SegmentSeries& series, qint64 index, const QTimeZone& zone);

// Ticks of the time axis: round times (1, 2, 5, 10, 15, 30 s, minutes, hours) about every
// `spacingPx` pixels, labelled "HH:mm:ss", or "HH:mm:ss.zzz" below one second apart and
// "MM-dd" a day or more apart.
struct TimeTick {
    qint64 time;
    QString label;
};
std::vector<TimeTick> timeTicks(qint64 from, qint64 to, int widthPx, int spacingPx, const QTimeZone& zone);

// A value as the export writes it (depth to 0.001, angles to 0.01).
QString valueText(double value, int decimals);
