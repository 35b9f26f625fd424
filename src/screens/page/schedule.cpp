// The page's side of start, stop and schedule: the rules are WorkPlan's.
#include "screens/work_plan.h"
#include "shell/define.h"
#include "shell/page/home_state.h"

void MyHomePageState::loadConfig() {
    workingTimes = WorkPlan::load();
}

void MyHomePageState::saveConfig() {
    // Each save writes what the slots hold when it runs, so overlapping saves end with the
    // values after the last change.
    WorkPlan::save(workingTimes);
}

void MyHomePageState::startStop() {
    if (device.recording != 0) {
        sendMessage(QStringLiteral("stop"));
        return;
    }
    sendMessage(WorkPlan::startCommand(workingTimes, powerModes, clock.now()));
}

QVariantMap MyHomePageState::selectTime(int slot) {
    if (slot < 0 || slot > 4)
        return {};
    const WorkPlan::DialogStart start = WorkPlan::dialogStart(workingTimes[slot], powerModes[slot], clock);
    if (start.resetPower)
        setState([&] { powerModes[slot] = 3; });
    return {{QStringLiteral("hour"), start.hour},
            {QStringLiteral("minute"), start.minute},
            {QStringLiteral("power"), start.power}};
}

void MyHomePageState::confirmSelectTime(int slot, int hour, int minute, int power) {
    const WorkPlan::Confirmed confirmed = WorkPlan::confirm(hour, minute, power);
    if (slot < 0 || slot > 4 || confirmed == WorkPlan::Confirmed::Rejected)
        return;
    setState([&] {
        workingTimes[slot] = getUnixTimestampMillis(hour, minute, clock);
        powerModes[slot] = power;
    });
    saveConfig();
    if (confirmed == WorkPlan::Confirmed::PlannedAndUnlock)
        setState([&] { consoleEnabled = true; });
}
