#pragma once

#include <QString>
#include <QTimeZone>

#include <optional>

// The one way every command reads and names times, so that a time typed for one command means
// the same for every other.

// A time: "YYYY-MM-DD HH:MM[:SS[.mmm]]" (a "T" may stand for the space), optionally followed
// by "Z" or an offset "+HH:MM" / "-HH:MM"; or "@MS", milliseconds since the Unix epoch. A time
// without "Z" or an offset is a local time in `zone`. A local time that the zone skips (the
// spring gap of daylight saving) is refused with a message that names the gap; one that occurs
// twice (autumn) means its first occurrence. nullopt with a one-line `error` otherwise.
std::optional<qint64> parseTimeText(const QString& text, const QTimeZone& zone, QString* error);

// The grammar in a few lines, for the help texts (each line at most 78 columns).
QString timeGrammarHelp();

// A shift of time: plain seconds ("2.4", "-3"), hours, minutes and seconds with units
// ("1h30m", "-8h", "90s", "1m2.5s"), or a clock reading "[-]HH:MM:SS[.mmm]"; at most three
// decimals. nullopt with a one-line `error` otherwise.
std::optional<qint64> parseShiftText(const QString& text, QString* error = nullptr);
// A shift the way parseShiftText reads it back, shortest first: "-8h", "1h30m", "2.4s", "0s".
QString shiftText(qint64 ms);
// A distance in words for messages: "1 h 30 min", "45 s", "2 days 3 h".
QString durationWords(qint64 ms);

// The zone an option names: an IANA name such as "Asia/Shanghai", or "UTC". nullopt with a
// one-line `error` for a name the system's zone data do not know.
std::optional<QTimeZone> zoneFromName(const QString& name, QString* error);
// "UTC+08:00", "UTC-03:30", "UTC" for an offset in seconds.
QString utcOffsetText(int offsetSeconds);
// The zone as tables name it: "Asia/Shanghai (UTC+08:00)", listing each offset the zone has
// at `times` (several across a daylight-saving change): "Europe/Berlin (UTC+01:00, UTC+02:00)".
QString zoneHeaderText(const QTimeZone& zone, const QList<qint64>& times);
