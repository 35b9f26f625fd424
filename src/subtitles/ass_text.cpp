#include "subtitles/ass_text.h"

#include "shell/civil_date.h"
#include "shell/define.h"
#include "shell/zone_offset.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr qint64 kMsPerDay = 86400000;
// Beyond this QDateTime represents no date; such times take the slow, general path.
constexpr qint64 kMaxRepresentableMs = 8640000000000000LL;

void appendPadded(std::string& out, qint64 v, int width) {
    // Written backwards into a small buffer, then appended in one piece.
    char buf[24];
    int pos = sizeof buf;
    do {
        buf[--pos] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (static_cast<int>(sizeof buf) - pos < width)
        buf[--pos] = '0';
    out.append(buf + pos, sizeof buf - static_cast<size_t>(pos));
}

// The last `width` decimal digits of v >= 0, zero-padded, at `at`.
void putDigits(char* at, qint64 v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

void appendInteger(std::string& out, qint64 v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void appendValue(std::string& out, qint64 slot, qint64 divisor, int decimals) {
    if (slot == kAbsentValue) {
        out += '#';
        return;
    }
    if (divisor == 1)
        appendInteger(out, slot);
    else
        appendRatioFixed(out, slot, divisor, decimals);
}

constexpr qint64 kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
} // namespace

namespace {
// The body of appendRatioFixed, inlined where the divisor and decimals are constants so that its
// divisions become multiplications.
[[gnu::always_inline]] inline void ratioFixed(std::string& out, qint64 numerator, qint64 divisor,
                                              int decimals) {
    // The quotient's double is within |q| * 2^-53 of the true quotient, and a true quotient that
    // is not a tie lies at least 1 / (2 * 10^decimals * divisor) from every tie: below this
    // bound the double rounds as the true quotient does, except on a tie itself.
    const bool integral = decimals >= 0 && decimals <= 9 && divisor > 0 && divisor % kPow10[decimals] == 0;
    const qint64 limit = integral ? (qint64{1} << 52) / kPow10[decimals] : 0;
    if (!integral || numerator >= limit || numerator <= -limit) {
        appendFixed(out, static_cast<double>(numerator) / static_cast<double>(divisor), decimals);
        return;
    }
    const quint64 unit = static_cast<quint64>(divisor / kPow10[decimals]); // one last kept digit
    const quint64 magnitude =
        numerator < 0 ? 0 - static_cast<quint64>(numerator) : static_cast<quint64>(numerator);
    quint64 kept = magnitude / unit;
    const quint64 twiceRest = 2 * (magnitude % unit);
    if (twiceRest > unit) {
        ++kept;
    } else if (twiceRest == unit) {
        // A true tie: the double lies on it, above it or below it, and the residual of the
        // division, exact under fma, tells which.
        const double q = static_cast<double>(numerator) / static_cast<double>(divisor);
        const double residual = std::fma(q, static_cast<double>(divisor), -static_cast<double>(numerator));
        if (numerator > 0 ? residual >= 0 : residual <= 0)
            ++kept;
    }
    // Written backwards into one buffer, appended in one piece.
    const auto scale = static_cast<quint64>(kPow10[decimals]);
    quint64 whole = kept / scale;
    quint64 fraction = kept % scale;
    char buf[40];
    char* const end = buf + sizeof buf;
    char* p = end;
    for (int i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    if (decimals > 0)
        *--p = '.';
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (numerator < 0)
        *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}
} // namespace

void appendRatioFixed(std::string& out, qint64 numerator, qint64 divisor, int decimals) {
    // The subtitle writer's two cases, with constants.
    if (divisor == 1000 && decimals == 1)
        return ratioFixed(out, numerator, 1000, 1);
    if (divisor == 100 && decimals == 2)
        return ratioFixed(out, numerator, 100, 2);
    ratioFixed(out, numerator, divisor, decimals);
}

LocalTimeText::LocalTimeText(const QTimeZone& zone) : m_zone(zone) {}

void LocalTimeText::append(std::string& out, qint64 ms) {
    if (!m_zone.isValid() || ms < -kMaxRepresentableMs || ms > kMaxRepresentableMs) {
        out += formatLocal(ms, QStringLiteral("yyyy-MM-dd HH:mm:ss"), Clock::fixed(0, m_zone)).toStdString();
        return;
    }
    if (ms < m_validFrom || ms >= m_validUntil) {
        const ZoneOffsetSpan span = zoneOffsetAt(m_zone, ms);
        m_offsetMs = qint64{span.offsetSeconds} * 1000;
        m_validFrom = span.validFrom;
        m_validUntil = span.validUntil;
    }
    const qint64 local = ms + m_offsetMs;
    const qint64 days = floorDiv(local, kMsPerDay);
    const qint64 inDay = local - days * kMsPerDay;
    if (days != m_day) {
        qint64 year;
        int month, day;
        civilFromDays(days, year, month, day);
        if (year < 1 || year > 9999) {
            // yyyy has no fixed width outside these years; leave such dates to QLocale.
            out +=
                formatLocal(ms, QStringLiteral("yyyy-MM-dd HH:mm:ss"), Clock::fixed(0, m_zone)).toStdString();
            return;
        }
        std::memcpy(m_date, "0000-00-00 ", 11);
        putDigits(m_date, year, 4);
        putDigits(m_date + 5, month, 2);
        putDigits(m_date + 8, day, 2);
        m_day = days;
    }
    const qint64 seconds = inDay / 1000;
    // Fixed width: filled in place and appended in one piece.
    char text[19];
    std::memcpy(text, m_date, 11);
    std::memcpy(text + 11, "00:00:00", 8);
    putDigits(text + 11, seconds / 3600, 2);
    putDigits(text + 14, seconds / 60 % 60, 2);
    putDigits(text + 17, seconds % 60, 2);
    out.append(text, sizeof text);
}

void appendTimePeriod(std::string& out, qint64 duration) {
    if (duration < 0) {
        out += getTimePeriod(duration).toStdString();
        return;
    }
    const qint64 hours = duration / 3600000;
    if (hours >= 100) {
        appendPadded(out, hours, 2);
    } else {
        char text[2];
        putDigits(text, hours, 2);
        out.append(text, 2);
    }
    char rest[] = ":00:00.000";
    putDigits(rest + 1, duration / 60000 % 60, 2);
    putDigits(rest + 4, duration / 1000 % 60, 2);
    putDigits(rest + 7, duration % 1000, 3);
    out.append(rest, sizeof rest - 1);
}

DialogueText::DialogueText(const Clock& clock, qint64 firstTime, const SubtitleLayout* layout)
    : m_local(clock.zone), m_first(firstTime), m_layout(layout) {}

std::pair<std::size_t, std::size_t> DialogueText::append(std::string& out, const SubtitleItem& item) {
    // Saturating: only a grid of whole seconds from m_first is meaningful, but no grid may
    // overflow here.
    qint64 offset, end;
    if (__builtin_sub_overflow(item.time, m_first, &offset))
        offset =
            item.time < m_first ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    if (__builtin_add_overflow(offset, 1000, &end))
        end = std::numeric_limits<qint64>::max();
    std::string& times = m_times; // ",S,E", shared by both lines
    times.clear();
    times += ',';
    appendTimePeriod(times, offset);
    times += ',';
    appendTimePeriod(times, end);
    if (m_layout)
        return appendLayoutDialogue(out, times, item, *m_layout, m_local);

    out += "Dialogue: 0";
    out += times;
    out += ",Style0,,,,,,";
    const std::size_t textBegin = out.size();
    m_local.append(out, item.time);
    out += " 深度";
    appendValue(out, item.values[SlotDepth], 1000, 1);
    out += " 速度";
    appendValue(out, item.values[SlotSpeed], 1, 0);
    const std::size_t textEnd = out.size();
    out += '\n';

    out += "Dialogue: 0";
    out += times;
    out += ",Style1,,,,,,方位";
    appendValue(out, item.values[SlotHeading], 100, 2);
    out += " 俯仰";
    appendValue(out, item.values[SlotPitch], 100, 2);
    out += " 横滚";
    appendValue(out, item.values[SlotRoll], 100, 2);
    out += " 伽玛";
    appendValue(out, item.values[SlotGamma], 1, 0);
    out += '\n';
    return {textBegin, textEnd};
}
