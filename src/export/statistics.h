#pragma once

#include "export/export.h"

#include <QString>

#include <optional>
#include <vector>

// Count, minimum, maximum and mean of each value of a data file, per recording segment.

struct ValueStatistics {
    qint64 count = 0;
    qint64 min = 0; // the value slot's integers (depth in thousandths, angles in hundredths)
    qint64 max = 0;
    __extension__ __int128 sum = 0;

    void add(qint64 v);
    // The mean as the export scales the values.
    double mean(int decimals) const;
};

struct SegmentStatistics {
    qint64 segment = 0;
    qint64 first = 0, last = 0;          // its first and last sample's times
    std::vector<ValueStatistics> values; // per column of the model
};

struct FileStatistics {
    bool ok = false;
    QString error;
    std::vector<ValueColumn> columns;
    std::vector<SegmentStatistics> segments; // oldest first; segments without a sample left out
    SampleCounts counts;
};

// Reads the data file `path` (model from its name) once; only segment `segment` when given.
FileStatistics fileStatistics(const QString& path, std::optional<qint64> segment = std::nullopt);

// "深度 600 个读数，最小 0.000，最大 50.200，平均 25.100" for each value, joined by "；".
QString statisticsLine(const std::vector<ValueColumn>& columns, const SegmentStatistics& segment);
// `value / 10^decimals` as the export writes it, and the mean with one decimal more.
QString scaledText(qint64 value, int decimals);
QString meanText(const ValueStatistics& v, int decimals);
