// What keep-awake reads of the system on Linux: the running programs and
// the battery.
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace zarp::native_island {

// This user's processes in /proc (pid order): the program's name (its
// `comm`) and, in place of a bundle id, the desktop-file id it was launched
// from (GIO_LAUNCHED_DESKTOP_FILE or BAMF_DESKTOP_FILE_HINT in its
// environment, without the folder and ".desktop"), empty when none.
std::vector<std::pair<QString, QString>> runningApplications(const QString& procRoot = QStringLiteral("/proc"));

struct BatteryState {
  bool onBattery = false;
  std::optional<int> percent;
};
// UPower on the system bus: its OnBattery, and the percentage (truncated)
// of the last battery among its devices that powers the machine. No
// UPower: not on battery, no percentage.
BatteryState readBatteryState();

}  // namespace zarp::native_island
