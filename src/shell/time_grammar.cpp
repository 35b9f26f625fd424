/*
 * Turns typed times, shifts and zone names into milliseconds and zones, and such values back into
 * text for messages and table headers. A typed time is first read as a wall clock in UTC terms; a
 * written offset is then subtracted, or, when the text has none, a search finds the zone's offset
 * that fits. The parsers match static patterns, check the ranges the patterns leave open, and
 * refuse with nullopt and a line of explanation.
 */
#include "shell/time_grammar.h"

#include "shell/numbers.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace {
constexpr qint64 kMsPerDay = 86400000;
// The day number QDate gives 1970-01-01; subtracting it leaves days since the Unix epoch, negative
// for earlier dates.
constexpr qint64 kEpochJulianDay = 2440588;

int offsetAt(const QTimeZone& zone, qint64 utcMs) {
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc()));
}

// The reading already includes the zone's offset, so it is formatted as UTC; a real zone here
// would shift it a second time.
QString wallText(qint64 wallMs, const QString& pattern) {
    return QDateTime::fromMSecsSinceEpoch(wallMs, QTimeZone::utc()).toString(pattern);
}

// The instant of a wall-clock reading in `zone` (the reading given as if it were UTC), the
// earlier one when the reading occurs twice. A reading the zone skips gives nullopt and the
// gap's message.
std::optional<qint64> resolveLocal(qint64 wall, const QTimeZone& zone, const QString& text, QString* error) {
    // Offsets in force around the reading: a day either side covers every daylight-saving
    // change, which never comes twice in two days.
    std::set<int> offsets;
    // The probes treat the reading as UTC although it is not; the error is less than a day, so the
    // offsets on both sides of a nearby change are still found. For 2025-10-26 02:30 in Berlin
    // they give 3600 and 7200.
    for (const qint64 probe : {wall - kMsPerDay, wall, wall + kMsPerDay})
        offsets.insert(offsetAt(zone, probe));
    std::optional<qint64> first;
    for (const int offset : offsets) {
        const qint64 utc = wall - qint64{offset} * 1000;
        // An offset counts only if the zone really has it at the instant it leads to. In the
        // Berlin example 7200 leads to 00:30 UTC and 3600 to 01:30 UTC, and both hold; the set
        // runs upwards, so the earlier instant comes last and the comparison is what picks it.
        if (offsetAt(zone, utc) == offset && (!first || utc < *first))
            first = utc;
    }
    if (first)
        return first;
    // Skipped: the zone's offset jumped past the reading at a transition T, whose local time
    // before and after bounds the gap.
    const int largest = *offsets.rbegin();
    // The largest offset gives the earliest candidate, which for a skipped reading lies before the
    // transition. Berlin's 02:30 on 2025-03-30 leads to 00:30 UTC, and the next transition is at
    // 01:00 UTC.
    const QTimeZone::OffsetData next = zone.nextTransition(
        QDateTime::fromMSecsSinceEpoch(wall - qint64{largest} * 1000 - 1, QTimeZone::utc()));
    const QString name = QString::fromUtf8(zone.id());
    if (!next.atUtc.isValid()) {
        *error = QStringLiteral("\"%1\" does not exist in %2").arg(text, name);
        return std::nullopt;
    }
    const qint64 at = next.atUtc.toMSecsSinceEpoch();
    const int before = offsetAt(zone, at - 1), after = next.offsetFromUtc;
    // With the transition at 01:00 UTC, 3600 before it and 7200 after, the gap runs from 02:00 to
    // 03:00 on the local clock.
    const qint64 gapStart = at + qint64{before} * 1000, gapEnd = at + qint64{after} * 1000;
    *error = QStringLiteral("\"%1\" does not exist in %2: on %3 the clocks went forward from %4 to %5 "
                            "(%6 to %7); give a time outside the gap or an offset")
                 .arg(text, name, wallText(gapStart, QStringLiteral("yyyy-MM-dd")),
                      wallText(gapStart, QStringLiteral("HH:mm")), wallText(gapEnd, QStringLiteral("HH:mm")),
                      utcOffsetText(before), utcOffsetText(after));
    return std::nullopt;
}

qint64 digits(const QString& text) {
    return text.isEmpty() ? 0 : text.toLongLong();
}

// ".5" is 500 ms: the decimals padded to three.
qint64 millisOf(const QString& decimals) {
    return decimals.isEmpty() ? 0 : decimals.leftJustified(3, QLatin1Char('0')).toLongLong();
}
} // namespace

std::optional<qint64> parseTimeText(const QString& text, const QTimeZone& zone, QString* error) {
    static const QRegularExpression epoch(QStringLiteral("^@(-?\\d{1,16})$"));
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?"
                       "(Z|[+-]\\d{2}:\\d{2})?$"));
    QString ignored;
    // Lets the code below write its message whether or not the caller wants one; resolveLocal
    // relies on this, as it writes through its pointer unchecked.
    QString& why = error ? *error : ignored;
    if (const QRegularExpressionMatch m = epoch.match(text); m.hasMatch())
        return m.captured(1).toLongLong();
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) {
        why = QStringLiteral("\"%1\" is not a time such as \"2025-09-01 20:00:00\", 2025-09-01T12:00:00Z, "
                             "2025-09-01T20:00:00.250+08:00 or @1756728000000")
                  .arg(text);
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) {
        why = QStringLiteral("\"%1\": there is no day %2 in the calendar").arg(text, text.left(10));
        return std::nullopt;
    }
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    if (hour > 23 || minute > 59 || second > 59) {
        why = QStringLiteral("\"%1\": hours run 00-23, minutes and seconds 00-59").arg(text);
        return std::nullopt;
    }
    // 2025-09-01 12:00 is Julian day 2460920, 20332 days after the epoch, which with 43200000 ms
    // for the half day gives 1756728000000. Absent seconds and decimals count as 0.
    const qint64 wall = (date.toJulianDay() - kEpochJulianDay) * kMsPerDay +
                        ((hour * 60 + minute) * 60 + second) * qint64{1000} + millisOf(m.captured(7));
    const QString zoneText = m.captured(8);
    if (zoneText == QLatin1String("Z"))
        return wall;
    if (!zoneText.isEmpty()) {
        const int hours = zoneText.mid(1, 2).toInt(), minutes = zoneText.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59) {
            why = QStringLiteral("\"%1\": %2 is not an offset from UTC").arg(text, zoneText);
            return std::nullopt;
        }
        const qint64 offset = (hours * 60 + minutes) * qint64{60000};
        // A zone ahead of UTC reads later than UTC, so a plus offset is subtracted: 20:00+08:00 is
        // 12:00 UTC.
        return zoneText.startsWith(QLatin1Char('-')) ? wall + offset : wall - offset;
    }
    // Without a valid zone the reading is taken as UTC.
    if (!zone.isValid())
        return wall;
    return resolveLocal(wall, zone, text, &why);
}

QString timeGrammarHelp() {
    return QStringLiteral("TIME is \"YYYY-MM-DD HH:MM[:SS[.mmm]]\" (or with a T for the space), a local\n"
                          "time in the machine's zone or the one --tz names; a Z or an offset such as\n"
                          "+08:00 at the end makes it UTC or that offset instead. @MS is milliseconds\n"
                          "since the Unix epoch. A local time that a daylight-saving change skips is\n"
                          "refused; one that occurs twice is the first unless an offset says otherwise.\n");
}

std::optional<qint64> parseShiftText(const QString& text, QString* error) {
    static const QRegularExpression seconds(QStringLiteral("^([+-]?)(\\d{1,9})(?:\\.(\\d{1,3}))?$"));
    // Every part here is optional, so the pattern also matches an empty text or a lone sign; the
    // length test below refuses those by asking for something after the sign.
    static const QRegularExpression units(
        QStringLiteral("^([+-]?)(?:(\\d{1,6})h)?(?:(\\d{1,8})m)?(?:(\\d{1,9})(?:\\.(\\d{1,3}))?s)?$"));
    static const QRegularExpression clock(
        QStringLiteral("^([+-]?)(\\d{1,6}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,3}))?$"));
    const QString t = text.trimmed();
    qint64 ms = 0;
    QString sign;
    if (const QRegularExpressionMatch m = seconds.match(t); m.hasMatch()) {
        sign = m.captured(1);
        ms = digits(m.captured(2)) * 1000 + millisOf(m.captured(3));
    } else if (const QRegularExpressionMatch u = units.match(t);
               u.hasMatch() && u.capturedLength(0) > u.capturedLength(1)) {
        sign = u.captured(1);
        ms = digits(u.captured(2)) * 3600000 + digits(u.captured(3)) * 60000 + digits(u.captured(4)) * 1000 +
             millisOf(u.captured(5));
    } else if (const QRegularExpressionMatch c = clock.match(t);
               c.hasMatch() && c.captured(3).toInt() < 60 && c.captured(4).toInt() < 60) {
        sign = c.captured(1);
        ms = digits(c.captured(2)) * 3600000 + digits(c.captured(3)) * 60000 + digits(c.captured(4)) * 1000 +
             millisOf(c.captured(5));
    } else {
        if (error)
            *error = QStringLiteral("\"%1\" is not a shift such as 2.4 (seconds), -8h, 1h30m or -00:00:03.2")
                         .arg(text);
        return std::nullopt;
    }
    // The sign covers the whole sum: "-1h30m" is -5400000, not minus one hour plus thirty minutes.
    return sign == QLatin1String("-") ? -ms : ms;
}

QString shiftText(qint64 ms) {
    if (ms == 0)
        return QStringLiteral("0s");
    const quint64 magnitude = absDiff(ms, 0);
    QString out = ms < 0 ? QStringLiteral("-") : QString();
    // -5403200 splits into 1 hour, 30 minutes and a rest of 3200 ms, written "-1h30m3.2s"; parts
    // that are zero are left out.
    const quint64 hours = magnitude / 3600000, minutes = magnitude / 60000 % 60, rest = magnitude % 60000;
    if (hours > 0)
        out += QString::number(hours) + QLatin1Char('h');
    if (minutes > 0)
        out += QString::number(minutes) + QLatin1Char('m');
    if (rest > 0) {
        out += QString::number(rest / 1000);
        if (rest % 1000 != 0) {
            // The remainder needs its leading zeros before the trailing ones go: 50 ms becomes
            // "050" and then "05". The loop ends because the remainder is not zero.
            QString fraction = QStringLiteral("%1").arg(rest % 1000, 3, 10, QLatin1Char('0'));
            while (fraction.endsWith(QLatin1Char('0')))
                fraction.chop(1);
            out += QLatin1Char('.') + fraction;
        }
        out += QLatin1Char('s');
    }
    return out;
}

QString durationWords(qint64 ms) {
    // The sign is dropped, and from a minute upwards whatever lies below the second unit is cut
    // off, not rounded: 1 h 30 min 59 s reads "1 h 30 min".
    const quint64 m = absDiff(ms, 0);
    const quint64 days = m / kMsPerDay, hours = m / 3600000 % 24, minutes = m / 60000 % 60,
                  seconds = m / 1000 % 60;
    // Two units at most: the reader wants the size of the gap, not its last second.
    if (days > 0)
        return hours > 0 ? QStringLiteral("%1 day%2 %3 h").arg(days).arg(days == 1 ? "" : "s").arg(hours)
                         : QStringLiteral("%1 day%2").arg(days).arg(days == 1 ? "" : "s");
    if (hours > 0)
        return minutes > 0 ? QStringLiteral("%1 h %2 min").arg(hours).arg(minutes)
                           : QStringLiteral("%1 h").arg(hours);
    if (minutes > 0)
        return seconds > 0 ? QStringLiteral("%1 min %2 s").arg(minutes).arg(seconds)
                           : QStringLiteral("%1 min").arg(minutes);
    if (m % 1000 == 0)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 s").arg(static_cast<double>(m) / 1000.0, 0, 'f', 1);
}

std::optional<QTimeZone> zoneFromName(const QString& name, QString* error) {
    const QTimeZone zone(name.toUtf8());
    if (zone.isValid())
        return zone;
    if (error)
        *error = QStringLiteral("\"%1\" is not a time zone the system knows; give an IANA name such as "
                                "Asia/Shanghai or Europe/Berlin, or UTC")
                     .arg(name);
    return std::nullopt;
}

QString utcOffsetText(int offsetSeconds) {
    if (offsetSeconds == 0)
        return QStringLiteral("UTC");
    // Only whole minutes are shown. The sign is taken from the seconds, so it survives when the
    // hours are 0: -1800 gives "UTC-00:30".
    const int m = std::abs(offsetSeconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString zoneHeaderText(const QTimeZone& zone, const QList<qint64>& times) {
    constexpr qint64 kLastCalendarMs = 8640000000000000LL; // tables show no time beyond it
    // A set, so an offset that recurs is listed once, and the offsets come in rising order
    // whatever the order of the times.
    std::set<int> offsets;
    for (const qint64 t : times) {
        if (t >= -kLastCalendarMs && t <= kLastCalendarMs)
            offsets.insert(offsetAt(zone, t));
    }
    QStringList texts;
    for (const int offset : offsets)
        texts.append(utcOffsetText(offset));
    const QString name = QString::fromUtf8(zone.id());
    // Keeps UTC from appearing as "UTC (UTC)", and a table without usable times from showing empty
    // brackets.
    if (texts.isEmpty() || (texts.size() == 1 && texts.first() == name))
        return name;
    return QStringLiteral("%1 (%2)").arg(name, texts.join(QStringLiteral(", ")));
}
