#include "zarp/commands/planner_commands.h"

#include <exception>

#include "zarp/base/command_args.h"
#include "zarp/calendar/planner/plan_local.h"

namespace zarp::commands {

namespace planner = calendar::planner;
using dispatch::CommandCall;
using dispatch::Json;

namespace {

// Pure computation bounded by the request limits (a few milliseconds for a
// full week), so it runs on the asynchronous worker that serves the call.
Result<Json> local_plan(CommandCall& call) {
  // Read in place, so that a key the front end gave twice is refused.
  const planner::Request request =
      ZARP_TRY(read_arg_with<planner::Request>(call.name(), call.args(), "request", planner::request_from_json));
  try {
    return planner::plan_response_json(ZARP_TRY(planner::plan_local(request)));
  } catch (const std::exception&) {
    return fail(errors::kLocalPlannerFailed);
  }
}

}  // namespace

void register_planner_commands(dispatch::CommandRegistry& registry) {
  registry.add("local_plan", dispatch::Kind::async, local_plan);
}

}  // namespace zarp::commands
