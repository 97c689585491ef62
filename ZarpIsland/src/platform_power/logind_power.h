// The system's power locks: logind's inhibitor locks on the system bus
// ("idle:sleep" for sleep, "handle-lid-switch" for the lid, mode "block";
// the lock is the file descriptor logind hands out, so it also ends with the
// process if it dies), the session's org.freedesktop.ScreenSaver inhibit
// for the display, and the battery from UPower. Each call waits at most 5 s
// for its service; none there: no lock, no battery.
#pragma once

#include <QString>

#include <memory>

#include "platform_power/power.h"

namespace zarp::native_island {

// `who` names this program in the locks.
std::unique_ptr<PowerBackend> systemPowerBackend(const QString& who);

// UPower on the system bus: its OnBattery, and the percentage of the last
// battery among its devices that powers the machine (a mouse's does not).
// No UPower: not on battery, no percentage.
BatteryState readBatteryState();

}  // namespace zarp::native_island
