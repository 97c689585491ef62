#include "zarp/commands/permission_commands.h"

#include <cstdio>
#include <iterator>
#include <set>

#include "zarp/base/command_args.h"
#include "zarp/commands/dispatch/worker_death.h"
#include "zarp/commands/task_commands.h"
#include "zarp/island/zarp_island.h"
#include "zarp/notify/program_notices.h"
#include "zarp/services/permission_changes.h"

namespace zarp::commands {

using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::guarded_job;
using dispatch::rejects;

namespace {

Result<Json> any_value(const Json& value) { return value; }

// What a dead worker still knows: nothing of any kind (members by name, as
// the living answer writes them).
Json all_unknown() {
  std::set<std::string> kinds(std::begin(services::kPermissionKinds), std::end(services::kPermissionKinds));
  Json out = Json::object();
  for (const auto& kind : kinds) out[kind] = "unknown";
  return out;
}

}  // namespace

void register_permission_commands(dispatch::CommandRegistry& registry,
                                  std::function<services::PermissionSources()> sources) {
  // The reminders bridge and the notification service both block.
  registry.add_blocking("permission_status", [sources](CommandCall&) -> Result<BlockingJob> {
    return guarded_job([sources]() -> Result<Json> { return services::permission_status_map(sources()); },
                       [] { return Result<Json>(all_unknown()); });
  });
  registry.add_blocking("permission_request", [sources](CommandCall& call) -> Result<BlockingJob> {
    std::string kind = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "kind"));
    Json texts = ZARP_TRY(read_arg_with<Json>(call.name(), call.args(), "texts", any_value));
    return guarded_job(
        [sources, kind = std::move(kind), texts = std::move(texts)]() -> Result<Json> {
          return Json(ZARP_TRY(services::permission_request_body(kind, texts, sources())));
        },
        rejects(services::texts::kRequestFailed));
  });
}

services::PermissionSources program_permission_sources() {
  return {[](std::string_view action) { return run_program_reminders(action, Json::object()); },
          [](bool) -> Result<std::string> { return notify::program_notices().service().authorization(); },
          [](const std::string& kind) { return zarp_permission_status(kind.c_str()); },
          [](const std::string&) -> Result<std::int32_t> { return 3; },
          [](const std::string& kind, const std::string&) -> Status {
            std::fprintf(stderr, "%s%s\n", std::string(services::texts::kGuideNotOpened).c_str(), kind.c_str());
            return ok();
          }};
}

}  // namespace zarp::commands
