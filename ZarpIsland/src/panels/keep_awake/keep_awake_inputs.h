// What keep-awake reads of the system on Linux besides the battery
// (platform_power/logind_power.h): the running programs.
#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace zarp::native_island {

// This user's processes in /proc (pid order): the program's name (its
// `comm`) and, in place of a bundle id, the desktop-file id it was launched
// from (GIO_LAUNCHED_DESKTOP_FILE or BAMF_DESKTOP_FILE_HINT in its
// environment, without the folder and ".desktop"), empty when none.
std::vector<std::pair<QString, QString>> runningApplications(const QString& procRoot = QStringLiteral("/proc"));

}  // namespace zarp::native_island
