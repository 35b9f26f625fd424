/*
 * Converts between the range dialog's twelve picker values and two instants in milliseconds.
 * rangeDefaults proposes a range ending at the newest data and spreads it into pickers through
 * putLocal. On the way back, rangeBounds collects six numbers per suffix, rangeTime makes an
 * instant of them in the clock's zone, and rangeAcceptable compares the two. Writing and reading
 * must build the same keys.
 */
#include "shell/home_state.h"

#include <QDateTime>

#include <algorithm>

namespace {
const char* const kFields[] = {"year", "month", "day", "hour", "minute", "second"};

void putLocal(QVariantMap& values, const QDateTime& dt, const char* suffix)
{
    const int parts[] = {dt.date().year(), dt.date().month(), dt.date().day(),
                         dt.time().hour(), dt.time().minute(), dt.time().second()};
    for (int i = 0; i < 6; ++i)
        values.insert(QLatin1String(kFields[i]) + QLatin1String(suffix), parts[i]);
}
} // namespace

QVariantMap MyHomePageState::rangeDefaults() const
{
    qint64 latest = 0;
    for (const MyFileInfo& info : files)
        latest = std::max(latest, info.endTime);
    QVariantMap values;
    // 7200000 ms is two hours. With no files, latest stays 0 and the range is the two hours before
    // the epoch.
    putLocal(values, clock.toLocal(latest - 7200000), "1");
    putLocal(values, clock.toLocal(latest), "2");
    return values;
}

qint64 MyHomePageState::rangeTime(int year, int month, int day, int hour, int minute, int second) const
{
    // Day 1 of the month plus (day - 1) days: 31 April is 1 May.
    const QDate date = QDate(year, month, 1).addDays(day - 1);
    return QDateTime(date, QTime(hour, minute, second), clock.zone).toMSecsSinceEpoch();
}

std::pair<qint64, qint64> MyHomePageState::rangeBounds(const QVariantMap& v) const
{
    auto get = [&](const char* field, const char* suffix) {
        // A missing key reads as 0.
        return v.value(QLatin1String(field) + QLatin1String(suffix)).toInt();
    };
    auto at = [&](const char* suffix) {
        return rangeTime(get("year", suffix), get("month", suffix), get("day", suffix), get("hour", suffix),
                         get("minute", suffix), get("second", suffix));
    };
    return {at("1"), at("2")};
}

bool MyHomePageState::rangeAcceptable(const QVariantMap& values) const
{
    const auto [start, end] = rangeBounds(values);
    return end > start;
}
