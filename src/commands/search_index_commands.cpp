/*
 * Registers four search-index commands and turns each call into a background job. A handler reads
 * its arguments from the call first, so a bad argument is refused before a job exists, and then
 * moves the values into the job it returns. The job runs later against the process-wide registry
 * of indexes, using `owner` to say whose index is meant. Jobs share only that registry and, for
 * updates, the application that receives progress events.
 */
#include "zarp/commands/search_index_commands.h"

#include "zarp/commands/dispatch/args.h"
#include "zarp/search_index/index_commands.h"
#include "zarp/search_index/registry.h"

namespace zarp::commands {

using dispatch::arg;
using dispatch::BlockingJob;
using dispatch::CommandCall;
using dispatch::Json;

namespace {

namespace index = search_index;

Result<BlockingJob> search_index_status(CommandCall& call) {
  std::string owner = ZARP_TRY(arg<std::string>(call, "owner"));
  return BlockingJob([owner = std::move(owner)] { return index::index_status(index::process_registry(), owner); });
}

// Arguments are read in the order owner, upsert, remove, so with several bad ones the first in
// that order is reported.
Result<BlockingJob> search_index_update(CommandCall& call) {
  std::string owner = ZARP_TRY(arg<std::string>(call, "owner"));
  auto upserts = ZARP_TRY(read_arg_with<std::vector<index::SearchItem>>(call.name(), call.args(), "upsert",
                                                                        index::search_items_from_value));
  auto removals = ZARP_TRY(arg<std::vector<std::string>>(call, "remove"));
  return BlockingJob(
      [&app = call.app, owner = std::move(owner), upserts = std::move(upserts), removals = std::move(removals)] {
        // The callback borrows the job's own `owner` and must not be kept beyond the
        // `index_update` call. `app` is held by reference too, so the application has to outlive
        // the job.
        auto progress = [&app, &owner](std::size_t indexed, std::size_t total) {
          app.emit_all(std::string(kSearchIndexProgressEvent),
                       Json{{"owner", owner}, {"indexed", indexed}, {"total", total}});
        };
        return index::index_update(index::process_registry(), owner, upserts, removals, progress);
      });
}

Result<BlockingJob> search_index_reconcile(CommandCall& call) {
  std::string owner = ZARP_TRY(arg<std::string>(call, "owner"));
  using Fingerprints = std::map<std::string, std::string>;
  Fingerprints fingerprints =
      ZARP_TRY(read_arg_with<Fingerprints>(call.name(), call.args(), "fingerprints", index::fingerprints_from_value));
  // The job owns its map because `call` is only a reference and may be gone when the job runs.
  return BlockingJob([owner = std::move(owner), fingerprints = std::move(fingerprints)] {
    return index::index_reconcile(index::process_registry(), owner, fingerprints);
  });
}

Result<BlockingJob> search_index_query(CommandCall& call) {
  std::string owner = ZARP_TRY(arg<std::string>(call, "owner"));
  auto query =
      ZARP_TRY(read_arg_with<index::SearchQuery>(call.name(), call.args(), "request", index::search_query_from_value));
  return BlockingJob([owner = std::move(owner), query = std::move(query)] {
    return index::index_query(index::process_registry(), owner, query);
  });
}

}  // namespace

void register_search_index_commands(dispatch::CommandRegistry& registry) {
  registry.add_blocking("search_index_status", search_index_status);
  registry.add_blocking("search_index_update", search_index_update);
  registry.add_blocking("search_index_reconcile", search_index_reconcile);
  registry.add_blocking("search_index_query", search_index_query);
}

}  // namespace zarp::commands
