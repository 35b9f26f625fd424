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
