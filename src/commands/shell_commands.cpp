#include "zarp/commands/shell_commands.h"

#include "zarp/commands/dispatch/args.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::CommandCall;
using dispatch::Json;
using dispatch::Kind;

namespace {

// Plugin development is not offered: every caller is refused once its
// arguments have been read.
Result<Json> plugin_dev_command(CommandCall& call) {
  ZARP_TRY(arg<std::string>(call, "id"));
  ZARP_TRY(arg<std::string>(call, "command"));
  ZARP_TRY(arg<std::uint64_t>(call, "workspaceEpoch"));
  return fail(kPluginDevUnavailable);
}

}  // namespace

void register_shell_commands(dispatch::CommandRegistry& registry, run_events::ExitCoordinator& exit) {
  registry.add("plugin_dev_command", Kind::main_thread, plugin_dev_command);
  // The front end has saved: let the held-back quit through.
  registry.add("app_exit_ready", Kind::main_thread, [&exit](CommandCall& call) -> Result<Json> {
    exit.allow_exit_and_quit(call.app);
    return Json(nullptr);
  });
}

}  // namespace zarp::commands
