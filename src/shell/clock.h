#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <functional>

// Every rule that depends on "now" or on the local time zone takes a Clock, so tests can pin
// both instead of depending on when and where they run.
struct Clock {
    std::function<qint64()> nowMs;
    QTimeZone zone;

    // The machine's clock and time zone.
    static Clock system();
    // A clock standing still at `ms` in `zone` (tests, reproducible runs).
    static Clock fixed(qint64 ms, const QTimeZone& zone);

    qint64 now() const { return nowMs(); }
    QDateTime toLocal(qint64 ms) const { return QDateTime::fromMSecsSinceEpoch(ms, zone); }
    QDateTime localNow() const { return toLocal(now()); }
};
