// What a remote host is sent to take part: the deployment plan (the island's
// hook entries for Claude Code and Codex) and the install script, which the
// host's shell reads on standard input. The script writes the hook script
// and the host's label into "~/.zarp-island", merges the plan into the
// agents' settings files with python3 (the user's own hooks kept, a backup
// once) and prints the host's home folder.
#pragma once

#include <QString>

#include <vector>

#include "agents/hooks/agent_hooks.h"
#include "zarp/base/json.h"

namespace zarp::native_island {

// Printed by the install script on standard output.
inline constexpr char kRemoteHomeLine[] = "ZARP_ISLAND_HOME=";
inline constexpr char kRemoteNoPython[] = "ZARP_ISLAND_ERROR=python3";

// {"command", "event", "matcher" (only when the table gives one), "timeout"}
// for each event, in table order.
Json remoteHookEntries(const std::vector<AgentHookEvent>& events, const QString& source);
// {"claude": entries, "codex": entries, "marker": "zarp-island-hook"}.
Json remoteInstallPlan();
QString remoteInstallScript(const QString& host);

}  // namespace zarp::native_island
