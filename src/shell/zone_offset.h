#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <limits>

// A zone's offset from UTC at a time, and the stretch of time over which it holds (from that
// time up to the zone's next transition), so that writers formatting a time per line of output
// ask the zone once per stretch, not once per line.
struct ZoneOffsetSpan {
    int offsetSeconds = 0;
    qint64 validFrom = 0;  // ms since the epoch, inclusive
    qint64 validUntil = 0; // ms since the epoch, exclusive
};

inline ZoneOffsetSpan zoneOffsetAt(const QTimeZone& zone, qint64 ms) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    ZoneOffsetSpan span{zone.offsetFromUtc(at), ms, std::numeric_limits<qint64>::max()};
    if (zone.hasTransitions()) {
        const QTimeZone::OffsetData next = zone.nextTransition(at);
        if (next.atUtc.isValid())
            span.validUntil = next.atUtc.toMSecsSinceEpoch();
    }
    if (span.validUntil <= ms) // a zone that answers oddly: look the offset up every time
        span.validUntil = ms + 1;
    return span;
}
