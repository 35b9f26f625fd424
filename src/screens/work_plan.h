#pragma once

#include "shell/clock.h"

#include <QString>

#include <array>

// The plan of five working slots (a planned start time and a power mode for the instrument's
// 5 V and 12 V outputs each): the start command, the schedule dialog's rules and the
// preference store's keys.
class WorkPlan {
  public:
    using Slots = std::array<qint64, 5>;

    // "start", now, then every slot still ahead (time >= now) with its power mode, in slot
    // order; with none ahead, a start one second later with both outputs on.
    static QString startCommand(const Slots& times, const Slots& modes, qint64 now);

    // Where the schedule dialog of a slot starts.
    struct DialogStart {
        int hour = 0;
        int minute = 0;
        int power = 3;
        // The slot was not ahead: its power mode becomes 3 at once, even if the dialog is then
        // cancelled, and the dialog proposes five minutes from now.
        bool resetPower = false;
    };
    static DialogStart dialogStart(qint64 slotTime, qint64 slotPower, const Clock& clock);

    // What confirming the dialog with hour:minute does besides planning the slot.
    enum class Confirmed {
        Rejected,         // not an hour, minute or power mode: nothing changes
        Planned,          // the slot is planned
        PlannedAndUnlock, // 06:12 also unlocks the console row
    };
    static Confirmed confirm(int hour, int minute, int power);

    // The preference store's five keys, "WorkingTime0" to "WorkingTime4"; a missing key reads 0.
    static Slots load();
    static void save(const Slots& times);
};
