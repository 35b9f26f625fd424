#pragma once

#include "subtitles/generate.h"
#include "subtitles/subtitle_layout.h"

#include <QTimeZone>

#include <limits>
#include <string>
#include <utility>

// Text of the subtitle file, built in a byte buffer: a day of seconds is 172800 dialogue lines,
// too many to format each date through QLocale and QString.

// "yyyy-MM-dd HH:mm:ss" of a time in a zone, the same text formatLocal gives with the en_US
// locale. The zone's offset is looked up once per stretch between two transitions.
class LocalTimeText {
  public:
    explicit LocalTimeText(const QTimeZone& zone);
    void append(std::string& out, qint64 ms);

  private:
    QTimeZone m_zone;
    qint64 m_validFrom = 1;
    qint64 m_validUntil = 0; // the cached offset holds for m_validFrom <= ms < m_validUntil
    qint64 m_offsetMs = 0;
    // "yyyy-MM-dd " of the local day last written, which a day of seconds shares.
    qint64 m_day = std::numeric_limits<qint64>::min();
    char m_date[11] = {};
};

// The same text as getTimePeriod(duration).
void appendTimePeriod(std::string& out, qint64 duration);

// The same text as appendFixed(out, double(numerator) / double(divisor), decimals), by integer
// arithmetic: the tie away from zero is decided on the exact binary value of the quotient, as
// appendFixed decides it. Falls back to appendFixed where integers cannot show that (a divisor
// that is not a multiple of 10^decimals, a numerator too large to keep the quotient's error
// clear of every tie).
void appendRatioFixed(std::string& out, qint64 numerator, qint64 divisor, int decimals);

// The two dialogue lines of each grid item.
class DialogueText {
  public:
    // With a layout the lines follow it; without one they are the fixed lines.
    DialogueText(const Clock& clock, qint64 firstTime, const SubtitleLayout* layout = nullptr);
    // Appends both lines of `item`, each ending with LF. Returns where the first line's text
    // part (date and time, depth and speed) lies in `out`, as [begin, end).
    std::pair<std::size_t, std::size_t> append(std::string& out, const SubtitleItem& item);

  private:
    LocalTimeText m_local;
    qint64 m_first;
    std::string m_times;
    const SubtitleLayout* m_layout;
};
