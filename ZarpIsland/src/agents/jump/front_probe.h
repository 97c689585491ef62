// Whether the user already looks at a session, before the island alerts
// about it. The front window on X11 (_NET_ACTIVE_WINDOW: its process and
// WM_CLASS) decides what to look at: a tmux session is in front when its
// pane is the active pane of its session's current window and a client that
// shows that session runs inside the front window's program; another
// terminal session when the front window's program is an ancestor of the
// processes on the session's terminal (nothing finer is known, as for an
// editor's built-in terminal; kitty tells which of its tabs it shows). No
// front window, a remote session or one with no terminal on this machine:
// not in front. Where the terminal cannot be examined the answer is
// undecided.
#pragma once

#include <QString>

#include <optional>

#include "agents/agent_session.h"
#include "agents/jump/jump_plan.h"

namespace zarp::native_island {

struct FrontWindow {
  qint64 pid = 0;  // 0 when the window names no process
  QString wmClass;
};

struct AgentFrontProbe {
  enum class Kind { no, yes, tmux, terminalHost, undecided };
  Kind kind = Kind::no;
  QString tty;
  qint64 frontPid = 0;
  bool operator==(const AgentFrontProbe&) const = default;
};

// Cheap: reads nothing. `ownPid` is this program's process.
AgentFrontProbe frontProbe(const AgentSession& session, const std::optional<FrontWindow>& front, qint64 ownPid);
AgentFrontProbe frontProbeForAlert(const AgentSession& session, const std::optional<FrontWindow>& front, qint64 ownPid,
                                   bool alertInFront);
// Blocking (tmux, /proc): true, false or undecided.
std::optional<bool> isSessionInFront(const AgentFrontProbe& probe, const QString& tmux = "/usr/bin/tmux");

}  // namespace zarp::native_island
