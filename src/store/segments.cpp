/*
 * Splits records, taken in file order, into numbered segments in one pass, holding only the open
 * segment's running totals; a segment reaches the callback when a later record opens the next, or
 * from finish().
 */
#include "store/segments.h"

#include "shell/models.h"
#include "shell/numbers.h"
#include "store/data_files.h"

#include <limits>

namespace {
constexpr qint64 kMaxPause = 3000;
constexpr qint64 kUndecodableDuration = 25000;

// The first test keeps an overlapping record (t before previousEnd) from wrapping round to a huge
// unsigned pause.
bool pauseExceeds(qint64 t, qint64 previousEnd) {
    // t - previousEnd > 3000 without computing a difference that may not fit.
    return t > previousEnd &&
           static_cast<quint64>(t) - static_cast<quint64>(previousEnd) > static_cast<quint64>(kMaxPause);
}
} // namespace

SegmentScanner::SegmentScanner(qint64 model, std::function<void(const SegmentInfo&)> emitted)
    : m_model(model), m_emitted(std::move(emitted)) {}

qint64 SegmentScanner::record(qint64 time, std::optional<qint64> payloadBytes) {
    // m_end starts at 0, so a first record at 3000 opens no segment, while one at 3001 does.
    if (pauseExceeds(time, m_end)) {
        if (m_start > 0) {
            if (m_emitted)
                m_emitted(SegmentInfo{m_count + 1, m_start, m_end, m_bytes});
            ++m_count;
            m_bytes = 0;
        }
        m_start = time;
    }
    qint64 duration = kUndecodableDuration;
    if (payloadBytes) {
        m_bytes += *payloadBytes;
        duration = recordDuration(m_model, *payloadBytes);
    }
    // Damaged files can hold times anywhere in the 64-bit range.
    m_end = saturatingAdd(time, duration);
    return m_start > 0 ? m_count + 1 : 0;
}

void SegmentScanner::finish() {
    if (m_start > 0 && m_emitted)
        m_emitted(SegmentInfo{m_count + 1, m_start, m_end, m_bytes});
}
