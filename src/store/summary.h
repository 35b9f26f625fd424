#pragma once

#include "shell/block_reader.h"
#include "shell/clock.h"
#include "store/segments.h"

#include <QList>
#include <QStringList>

// The recording segments of one file: runs of records in which each record starts at most
// 3000 ms after the end of the one before (a payload that is not Base64 counts 25000 ms).
struct SummaryResult {
    bool exists = false;         // false: the file is missing (or is a folder); lists empty
    QString error;               // the file could not be read as UTF-8 text; lists empty
    QStringList lines;           // segment lines, newest segment first
    QList<qint64> durations;     // end - start of each segment, same order
    QList<SegmentInfo> segments; // the segments themselves, same order (none for a subtitle file)
};

// Reads the whole file (UTF-8, split at LF only) and segments it with the record durations of
// `model`. A subtitle file (".ass") gives the one line that hides its content. Read, UTF-8,
// parse and time-range errors go to the console and keep the segments emitted before.
// `clock` gives "now" for formatTimeShort.
SummaryResult summarizeFile(const QString& path, qint64 model, const Clock& clock,
                            std::size_t blockSize = kDataBlockSize);
