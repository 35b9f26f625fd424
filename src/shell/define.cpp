/*
 * Turns points in time, durations, byte counts and doubles into display text. Labels for points in
 * time end in formatLocal, which applies the zone of the Clock passed in. Byte counts go through
 * formatFixed to appendFixed, which rounds on decimal digits held as text rather than on the
 * double.
 */
#include "shell/define.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {
constexpr qint64 kMaxRepresentableMs = 8640000000000000LL;
} // namespace

QString getDocumentsDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return dir;
}

QString formatLocal(qint64 time, const QString& pattern, const Clock& clock) {
    // A fixed locale keeps digits and month names the same whatever the user's own locale is.
    static const QLocale enUS(QLocale::English, QLocale::UnitedStates);
    return enUS.toString(clock.toLocal(time), pattern);
}

QString formatTimeShort(qint64 time, const Clock& clock) {
    if (time < -kMaxRepresentableMs || time > kMaxRepresentableMs)
        throw std::out_of_range("time out of range: " + std::to_string(time));
    const QDate date = clock.toLocal(time).date();
    const QDate today = clock.localNow().date();
    if (date == today)
        return formatLocal(time, QStringLiteral("HH:mm:ss"), clock);
    if (date.year() == today.year())
        return formatLocal(time, QStringLiteral("MM-dd HH:mm:ss"), clock);
    return formatLocal(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"), clock);
}

QString formatTimeShortOrEmpty(qint64 time, const Clock& clock) {
    // Tests the same bounds first, so the exception of formatTimeShort cannot arise from here.
    if (time < -kMaxRepresentableMs || time > kMaxRepresentableMs)
        return QString();
    return formatTimeShort(time, clock);
}

QString formatTimeNowShort(const Clock& clock) {
    return formatLocal(clock.now(), QStringLiteral("HH:mm:ss"), clock);
}

QString formatTimeNowCompact(const Clock& clock) {
    return formatLocal(clock.now(), QStringLiteral("yyMMdd_HHmmss"), clock);
}

QString calcTimeSpan(qint64 start, qint64 end) {
    // Part seconds are dropped: a span of 3725999 ms is 3725 s and gives "1h2m5s", without zero
    // padding.
    const qint64 s = (end - start) / 1000;
    if (s < 60)
        return QStringLiteral("%1s").arg(s);
    const qint64 m = s / 60;
    if (m < 60)
        return QStringLiteral("%1m%2s").arg(m).arg(s % 60);
    return QStringLiteral("%1h%2m%3s").arg(m / 60).arg(m % 60).arg(s % 60);
}

QString getTimePeriod(qint64 duration) {
    // Hours are not wrapped into days, and two digits are only a minimum: 3723004 ms gives
    // "01:02:03.004", while 100 hours print as "100".
    const qint64 hours = duration / 3600000;
    const qint64 minutes = duration / 60000 % 60;
    const qint64 seconds = duration / 1000 % 60;
    const qint64 millis = (duration % 1000 + 1000) % 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(millis, 3, 10, QLatin1Char('0'));
}

qint64 getUnixTimestampMillis(int hour, int minute, const Clock& clock) {
    const QDateTime now = clock.localNow();
    const QDateTime at(now.date(), QTime(hour, minute, 0, 0), clock.zone);
    qint64 ms = at.toMSecsSinceEpoch();
    const int curHour = now.time().hour();
    const int curMinute = now.time().minute();
    // The current minute still counts as today, so the result can lie slightly in the past: at
    // 14:30:20, asking for 14:30 gives today's 14:30:00, and 14:29 moves on by 24 hours.
    if (hour < curHour || (hour == curHour && minute < curMinute))
        ms += 86400000;
    return ms;
}

QString formatBytes(qint64 size) {
    if (size < 1)
        return QStringLiteral("0 B");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = static_cast<double>(size);
    int u = 0;
    // The bound on u keeps the index inside units, so huge sizes stay in TB. 1536 is divided once
    // and gives "1.50 KB".
    while (v >= 1024 && u < 4) {
        v /= 1024;
        ++u;
    }
    return formatFixed(v, 2) + QLatin1Char(' ') + QLatin1String(units[u]);
}

void appendFixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
        return;
    }
    // A double is a dyadic rational, so whether it lies exactly on a tie can be read off
    // enough exact digits: printing 40 extra places leaves no room for a near-tie to look
    // like a tie at the precisions used here.
    char buf[400];
    const int extra = 40;
    auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, decimals + extra);
    // The largest doubles have 309 integer digits; with the point and 40 extra places, up to 50
    // decimals still fit the buffer.
    if (res.ec != std::errc()) {
        out += std::to_string(value);
        return;
    }
    std::string_view full(buf, static_cast<size_t>(res.ptr - buf));
    const size_t point = full.find('.');
    const size_t keepEnd = point + 1 + static_cast<size_t>(decimals); // one past the last kept digit
    const std::string_view rest = full.substr(keepEnd);
    // Digits past the kept ones start at 5 or more: above a tie, or an exact tie, which goes
    // away from zero; either way the magnitude rounds up.
    const bool roundUp = !rest.empty() && rest[0] >= '5';
    // With no decimals the point is dropped too: 2.5 leaves "2", which then rounds to "3".
    std::string digits(full.substr(0, decimals == 0 ? point : keepEnd));
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '.')
                continue;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        // The carry ran past the first digit, so the number grows by one place: 9.996 at two
        // decimals goes from "9.99" to "0.00", then "10.00".
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    // The digits came from the absolute value, so the sign is put back here; negative zero gets
    // none.
    if (value < 0)
        out += '-';
    out += digits;
}

QString formatFixed(double value, int decimals) {
    std::string s;
    appendFixed(s, value, decimals);
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
