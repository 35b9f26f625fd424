/*
 * Holds the rules for the five slots as static functions without state: the caller passes the
 * slots in and applies what comes back. For one slot the order is dialogStart, then confirm with
 * the chosen values, then save once the caller has stored the new time. startCommand works on the
 * times and modes together, while load and save handle the times alone.
 */
#include "screens/work_plan.h"

#include <QSettings>

namespace {
QString workingTimeKey(int slot) {
    return QStringLiteral("WorkingTime%1").arg(slot);
}
} // namespace

QString WorkPlan::startCommand(const Slots& times, const Slots& modes, qint64 now) {
    QString command = QStringLiteral("start ") + QString::number(now);
    bool any = false;
    for (size_t i = 0; i < times.size(); ++i) {
        if (times[i] >= now) {
            command +=
                QLatin1Char(' ') + QString::number(times[i]) + QLatin1Char(' ') + QString::number(modes[i]);
            any = true;
        }
    }
    // The fallback keeps the command from going out without a start: now 1000 gives "start 1000
    // 2000 3".
    if (!any)
        command += QLatin1Char(' ') + QString::number(now + 1000) + QStringLiteral(" 3");
    return command;
}

WorkPlan::DialogStart WorkPlan::dialogStart(qint64 slotTime, qint64 slotPower, const Clock& clock) {
    const qint64 now = clock.now();
    DialogStart start;
    qint64 at;
    if (slotTime > now) {
        at = slotTime;
        start.power = static_cast<int>(slotPower);
    } else {
        at = now + 300000;
        start.power = 3;
        // Nothing is changed here; the flag tells the caller to set the slot's mode to 3.
        start.resetPower = true;
    }
    const QDateTime local = clock.toLocal(at);
    start.hour = local.time().hour();
    start.minute = local.time().minute();
    return start;
}

WorkPlan::Confirmed WorkPlan::confirm(int hour, int minute, int power) {
    // Ranges are checked first, so 06:12 with power 4 is rejected and unlocks nothing.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || power < 0 || power > 3)
        return Confirmed::Rejected;
    return hour == 6 && minute == 12 ? Confirmed::PlannedAndUnlock : Confirmed::Planned;
}

WorkPlan::Slots WorkPlan::load() {
    QSettings store;
    Slots times{};
    for (int slot = 0; slot < 5; ++slot)
        times[static_cast<size_t>(slot)] = store.value(workingTimeKey(slot), 0).toLongLong();
    return times;
}

void WorkPlan::save(const Slots& times) {
    QSettings store;
    for (int slot = 0; slot < 5; ++slot)
        store.setValue(workingTimeKey(slot), times[static_cast<size_t>(slot)]);
    store.sync();
}
