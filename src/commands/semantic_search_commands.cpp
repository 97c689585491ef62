#include "zarp/commands/semantic_search_commands.h"

#include "zarp/commands/dispatch/args.h"
#include "zarp/search_index/registry.h"
#include "zarp/semantic_search/errors.h"
#include "zarp/semantic_search/service.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;
using dispatch::optional_arg;

namespace {

namespace semantic = semantic_search;

Result<std::shared_ptr<semantic::SemanticRuntime>> runtime() {
  auto published = semantic::process_runtime();
  if (!published) return fail(std::string(semantic::errors::kNotSetUp));
  return published;
}

// Each command reads its arguments and finds the runtime on the calling
// thread, then does its work as a blocking job: the status waits for the
// stores' locks (held across a store's load and a backfill's chunking), and
// the delete removes the model's files.
Result<BlockingJob> semantic_search_status(CommandCall& call) {
  auto owner = ZARP_TRY(optional_arg<std::string>(call, "owner"));
  auto rt = ZARP_TRY(runtime());
  return BlockingJob([rt = std::move(rt), owner = std::move(owner)]() -> Result<Json> {
    return semantic::semantic_status_json(*rt, owner);
  });
}

Result<BlockingJob> semantic_search_set_enabled(CommandCall& call) {
  auto owner = ZARP_TRY(optional_arg<std::string>(call, "owner"));
  const bool enabled = ZARP_TRY(arg<bool>(call, "enabled"));
  auto rt = ZARP_TRY(runtime());
  return BlockingJob([rt = std::move(rt), owner = std::move(owner), enabled] {
    return semantic::set_semantic_enabled(rt, &search_index::process_registry(), enabled, owner);
  });
}

Result<BlockingJob> semantic_search_delete(CommandCall& call) {
  auto owner = ZARP_TRY(optional_arg<std::string>(call, "owner"));
  auto rt = ZARP_TRY(runtime());
  return BlockingJob(
      [rt = std::move(rt), owner = std::move(owner)] { return semantic::delete_semantic_data(*rt, owner); });
}

}  // namespace

void register_semantic_search_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("semantic_search_status", semantic_search_status);
  registry.add_blocking("semantic_search_set_enabled", semantic_search_set_enabled);
  registry.add_blocking("semantic_search_delete", semantic_search_delete);
}

}  // namespace zarp::commands
