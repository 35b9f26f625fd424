/*
 * Reads a data file in one pass and condenses it into count, extremes and mean of each value per
 * segment. The reader hands segment numbers and samples to a collector that writes straight into
 * the result, so the result's columns must be set before reading starts: each new segment sizes
 * its values from them. Sums stay integers in the value slot's units; the text functions apply the
 * decimals.
 */
#include "export/statistics.h"

#include "subtitles/payload.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

void ValueStatistics::add(qint64 v) {
    // The first reading sets both extremes; starting from the initial 0 would give readings of 5
    // and 8 a minimum of 0.
    if (count == 0) {
        min = max = v;
    } else {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    ++count;
    sum += v;
}

double ValueStatistics::mean(int decimals) const {
    if (count == 0)
        return 0;
    // The exact sum is divided first and scaled last: 75300 over 3 readings with 3 decimals is
    // 25100, then 25.1.
    return static_cast<double>(static_cast<long double>(sum) / count) / std::pow(10.0, decimals);
}

namespace {
class StatisticsCollector : public SampleSink {
  public:
    explicit StatisticsCollector(FileStatistics& out) : m_out(out) {}
    void recordSegment(qint64 segment) override {
        if (!m_out.segments.empty() && m_out.segments.back().segment == segment)
            return;
        // A damaged file may go back to an earlier segment's times, never to its number.
        SegmentStatistics s;
        s.segment = segment;
        s.values.resize(m_out.columns.size());
        m_out.segments.push_back(std::move(s));
    }
    bool sample(qint64 time, const SlotValues& values) override {
        SegmentStatistics& s = m_out.segments.back();
        // Every column gains one reading per sample, so the first column's count tells whether the
        // segment has had any.
        if (s.values.front().count == 0)
            s.first = s.last = time;
        // Taken by comparison, not arrival, so records out of time order still give the right
        // span.
        s.first = std::min(s.first, time);
        s.last = std::max(s.last, time);
        for (size_t c = 0; c < m_out.columns.size(); ++c)
            s.values[c].add(values[m_out.columns[c].slot]);
        return true;
    }

  private:
    FileStatistics& m_out;
};
} // namespace

FileStatistics fileStatistics(const QString& path, std::optional<qint64> segment) {
    FileStatistics out;
    const QString name = QFileInfo(path).fileName();
    const ModelFromName model = modelFromFileName(name);
    const ModelLayout* layout = model.named ? findModelLayout(model.model) : nullptr;
    if (!layout) {
        out.error = QStringLiteral("%1: no model with a sample layout").arg(name);
        return out;
    }
    out.columns = valueColumns(layout->model);
    StatisticsCollector collector(out);
    SampleSelection selection;
    selection.segment = segment;
    const SampleReadResult read = readSamples(path, *layout, selection, collector);
    // Kept on failure too, as are the segments gathered until then; only `ok` stays false.
    out.counts = read.counts;
    if (!read.ok) {
        out.error = QStringLiteral("%1: %2").arg(name, read.error);
        return out;
    }
    out.ok = true;
    return out;
}

QString scaledText(qint64 value, int decimals) {
    std::string text;
    appendScaled(text, value, decimals);
    return QString::fromStdString(text);
}

QString meanText(const ValueStatistics& v, int decimals) {
    return QString::number(v.mean(decimals), 'f', decimals + 1);
}

QString statisticsLine(const std::vector<ValueColumn>& columns, const SegmentStatistics& segment) {
    QStringList parts;
    for (size_t c = 0; c < columns.size() && c < segment.values.size(); ++c) {
        const ValueStatistics& v = segment.values[c];
        // Without readings the extremes are only the initial zeros.
        if (v.count == 0)
            continue;
        const int d = columns[c].decimals;
        parts << QCoreApplication::translate("plot", "%1 %2 个读数，最小 %3，最大 %4，平均 %5")
                     .arg(columnLabel(columns[c]))
                     .arg(v.count)
                     .arg(scaledText(v.min, d), scaledText(v.max, d), meanText(v, d));
    }
    return parts.join(QCoreApplication::translate("plot", "；"));
}
