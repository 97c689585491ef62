/*
 * Reads the arguments of the island's calls and passes them to the bridge, the preferences request
 * or the agent-session relay. Commands that may block read and check their arguments first and
 * only then build a job, so a bad argument is answered without one. The two main-thread commands
 * call the bridge directly and answer at once. The bridge is held by reference, so it must outlive
 * the registry and every job still waiting.
 */
#include "zarp/commands/island_commands.h"

#include "zarp/commands/dispatch/args.h"
#include "zarp/island/errors.h"
#include "zarp/island/requests.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;
using dispatch::Kind;
using dispatch::optional_arg;

void register_island_commands(dispatch::CommandRegistry& registry, island::IslandBridge& bridge,
                              std::function<Result<std::filesystem::path>()> runtime_dir) {
  // Snapshots are handled in the order they arrived, so that an older one
  // can never reach the island after a newer one.
  registry.add_ordered_blocking("island_snapshot", [&bridge](CommandCall& call) -> Result<BlockingJob> {
    Json snapshot = ZARP_TRY(arg<Json>(call, "snapshot"));
    // The job runs after this body has returned, so it owns the snapshot; `mutable` lets it move
    // the snapshot on instead of copying it, which leaves nothing for a second run.
    return BlockingJob([&bridge, &app = call.app, snapshot = std::move(snapshot)]() mutable -> Result<Json> {
      ZARP_TRY_STATUS(bridge.accept_snapshot(app, std::move(snapshot)));
      return Json(nullptr);
    });
  });

  registry.add_blocking("island_preferences", [](CommandCall& call) -> Result<BlockingJob> {
    island::PreferencesArgs args;
    args.enabled = ZARP_TRY(optional_arg<bool>(call, "enabled"));
    args.preferences = ZARP_TRY(optional_arg<Json>(call, "preferences"));
    // Absent switches count as false here, while `enabled` and `agentHooks` stay optional, so the
    // request can tell "not given" from an explicit false.
    args.reset = ZARP_TRY(optional_arg<bool>(call, "reset")).value_or(false);
    args.preview_sound = ZARP_TRY(optional_arg<bool>(call, "previewSound")).value_or(false);
    args.agent_hooks = ZARP_TRY(optional_arg<bool>(call, "agentHooks"));
    args.command = ZARP_TRY(optional_arg<std::string>(call, "command"));
    Json request = ZARP_TRY(island::preferences_request(args));
    return BlockingJob([&app = call.app, text = dump_json(request)]() -> Result<Json> {
      return island::ask_island_preferences(app, text);
    });
  });

  registry.add("island_open_agent", Kind::main_thread, [&bridge](CommandCall& call) -> Result<Json> {
    auto session = ZARP_TRY(arg<std::string>(call, "session"));
    // The limit counts bytes, not characters: a three-byte UTF-8 character uses three. A session
    // of exactly kMaxSessionBytes still passes.
    if (session.empty() || session.size() > island::kMaxSessionBytes) return fail(island::errors::kInvalidAgentSession);
    bridge.open_agent(session);
    return Json(nullptr);
  });

  registry.add("island_ack", Kind::main_thread, [&bridge](CommandCall& call) -> Result<Json> {
    auto request_id = ZARP_TRY(arg<std::string>(call, "requestId"));
    auto error = ZARP_TRY(optional_arg<std::string>(call, "error"));
    auto entity_id = ZARP_TRY(optional_arg<std::string>(call, "entityId"));
    auto reply = ZARP_TRY(optional_arg<std::string>(call, "reply"));
    ZARP_TRY_STATUS(bridge.acknowledge(request_id, error, entity_id, reply));
    return Json(nullptr);
  });

  registry.add_blocking("island_agent_session", [runtime_dir](CommandCall& call) -> Result<BlockingJob> {
    island::AgentSessionArgs args;
    args.command = ZARP_TRY(arg<std::string>(call, "command"));
    args.session = ZARP_TRY(arg<std::string>(call, "session"));
    args.text = ZARP_TRY(optional_arg<std::string>(call, "text"));
    args.images = ZARP_TRY(optional_arg<std::vector<std::string>>(call, "images")).value_or(std::vector<std::string>{});
    args.stamp = ZARP_TRY(optional_arg<std::string>(call, "stamp"));
    ZARP_TRY_STATUS(island::check_agent_session_args(args));
    return BlockingJob([runtime_dir, args = std::move(args)]() -> Result<Json> {
      // Resolved inside the job, after the arguments have passed their check; a folder that cannot
      // be resolved fails the call before the relay runs.
      auto dir = ZARP_TRY(runtime_dir());
      return island::run_agent_session(args, dir);
    });
  });
}

}  // namespace zarp::commands
