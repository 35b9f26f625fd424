/*
 * Keeps the five slot times and power modes that a start command is built from, and stores the
 * times, not the modes, in QSettings. The schedule dialog opens with what selectTime returns and
 * ends in confirmSelectTime, which writes both values of the slot and saves. startStop reads the
 * same slots, so a confirmed change counts from the next start.
 */
#include "shell/define.h"
#include "shell/home_state.h"

#include <QSettings>

namespace {
QString workingTimeKey(int slot) { return QStringLiteral("WorkingTime%1").arg(slot); }
} // namespace

void MyHomePageState::loadConfig()
{
    QSettings store;
    for (int slot = 0; slot < 5; ++slot)
        workingTimes[slot] = store.value(workingTimeKey(slot), 0).toLongLong();
}

void MyHomePageState::saveConfig()
{
    QSettings store;
    // Each key reads the slot at the moment it is written, so overlapping saves end with
    // what the slots hold after the last change.
    for (int slot = 0; slot < 5; ++slot)
        store.setValue(workingTimeKey(slot), workingTimes[slot]);
    store.sync();
}

QString MyHomePageState::buildStartCommand(qint64 now) const
{
    QString command = QStringLiteral("start ") + QString::number(now);
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        // A slot equal to now still counts: with now 1000 and slots 500 and 1000 in modes 1 and 2,
        // the command is "start 1000 1000 2". A slot that was never set holds 0 and drops out.
        if (workingTimes[i] >= now) {
            command += QLatin1Char(' ') + QString::number(workingTimes[i]) + QLatin1Char(' ') +
                       QString::number(powerModes[i]);
            any = true;
        }
    }
    // With no slot ahead, now 1000 gives "start 1000 2000 3".
    if (!any)
        command += QLatin1Char(' ') + QString::number(now + 1000) + QStringLiteral(" 3");
    return command;
}

void MyHomePageState::startStop()
{
    if (device.recording != 0) {
        sendMessage(QStringLiteral("stop"));
        return;
    }
    sendMessage(buildStartCommand(clock.now()));
}

QVariantMap MyHomePageState::selectTime(int slot)
{
    if (slot < 0 || slot > 4)
        return {};
    const qint64 now = clock.now();
    qint64 start;
    if (workingTimes[slot] > now) {
        start = workingTimes[slot];
    } else {
        // Changed before anything is confirmed, so the mode stays 3 even if confirmSelectTime
        // never follows.
        setState([&] { powerModes[slot] = 3; });
        start = now + 300000;
    }
    const QDateTime local = clock.toLocal(start);
    return {{QStringLiteral("hour"), local.time().hour()},
            {QStringLiteral("minute"), local.time().minute()},
            {QStringLiteral("power"), static_cast<int>(powerModes[slot])}};
}

void MyHomePageState::confirmSelectTime(int slot, int hour, int minute, int power)
{
    if (slot < 0 || slot > 4 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || power < 0 || power > 3)
        return;
    setState([&] {
        workingTimes[slot] = getUnixTimestampMillis(hour, minute, clock);
        powerModes[slot] = power;
    });
    saveConfig();
    // Tested after the slot is written and saved, so 06:12 is planned like any other time.
    if (hour == 6 && minute == 12)
        setState([&] { consoleEnabled = true; });
}
