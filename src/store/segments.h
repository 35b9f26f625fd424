#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

// Recording segments: a maximal run of records in which each starts at most 3000 ms after the
// end of the record before it (its time plus its duration by model; a payload that does not
// decode counts 25000 ms). Segments are numbered from 1 in file order. A segment that opens at
// a time of 0 or before is never emitted and takes no number, as the file summary has it.
//
// One implementation for every reader that names segments (the summary, the export, the
// plot), so that "#3" means the same records everywhere.

struct SegmentInfo {
    qint64 number = 0; // 1 = the oldest
    qint64 start = 0;  // time of its first record
    qint64 end = 0;    // end of its last record
    qint64 bytes = 0;  // decoded payload bytes of its records
};

class SegmentScanner {
  public:
    // `emitted` is called for each segment once it is complete (the last one from finish()).
    SegmentScanner(qint64 model, std::function<void(const SegmentInfo&)> emitted = {});

    // One record: its time and its decoded payload size (nullopt: the payload does not
    // decode). Returns the number of the segment the record belongs to, 0 when none (a
    // segment that opened at a time of 0 or before).
    qint64 record(qint64 time, std::optional<qint64> payloadBytes);

    // Emits the open segment, if any. Call once, after the last record.
    void finish();

  private:
    qint64 m_model;
    std::function<void(const SegmentInfo&)> m_emitted;
    qint64 m_start = 0; // S: start of the open segment, 0 while none
    qint64 m_end = 0;   // E: end of the previous record
    qint64 m_bytes = 0; // B
    qint64 m_count = 0; // K: segments emitted so far
};
