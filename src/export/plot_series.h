#pragma once

#include "export/export.h"

#include <QString>
#include <QTimeZone>

#include <vector>

// The plot of one recording segment: its samples column by column, reduced per pixel column
// to a minimum and a maximum so that a 12-hour segment draws as fast as a short one.

struct SegmentSeries {
    qint64 model = 0;
    std::vector<ValueColumn> columns;
    std::vector<qint64> times;               // ascending as the file has them
    std::vector<std::vector<double>> values; // values[column][sample], scaled (depth 12.345)
    qint64 start = 0;                        // the segment's first sample
    qint64 end = 0;                          // one past its last sample (at least start + 1)
    SampleCounts counts;
};

struct SeriesLoad {
    bool ok = false;
    QString error;           // English, for the console; the view shows its own text
    bool noClockLog = false; // the computer's clock was asked for and the file has no clock log
    SegmentSeries series;
};

// Reads segment `segment` (numbered as the file summary numbers them) of the data file `path`,
// model from the file name; with RecordClock::Computer its times through the file's clock log
// (an error when there is none).
SeriesLoad loadSegmentSeries(const QString& path, qint64 segment,
                             RecordClock clock = RecordClock::Instrument);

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

// The visible time span: zoom and pan within the segment, never narrower than `minSpan`.
class PlotWindow {
  public:
    void reset(qint64 start, qint64 end, qint64 minSpan);
    // Scales the span by `factor` (< 1 zooms in) keeping the time under `anchor` (0..1 of the
    // width) in place.
    void zoom(double factor, double anchor);
    // Moves by `fraction` of the span (positive: later).
    void pan(double fraction);
    qint64 from() const { return m_from; }
    qint64 to() const { return m_to; }
    qint64 timeAt(double fraction) const;

  private:
    void clamp();
    qint64 m_start = 0, m_end = 1, m_minSpan = 1;
    qint64 m_from = 0, m_to = 1;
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
