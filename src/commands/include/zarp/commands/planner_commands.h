// The local day planner's command, local_plan: the calendar library's planner
// run on the front end's complete request; nothing is read from storage.
#pragma once

#include "zarp/commands/dispatch/command.h"

namespace zarp::commands {

namespace errors {
// A planner that ends without an answer (a broken invariant inside it).
inline constexpr const char* kLocalPlannerFailed = "Local planner failed";
}  // namespace errors

void register_planner_commands(dispatch::CommandRegistry& registry);

}  // namespace zarp::commands
