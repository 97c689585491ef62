/*
 * Holds semantic search together: it builds the shared runtime, starts its worker and model
 * download, connects it to the full-text index, and carries out the switch, status and delete
 * requests. start_semantic_search comes first, since the other functions work on the runtime it
 * returns. Changes to the index flow in through hooks as jobs on a queue, and queries flow back
 * out as ranked keys. The on/off flag, the queue, the pending counters, the stores and the
 * embedder have separate mutexes, and the flag is also saved to a settings file.
 */
#include "zarp/semantic_search/service.h"

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/semantic_search/backfill.h"
#include "zarp/semantic_search/download.h"
#include "zarp/semantic_search/jobs.h"
#include "zarp/semantic_search/query.h"

namespace zarp::semantic_search {

namespace fs = std::filesystem;

Result<std::shared_ptr<SemanticRuntime>> start_semantic_search(StartOptions options) {
  // This refers into options.env, which is moved into the runtime below, so it must not be read
  // after that.
  const ModelSource& source = options.env.source;
  // Without the digests nothing counts as ready: nothing could be verified.
  ModelStatus status;
  if (source.configured() && model_files_have_their_sizes(source, options.model_folder))
    status.phase = ModelStatus::Phase::ready;
  auto runtime = std::make_shared<SemanticRuntime>(std::move(options.data_folder), std::move(options.model_folder),
                                                   options.enabled, status, std::move(options.env));
  ZARP_TRY_STATUS(start_semantic_worker(runtime));
  // This is called whatever the switch says, because semantic_start_download itself starts nothing
  // when search is off or the model is ready.
  ZARP_TRY_STATUS(semantic_start_download(runtime));
  return runtime;
}

void connect_to_search_index(const std::shared_ptr<SemanticRuntime>& runtime,
                             search_index::SearchIndexRegistry& registry) {
  search_index::SemanticHooks hooks;
  // The hooks hold the runtime by shared pointer, so it lives as long as the registry keeps them.
  hooks.enqueue = [runtime](const std::string& owner, const std::vector<search_index::SearchItem>& upserts,
                            const std::vector<std::string>& removals) {
    std::vector<ItemToEmbed> items;
    items.reserve(upserts.size());
    for (const search_index::SearchItem& item : upserts) items.push_back({item.key, item.kind, item.title, item.body});
    enqueue_semantic_jobs(*runtime, owner, items, removals);
  };
  // The registry is captured as a plain pointer without ownership, so it has to outlive the
  // backfills started here.
  hooks.backfill = [runtime, registry = &registry](const std::string& owner) {
    if (semantic_enabled(*runtime)) spawn_semantic_backfill(runtime, registry, owner);
  };
  hooks.query = [runtime](const std::string& owner, const std::string& query,
                          const std::vector<std::string>& prefixes) -> std::optional<std::vector<std::string>> {
    auto scored = semantic_query_keys(*runtime, owner, query, prefixes);
    // No value means that there is no semantic ranking, for instance when search is off, the query
    // is blank or the store is empty. That differs from an empty list.
    if (!scored) return std::nullopt;
    std::vector<std::string> keys;
    keys.reserve(scored->size());
    for (ScoredKey& entry : *scored) keys.push_back(std::move(entry.key));
    return keys;
  };
  search_index::set_semantic_hooks(registry, std::move(hooks));
}

// Saves the flag as the runtime holds it at this moment, so callers set the flag before they call
// this.
Status write_semantic_settings(SemanticRuntime& runtime) {
  int err = 0;
  if (!ensure_private_dir(runtime.data_folder, &err).ok()) return fail(os_error_text(err));
  const bool enabled = semantic_enabled(runtime);
  return write_file_atomic(runtime.data_folder / kSettingsFileName,
                           enabled ? R"({"enabled":true})" : R"({"enabled":false})");
}

// Without an owner both counts stay 0.
Json semantic_status_json(SemanticRuntime& runtime, const std::optional<std::string>& owner) {
  Json status = Json::object();
  status["enabled"] = semantic_enabled(runtime);
  status["model"] = model_status_json(model_status(runtime));
  status["space"] = vector_space_id();
  status["downloadBytes"] = runtime.env.source.total_bytes();
  std::uint64_t embedded = 0;
  if (owner) {
    std::lock_guard stores(runtime.stores_mutex);
    // The lookup opens nothing, so an owner whose store is not in memory reports 0. The map's
    // mutex is taken before the store's own.
    if (auto found = runtime.stores.find(*owner); found != runtime.stores.end()) {
      std::lock_guard store(found->second->mutex);
      // Chunks are grouped by item key, so this counts items and not single chunks.
      embedded = found->second->chunks.size();
    }
  }
  status["embedded"] = embedded;
  std::uint64_t pending = 0;
  if (owner) {
    std::lock_guard lock(runtime.pending_mutex);
    if (auto found = runtime.pending.find(*owner); found != runtime.pending.end()) pending = found->second;
  }
  status["pending"] = pending;
  return status;
}

Result<Json> set_semantic_enabled(const std::shared_ptr<SemanticRuntime>& runtime,
                                  search_index::SearchIndexRegistry* registry, bool enabled,
                                  const std::optional<std::string>& owner) {
  {
    std::lock_guard lock(runtime->settings_mutex);
    runtime->enabled = enabled;
  }
  ZARP_TRY_STATUS(write_semantic_settings(*runtime));
  if (enabled) {
    ZARP_TRY_STATUS(semantic_start_download(runtime));
  } else {
    // Both locks are held to the end of the block, queue first, so jobs and counters vanish
    // together, for all owners.
    std::lock_guard queue(runtime->queue_mutex);
    runtime->queue.clear();
    std::lock_guard pending(runtime->pending_mutex);
    runtime->pending.clear();
  }
  runtime->wake.notify_one();
  // Changes made while search was off were not queued, so the backfill compares the index with the
  // store to find them.
  if (enabled && owner) spawn_semantic_backfill(runtime, registry, *owner);
  return semantic_status_json(*runtime, owner);
}

// The flag goes off first so that no new jobs are queued during the deletion. If that cannot be
// saved, nothing is deleted.
Result<Json> delete_semantic_data(SemanticRuntime& runtime, const std::optional<std::string>& owner) {
  {
    std::lock_guard lock(runtime.settings_mutex);
    runtime.enabled = false;
  }
  ZARP_TRY_STATUS(write_semantic_settings(runtime));
  {
    std::lock_guard queue(runtime.queue_mutex);
    runtime.queue.clear();
  }
  {
    std::lock_guard stores(runtime.stores_mutex);
    runtime.stores.clear();
  }
  {
    std::lock_guard embedder(runtime.embedder_mutex);
    runtime.embedder.reset();
  }
  std::error_code ignored;
  fs::remove_all(runtime.data_folder / kVectorsFolder, ignored);
  fs::remove_all(runtime.model_folder, ignored);
  // The default status is not ready, so the worker takes no jobs until a model has been fetched
  // again.
  set_model_status(runtime, ModelStatus{});
  return semantic_status_json(runtime, owner);
}

}  // namespace zarp::semantic_search
