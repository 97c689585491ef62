// The one object of semantic search that every part shares: the folders, the
// switch, the model's status, the loaded model, the open vector stores, the
// job queue with its wake-up signal and the pending counters. Each field has
// its own lock. Where two are held at once they are taken in this order: job
// queue, then model status, then settings; job queue, then pending counters;
// store registry, then one store. The embedder slot is held alone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "zarp/base/json.h"
#include "zarp/semantic_search/embedder.h"
#include "zarp/semantic_search/model.h"
#include "zarp/semantic_search/vector_store.h"

namespace zarp::semantic_search {

struct ModelStatus {
  enum class Phase { missing, downloading, ready, failed };
  Phase phase = Phase::missing;
  std::uint64_t received = 0;  // downloading
  std::uint64_t total = 0;     // downloading
  std::string error{};         // failed

  static ModelStatus downloading(std::uint64_t received, std::uint64_t total) {
    return {Phase::downloading, received, total, {}};
  }
  static ModelStatus failed(std::string error) { return {Phase::failed, 0, 0, std::move(error)}; }
  static ModelStatus ready() { return {Phase::ready, 0, 0, {}}; }
};

// {"phase": …} with received and total while downloading, error when failed.
Json model_status_json(const ModelStatus& status);

// One unit of embedding work: an item to (re)embed, or a key to forget.
struct SemanticJob {
  enum class Kind { upsert, remove };
  Kind kind = Kind::upsert;
  std::string owner{};
  std::string key{};
  std::string item_kind{};  // upsert: "task", "note" or "daily"
  std::string title{};      // upsert
  std::string body{};       // upsert
};

// What the runtime needs of the world; the program passes the real ones.
struct RuntimeEnvironment {
  ModelSource source = build_model_source();
  // The download's pause between attempts.
  std::function<void(std::chrono::seconds)> pause = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); };
  // One line on standard error.
  std::function<void(const std::string&)> report;
  // The worker's rest after a failed batch.
  std::chrono::milliseconds failure_rest{5000};
};

struct SemanticRuntime {
  SemanticRuntime(std::filesystem::path data, std::filesystem::path model, bool enabled_at_start, ModelStatus status,
                  RuntimeEnvironment environment);

  const std::filesystem::path data_folder;
  const std::filesystem::path model_folder;
  const RuntimeEnvironment env;

  std::mutex settings_mutex;
  bool enabled;

  std::mutex status_mutex;
  ModelStatus status;

  std::mutex embedder_mutex;
  std::optional<Embedder> embedder;

  std::mutex stores_mutex;
  std::map<std::string, std::shared_ptr<VectorStore>> stores;

  std::mutex queue_mutex;
  std::deque<SemanticJob> queue;
  std::condition_variable wake;  // with queue_mutex
  // The worker's life (jobs.h), with queue_mutex: asked to stop, and whether
  // it still runs; `worker_ended` tells when it no longer does.
  bool stopping = false;
  bool worker_running = false;
  std::condition_variable worker_ended;

  std::mutex pending_mutex;
  std::map<std::string, std::uint64_t> pending;
};

bool semantic_enabled(SemanticRuntime& runtime);
// Switched on and the model files ready.
bool semantic_ready(SemanticRuntime& runtime);
void set_model_status(SemanticRuntime& runtime, ModelStatus status);
ModelStatus model_status(SemanticRuntime& runtime);

// The owner's store, loaded on first use; the registry lock is held for the
// whole open, so opens are serialised ("SEMANTIC_STORE: …").
Result<std::shared_ptr<VectorStore>> open_vector_store(SemanticRuntime& runtime, const std::string& owner);

// The loaded model while its slot stays locked: at most one load or one
// embedding runs at a time in the process.
struct EmbedderLease {
  std::unique_lock<std::mutex> lock;
  const Embedder* embedder;
};
Result<EmbedderLease> load_embedder(SemanticRuntime& runtime);

// The process's runtime, published once by the start-up step; null before.
std::shared_ptr<SemanticRuntime> process_runtime();
void publish_process_runtime(std::shared_ptr<SemanticRuntime> runtime);

}  // namespace zarp::semantic_search
