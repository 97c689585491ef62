#include "zarp/commands/planner_commands.h"

#include "zarp/base/command_args.h"
#include "zarp/calendar/planner/plan_local.h"

namespace zarp::commands {

namespace planner = calendar::planner;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;

namespace {

// The argument is read on the asynchronous worker; the planning, bounded but
// up to tens of milliseconds for a request at its limits, runs as a blocking
// job so that it never holds a worker of the asynchronous runtime.
Result<BlockingJob> local_plan(CommandCall& call) {
  // Read in place, so that a key the front end gave twice is refused.
  planner::Request request =
      ZARP_TRY(read_arg_with<planner::Request>(call.name(), call.args(), "request", planner::request_from_json));
  return BlockingJob([request = std::move(request)]() -> Result<Json> {
    // The planner's own failure, not the shared text of a dead job.
    try {
      return planner::plan_response_json(ZARP_TRY(planner::plan_local(request)));
    } catch (...) {
      return fail(errors::kLocalPlannerFailed);
    }
  });
}

}  // namespace

void register_planner_commands(dispatch::CommandRegistry& registry) { registry.add_blocking("local_plan", local_plan); }

}  // namespace zarp::commands
