// Whether anything but a shell still runs on a terminal: the processes whose
// controlling terminal is that device, from the tty numbers in
// /proc/<pid>/stat, and their names from /proc/<pid>/comm.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarp::native_island {

// "login", "sh", "bash", "zsh", ...: a terminal running only these is at its
// prompt.
const QStringList& shellProcessNames();

// False when the device cannot be examined (the terminal is gone), true when
// the process table cannot be read (never end a session on a guess).
bool terminalHasNonShellProcess(const QString& ttyPath);

// The processes whose controlling terminal is that device; none when the
// device or the process table cannot be read.
std::optional<QList<qint64>> processesOnTerminal(const QString& ttyPath);

}  // namespace zarp::native_island
