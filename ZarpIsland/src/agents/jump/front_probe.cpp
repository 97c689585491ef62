#include "agents/jump/front_probe.h"

#include "agents/sessions/tty_probe.h"
namespace zarp::native_island {

namespace {

using Kind = AgentFrontProbe::Kind;

bool runsInside(const QList<qint64>& pids, qint64 ancestor) {
  for (qint64 pid : pids)
    if (processLineage(pid).contains(ancestor)) return true;
  return false;
}

}  // namespace

AgentFrontProbe frontProbe(const AgentSession& session, const std::optional<FrontWindow>& front, qint64 ownPid) {
  if (!front) return {Kind::no, {}, 0};
  if (session.isOwnAssistantSession()) return {front->pid != 0 && front->pid == ownPid ? Kind::yes : Kind::no, {}, 0};
  // A remote session's terminal is not on this machine.
  if (session.host || session.tty.isEmpty()) return {Kind::undecided, {}, 0};
  if (front->pid == 0) return {Kind::undecided, {}, 0};
  if (session.terminal == "tmux") return {Kind::tmux, session.tty, front->pid};
  return {Kind::terminalHost, session.tty, front->pid};
}

AgentFrontProbe frontProbeForAlert(const AgentSession& session, const std::optional<FrontWindow>& front, qint64 ownPid,
                                   bool alertInFront) {
  return alertInFront ? AgentFrontProbe{Kind::no, {}, 0} : frontProbe(session, front, ownPid);
}

std::optional<bool> isSessionInFront(const AgentFrontProbe& probe, const QString& tmux) {
  switch (probe.kind) {
    case Kind::no: return false;
    case Kind::yes: return true;
    case Kind::undecided: return std::nullopt;
    case Kind::terminalHost: {
      const std::optional<QList<qint64>> pids = processesOnTerminal(probe.tty);
      if (!pids || pids->isEmpty()) return std::nullopt;
      return runsInside(*pids, probe.frontPid);
    }
    case Kind::tmux: {
      const std::optional<TmuxPane> pane = tmuxPaneOfTty(tmux, probe.tty);
      if (!pane) return std::nullopt;
      if (!runsInside(tmuxClientPids(tmux, pane->session), probe.frontPid)) return false;
      return pane->active && pane->windowActive;
    }
  }
  return std::nullopt;
}

}  // namespace zarp::native_island
