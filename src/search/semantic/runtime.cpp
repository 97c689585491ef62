/*
 * Holds the state that the worker, the queries and the commands share, and gives access to it
 * under its locks. Stores and the model are loaded on first demand and then kept for later calls.
 * A separate slot publishes one runtime to the whole process.
 */
#include "zarp/semantic_search/runtime.h"

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/semantic_search/errors.h"

namespace zarp::semantic_search {

// The counts and the error are absent, not zero or empty, in the phases they do not belong to.
Json model_status_json(const ModelStatus& status) {
  Json model = Json::object();
  switch (status.phase) {
    case ModelStatus::Phase::missing: model["phase"] = "missing"; break;
    case ModelStatus::Phase::downloading:
      model["phase"] = "downloading";
      model["received"] = status.received;
      model["total"] = status.total;
      break;
    case ModelStatus::Phase::ready: model["phase"] = "ready"; break;
    case ModelStatus::Phase::failed:
      model["phase"] = "failed";
      model["error"] = status.error;
      break;
  }
  return model;
}

SemanticRuntime::SemanticRuntime(std::filesystem::path data, std::filesystem::path model, bool enabled_at_start,
                                 ModelStatus initial, RuntimeEnvironment environment)
    : data_folder(std::move(data)),
      model_folder(std::move(model)),
      env(std::move(environment)),
      enabled(enabled_at_start),
      status(std::move(initial)) {}

bool semantic_enabled(SemanticRuntime& runtime) {
  std::lock_guard lock(runtime.settings_mutex);
  return runtime.enabled;
}

// Holds both locks, so switch and phase are read at one moment. The worker calls this with the
// queue locked, which the lock order permits.
bool semantic_ready(SemanticRuntime& runtime) {
  // Status before settings: the lock order.
  std::lock_guard status(runtime.status_mutex);
  std::lock_guard settings(runtime.settings_mutex);
  return runtime.enabled && runtime.status.phase == ModelStatus::Phase::ready;
}

// Does not signal `wake`: a waiting worker sees the new phase at its next wake-up or when its wait
// ends.
void set_model_status(SemanticRuntime& runtime, ModelStatus status) {
  std::lock_guard lock(runtime.status_mutex);
  runtime.status = std::move(status);
}

ModelStatus model_status(SemanticRuntime& runtime) {
  std::lock_guard lock(runtime.status_mutex);
  return runtime.status;
}

// Holding the registry throughout keeps two first callers from loading the same file into two
// separate memory copies. A failed open registers nothing, so the next call tries again.
Result<std::shared_ptr<VectorStore>> open_vector_store(SemanticRuntime& runtime, const std::string& owner) {
  std::lock_guard lock(runtime.stores_mutex);
  if (auto found = runtime.stores.find(owner); found != runtime.stores.end()) return found->second;
  const std::filesystem::path path = vector_store_path(runtime.data_folder, owner);
  if (!path.has_parent_path()) return fail(std::string(errors::kStorePath));
  int err = 0;
  if (!ensure_private_dir(path.parent_path(), &err).ok())
    return fail(std::string(errors::kStorePrefix) + os_error_text(err));
  std::shared_ptr<VectorStore> store = ZARP_TRY(load_vector_store(path, vector_space_id()));
  runtime.stores[owner] = store;
  return store;
}

// The lock moves into the lease, so the pointer may be used only while the lease lives. A thread
// holding one must not call this again, as the mutex is not recursive. A failed load leaves the
// slot empty for another try.
Result<EmbedderLease> load_embedder(SemanticRuntime& runtime) {
  std::unique_lock lock(runtime.embedder_mutex);
  if (!runtime.embedder) runtime.embedder.emplace(ZARP_TRY(Embedder::load(runtime.model_folder, runtime.env.source)));
  return EmbedderLease{std::move(lock), &*runtime.embedder};
}

namespace {
struct Slot {
  std::mutex mutex;
  // Once set, this reference keeps the runtime alive until the process ends.
  std::shared_ptr<SemanticRuntime> runtime;
};
// Never destroyed: the worker and download threads may outlive static destruction.
Slot& slot() {
  static Slot* s = new Slot;
  return *s;
}
}  // namespace

std::shared_ptr<SemanticRuntime> process_runtime() {
  std::lock_guard lock(slot().mutex);
  return slot().runtime;
}

// The first runtime stays; a later one is dropped without a report.
void publish_process_runtime(std::shared_ptr<SemanticRuntime> runtime) {
  std::lock_guard lock(slot().mutex);
  if (!slot().runtime) slot().runtime = std::move(runtime);
}

}  // namespace zarp::semantic_search
