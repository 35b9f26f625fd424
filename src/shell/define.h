#pragma once

#include "shell/clock.h"

#include <QString>

// Shared helpers. All times are milliseconds since the Unix epoch, shown in the clock's zone
// with en_US digits.

// The user's documents folder as the platform reports it (the data folder lies in it).
QString getDocumentsDirectory();

// Throws std::out_of_range for a time beyond +-8.64e15 ms, which no calendar date represents.
QString formatTimeShort(qint64 time, const Clock& clock = Clock::system());
// The same, or the empty text for a time that no calendar date represents (labels show it so).
QString formatTimeShortOrEmpty(qint64 time, const Clock& clock = Clock::system());
QString formatTimeNowShort(const Clock& clock = Clock::system());
QString formatTimeNowCompact(const Clock& clock = Clock::system());
// `time` in the clock's zone with a date pattern such as "yyyy-MM-dd HH:mm:ss".
QString formatLocal(qint64 time, const QString& pattern, const Clock& clock = Clock::system());

QString calcTimeSpan(qint64 start, qint64 end);
QString getTimePeriod(qint64 duration);
qint64 getUnixTimestampMillis(int hour, int minute, const Clock& clock = Clock::system());
QString formatBytes(qint64 size);

// `value` with exactly `decimals` decimals, rounding the exact binary value and sending an
// exact tie away from zero (printf would send it to the even neighbour).
QString formatFixed(double value, int decimals);
// Appends the same text to `out` without allocating a QString; for hot loops.
void appendFixed(std::string& out, double value, int decimals);
