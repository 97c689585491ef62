/*
 * Passes the caller's answer to a permission request on to the pending permissions: a run id, a
 * request id and the chosen option ids go in, and null comes back.
 */
#include "zarp/commands/agent_permission_commands.h"

#include "zarp/commands/dispatch/args.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::CommandCall;
using dispatch::Json;

void register_agent_permission_commands(dispatch::CommandRegistry& registry, agent::PendingPermissions& pending) {
  // Captured by reference, so `pending` must outlive the registered handler.
  registry.add("agent_respond_permission", dispatch::Kind::main_thread, [&pending](CommandCall& call) -> Result<Json> {
    auto run_id = ZARP_TRY(arg<std::string>(call, "runId"));
    auto request_id = ZARP_TRY(arg<std::string>(call, "requestId"));
    auto option_ids = ZARP_TRY(arg<std::vector<std::string>>(call, "optionIds"));
    ZARP_TRY_STATUS(pending.respond(run_id, request_id, option_ids));
    return Json(nullptr);
  });
}

}  // namespace zarp::commands
