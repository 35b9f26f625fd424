/*
 * Stores a date and time as six integers keyed by field name plus suffix, such as "month2";
 * kFields and parts must keep the same order.
 */
#include "subtitles/page/range_values.h"

namespace {
const char* const kFields[] = {"year", "month", "day", "hour", "minute", "second"};
} // namespace

void putLocal(QVariantMap& values, const QDateTime& dt, const char* suffix) {
    const int parts[] = {dt.date().year(), dt.date().month(),  dt.date().day(),
                         dt.time().hour(), dt.time().minute(), dt.time().second()};
    for (int i = 0; i < 6; ++i)
        values.insert(QLatin1String(kFields[i]) + QLatin1String(suffix), parts[i]);
}
