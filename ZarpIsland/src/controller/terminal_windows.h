// What jumps and launches use of this desktop's windows: raising the window
// of a process (X11, EWMH), asked from the main thread while the jump or
// the launch goes on (the island's tear-down waits for them), and xdg-open
// for the desktop apps' links.
#pragma once

#include <QList>

#include <functional>

#include "agents/jump/jump_plan.h"

namespace zarp::native_island {

std::function<bool(const QList<qint64>& pids)> raiseWindowFromMainThread();
JumpDesktop systemJumpDesktop();

}  // namespace zarp::native_island
