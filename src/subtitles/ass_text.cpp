#include "subtitles/ass_text.h"

#include "shell/civil_date.h"
#include "shell/define.h"

#include <charconv>
#include <limits>

namespace {
constexpr qint64 kMsPerDay = 86400000;
// Beyond this QDateTime represents no date; such times take the slow, general path.
constexpr qint64 kMaxRepresentableMs = 8640000000000000LL;

void appendPadded(std::string& out, qint64 v, int width) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < width; ++i)
        out += '0';
    while (n > 0)
        out += buf[--n];
}

void appendInteger(std::string& out, qint64 v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void appendValue(std::string& out, qint64 slot, double divisor, int decimals) {
    if (slot == kAbsentValue) {
        out += '#';
        return;
    }
    if (divisor == 1)
        appendInteger(out, slot);
    else
        appendFixed(out, static_cast<double>(slot) / divisor, decimals);
}
} // namespace

LocalTimeText::LocalTimeText(const QTimeZone& zone) : m_zone(zone) {}

void LocalTimeText::append(std::string& out, qint64 ms) {
    if (!m_zone.isValid() || ms < -kMaxRepresentableMs || ms > kMaxRepresentableMs) {
        out += formatLocal(ms, QStringLiteral("yyyy-MM-dd HH:mm:ss"), Clock::fixed(0, m_zone)).toStdString();
        return;
    }
    if (ms < m_validFrom || ms >= m_validUntil) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        m_offsetMs = qint64{m_zone.offsetFromUtc(at)} * 1000;
        m_validFrom = ms;
        m_validUntil = std::numeric_limits<qint64>::max();
        if (m_zone.hasTransitions()) {
            const QTimeZone::OffsetData next = m_zone.nextTransition(at);
            if (next.atUtc.isValid())
                m_validUntil = next.atUtc.toMSecsSinceEpoch();
        }
        if (m_validUntil <= ms) // a zone that answers oddly: look the offset up every time
            m_validUntil = ms + 1;
    }
    const qint64 local = ms + m_offsetMs;
    const qint64 days = floorDiv(local, kMsPerDay);
    const qint64 inDay = local - days * kMsPerDay;
    qint64 year;
    int month, day;
    civilFromDays(days, year, month, day);
    if (year < 1 || year > 9999) {
        // yyyy has no fixed width outside these years; leave such dates to QLocale.
        out += formatLocal(ms, QStringLiteral("yyyy-MM-dd HH:mm:ss"), Clock::fixed(0, m_zone)).toStdString();
        return;
    }
    const qint64 seconds = inDay / 1000;
    appendPadded(out, year, 4);
    out += '-';
    appendPadded(out, month, 2);
    out += '-';
    appendPadded(out, day, 2);
    out += ' ';
    appendPadded(out, seconds / 3600, 2);
    out += ':';
    appendPadded(out, seconds / 60 % 60, 2);
    out += ':';
    appendPadded(out, seconds % 60, 2);
}

void appendTimePeriod(std::string& out, qint64 duration) {
    if (duration < 0) {
        out += getTimePeriod(duration).toStdString();
        return;
    }
    appendPadded(out, duration / 3600000, 2);
    out += ':';
    appendPadded(out, duration / 60000 % 60, 2);
    out += ':';
    appendPadded(out, duration / 1000 % 60, 2);
    out += '.';
    appendPadded(out, duration % 1000, 3);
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
