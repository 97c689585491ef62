#include "agents/jump/front_probe.h"

#include "agents/session/terminal_control.h"
#include "agents/sessions/tty_probe.h"
namespace zarp::native_island {

namespace {

using ProbeKind = AgentFrontProbe::Kind;

bool runsInside(const QList<qint64>& pids, qint64 ancestor) {
  for (qint64 pid : pids)
    if (processLineage(pid).contains(ancestor)) return true;
  return false;
}

}  // namespace

AgentFrontProbe frontProbe(const AgentSession& session, const std::optional<FrontWindow>& front, qint64 ownPid) {
  if (!front) return {ProbeKind::no, {}, 0};
  if (session.isOwnAssistantSession())
    return {front->pid != 0 && front->pid == ownPid ? ProbeKind::yes : ProbeKind::no, {}, 0};
  // A remote session's terminal is not on this machine, and a session with
  // no terminal here has no window the front one could be: neither is in
  // front. A front window that names no process cannot be the session's.
  if (session.host || session.tty.isEmpty() || front->pid == 0) return {ProbeKind::no, {}, 0};
  if (session.terminal == "tmux") return {ProbeKind::tmux, session.tty, front->pid};
  return {ProbeKind::terminalHost, session.tty, front->pid};
}

AgentFrontProbe frontProbeForAlert(const AgentSession& session, const std::optional<FrontWindow>& front, qint64 ownPid,
                                   bool alertInFront) {
  return alertInFront ? AgentFrontProbe{ProbeKind::no, {}, 0} : frontProbe(session, front, ownPid);
}

std::optional<bool> isSessionInFront(const AgentFrontProbe& probe, const QString& tmux) {
  switch (probe.kind) {
    case ProbeKind::no: return false;
    case ProbeKind::yes: return true;
    case ProbeKind::undecided: return std::nullopt;
    case ProbeKind::terminalHost: {
      const std::optional<QList<qint64>> pids = processesOnTerminal(probe.tty);
      if (!pids || pids->isEmpty()) return std::nullopt;
      if (!runsInside(*pids, probe.frontPid)) return false;
      // kitty holds many tabs in one window: it tells whether it shows
      // this one.
      if (const std::optional<TerminalControl> control = terminalControlOf(probe.tty))
        if (const std::optional<QString> program = kittyPath();
            program && control->kind == TerminalControl::Kind::kitty)
          if (const std::optional<bool> shown = terminalWindowFocused(*control, *program, probe.tty)) return *shown;
      return true;
    }
    case ProbeKind::tmux: {
      const std::optional<TmuxPane> pane = tmuxPaneOfTty(tmux, probe.tty);
      if (!pane) return std::nullopt;
      if (!runsInside(tmuxClientPids(tmux, pane->session), probe.frontPid)) return false;
      return pane->active && pane->windowActive;
    }
  }
  return std::nullopt;
}

}  // namespace zarp::native_island
