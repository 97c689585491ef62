// Switching a session's permission mode from its menu: Shift+Tab through
// its terminal until the mode shows (at most 8 presses, the screen read
// after each), off the main thread; the modes seen come back, the last one
// becomes the session's mode and the cycle's extra modes are remembered.
#include "agents/hub/agent_sessions_model.h"
#include "agents/panel/brand_marks.h"
#include "agents/session/input_route.h"

namespace zarp::native_island {

namespace {
constexpr int kModePresses = 8;
}

void AgentSessionsModel::setPermissionMode(const QString& id, const QString& mode) {
  auto found = agents_.find(id);
  if (found == agents_.end()) return;
  const AgentSession session = found->second;
  if (permissionModeLockReason(session) || session.permissionMode == mode) return;
  const InputRouteTools tools = routeTools ? *routeTools : defaultInputRouteTools(home_);
  offMain(
      codex_,
      [session, mode, tools] {
        const AgentInputRoute route = resolveInputRoute(session, tools);
        return cyclePermissionMode(
            mode, route, kModePresses, [&](const AgentInputRoute& r) { return readRouteScreen(r, tools); },
            [&](const AgentInputRoute& r) { return pressShiftTab(r, tools); }, tools.keyDelayMs);
      },
      [id](AgentSessionsModel& model, QStringList seen) {
        auto entry = model.agents_.find(id);
        if (seen.isEmpty() || entry == model.agents_.end()) return;
        AgentSession next = entry->second;
        next.permissionMode = seen.last();
        for (const QString& mode : seen) {
          if (mode != "bypassPermissions" && mode != "auto") continue;
          if (!next.cycleModes) next.cycleModes = QStringList();
          if (!next.cycleModes->contains(mode)) next.cycleModes->append(mode);
        }
        model.storeSession(next);
      });
}

}  // namespace zarp::native_island
