/*
 * Builds clocks from a time callback plus a zone, which is captured once.
 */
#include "shell/clock.h"

Clock Clock::system() {
    return Clock{[] { return QDateTime::currentMSecsSinceEpoch(); }, QTimeZone::systemTimeZone()};
}

Clock Clock::fixed(qint64 ms, const QTimeZone& zone) {
    return Clock{[ms] { return ms; }, zone};
}
