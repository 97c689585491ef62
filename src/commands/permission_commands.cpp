/*
 * Answers the permission status and permission request commands, and builds the sources they draw
 * on. Both commands run as guarded jobs that name a fallback for a worker that dies: the status
 * then reports unknown for each kind, while the request is rejected. The sources are made anew
 * inside each job from the app, and their prompt and guide hand work to the main thread.
 */
#include "zarp/commands/permission_commands.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <iterator>
#include <memory>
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

// Accepts whatever JSON it is given, so `texts` reaches permission_request_body unchecked by this
// layer.
Result<Json> any_value(const Json& value) { return value; }

// What a dead worker still knows: nothing of any kind (members by name, as
// the living answer writes them).
Json all_unknown() {
  // The set sorts the kinds, so the members are added in name order whatever the order of
  // kPermissionKinds.
  std::set<std::string> kinds(std::begin(services::kPermissionKinds), std::end(services::kPermissionKinds));
  Json out = Json::object();
  for (const auto& kind : kinds) out[kind] = "unknown";
  return out;
}

}  // namespace

void register_permission_commands(dispatch::CommandRegistry& registry,
                                  std::function<services::PermissionSources(shell::App&)> sources) {
  // The reminders bridge and the notification service both block.
  registry.add_blocking("permission_status", [sources](CommandCall& call) -> Result<BlockingJob> {
    return guarded_job(
        [sources, app = &call.app]() -> Result<Json> { return services::permission_status_map(sources(*app)); },
        [] { return Result<Json>(all_unknown()); });
  });
  registry.add_blocking("permission_request", [sources](CommandCall& call) -> Result<BlockingJob> {
    std::string kind = ZARP_TRY(read_arg<std::string>(call.name(), call.args(), "kind"));
    Json texts = ZARP_TRY(read_arg_with<Json>(call.name(), call.args(), "texts", any_value));
    return guarded_job(
        [sources, app = &call.app, kind = std::move(kind), texts = std::move(texts)]() -> Result<Json> {
          return Json(ZARP_TRY(services::permission_request_body(kind, texts, sources(*app))));
        },
        rejects(services::texts::kRequestFailed));
  });
}

// Without an app there is no main thread to post to, so the prompt answers 3 at once and the guide
// only logs. With an app those two are replaced below.
services::PermissionSources program_permission_sources(shell::App* app) {
  services::PermissionSources sources{
      [](std::string_view action) { return run_program_reminders(action, Json::object()); },
      [](bool) -> Result<std::string> { return notify::program_notices().service().authorization(); },
      [](const std::string& kind) { return zarp_permission_status(kind.c_str()); },
      [](const std::string&) -> Result<std::int32_t> { return 3; },
      [](const std::string& kind, const std::string&) -> Status {
        std::fprintf(stderr, "%s%s\n", std::string(services::texts::kGuideNotOpened).c_str(), kind.c_str());
        return ok();
      }};
  if (app == nullptr) return sources;
  // The module's prompt completes once on the main thread (a location
  // prompt within about 10 s); the job waits for it.
  sources.prompt = [app](const std::string& kind) -> Result<std::int32_t> {
    // Shared between this job and the callback: if the wait below gives up first, a late answer
    // still finds a live promise.
    auto answer = std::make_shared<std::promise<std::int32_t>>();
    auto answered = answer->get_future();
    app->post_to_main([kind, answer] {
      // The callback can carry only a void pointer, so a heap-held shared_ptr travels through it
      // and is deleted there. This relies on exactly one completion.
      auto* held = new std::shared_ptr<std::promise<std::int32_t>>(answer);
      zarp_permission_prompt(kind.c_str(), held, [](void* context, std::int32_t status) {
        auto* promise = static_cast<std::shared_ptr<std::promise<std::int32_t>>*>(context);
        (*promise)->set_value(status);
        delete promise;
      });
    });
    // A status that comes after 30 seconds is dropped and the answer is 3. This must not run on
    // the main thread, which has to be free to run the posted prompt.
    if (answered.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return 3;
    return answered.get();
  };
  sources.guide = [app](const std::string& kind, const std::string& texts) -> Status {
    app->post_to_main([kind, texts] {
      if (!zarp_permission_guide(kind.c_str(), texts.c_str()))
        std::fprintf(stderr, "%s%s\n", std::string(services::texts::kGuideNotOpened).c_str(), kind.c_str());
    });
    // Means that the guide was posted, not that it opened; a failure to open shows only on stderr.
    return ok();
  };
  return sources;
}

}  // namespace zarp::commands
