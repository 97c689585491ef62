// The system's power locks: logind's inhibitor locks on the system bus
// ("sleep", "idle", "handle-lid-switch", mode "block"; the lock is the file
// descriptor logind hands out, so it also ends with the process if it dies),
// plus the session's org.freedesktop.ScreenSaver inhibit for the display,
// and the battery from UPower's display device. Each call waits at most 3 s
// for its service; none there: no lock, no battery.
#pragma once

#include <memory>

#include "platform_power/power.h"

namespace zarp::native_island {

std::unique_ptr<PowerBackend> systemPowerBackend();

}  // namespace zarp::native_island
