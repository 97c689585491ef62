// ai_schedules: the scheduled automations other agent programs keep (Claude's
// desktop app, Codex), for the calendar's markers beside the user's own plan.
#include <cstdlib>
#include <exception>

#include "calendar_command_groups.h"
#include "zarp/agent/schedules.h"

namespace zarp::commands::calendar_commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;

namespace {

Result<BlockingJob> ai_schedules(CommandCall&) {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return fail("AI_SCHEDULES_HOME");
  const auto claude = agent::claude_folder(home, std::getenv("XDG_CONFIG_HOME"));
  const auto codex = agent::codex_home(home, std::getenv("CODEX_HOME"));
  return BlockingJob([claude, codex]() -> Result<Json> {
    // The scan skips what it cannot read; anything else ending it is the command's own failure.
    try {
      return agent::agent_schedules_to_json(agent::scan_agent_schedules(claude, codex));
    } catch (const std::exception&) {
      return fail("AI_SCHEDULES_READ");
    }
  });
}

}  // namespace

void register_ai_schedules_command(dispatch::CommandRegistry& registry) {
  registry.add_blocking("ai_schedules", ai_schedules);
}

}  // namespace zarp::commands::calendar_commands
