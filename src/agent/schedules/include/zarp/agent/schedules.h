// The scheduled automations that other agent programs keep for themselves:
// the scheduled tasks of Claude's desktop app (for Claude Code and its local
// agent mode) and the automations of Codex. Only read, never changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"

namespace zarp::agent {

struct AgentSchedule {
  std::string source;  // "claude" or "codex"
  std::string id;
  std::string name;
  std::optional<std::string> cron;   // Claude tasks
  std::optional<std::string> rrule;  // Codex automations
  bool enabled = true;
  std::optional<std::string> last_run_at;  // Claude tasks, as the program wrote it

  bool operator==(const AgentSchedule&) const = default;
};

// Where Claude's desktop app keeps its files: on Linux, like every Electron
// app, its folder "Claude" under the XDG config home (an absolute
// $XDG_CONFIG_HOME, else ".config" in the home folder).
std::filesystem::path claude_folder(const std::filesystem::path& home, const char* xdg_config_home);

// Codex's home: $CODEX_HOME when set, else ".codex" in the home folder.
std::filesystem::path codex_home(const std::filesystem::path& home, const char* codex_home_env);

// The regular files named `name` exactly `depth` folder levels below
// `folder` (0: inside it), each level visited in ascending path order.
std::vector<std::filesystem::path> files_at_depth(const std::filesystem::path& folder, int depth,
                                                  std::string_view name);

// Claude's tasks first ("claude-code-sessions", then "local-agent-mode-sessions";
// a task id seen before is skipped), then Codex's automations. Never fails:
// missing folders, unreadable or malformed files and entries without an id
// are left out.
std::vector<AgentSchedule> scan_agent_schedules(const std::filesystem::path& claude_folder,
                                                const std::filesystem::path& codex_home);

// The list as the command answers it: objects with "source", "id", "name",
// "cron", "rrule", "enabled", "lastRunAt" in that order.
Json agent_schedules_to_json(const std::vector<AgentSchedule>& schedules);

}  // namespace zarp::agent
