/*
 * Turns queued item changes into rows and vectors of the owners' stores, on a background thread.
 * Callers append removals and upserts to the runtime's queue and signal it. Each worker pass takes
 * a batch, cuts the upserted items into chunks, embeds the texts whose hashes have no stored
 * vector, and then writes each item. No store lock is held while the model runs. An owner's
 * pending counter rises when an upsert is queued and falls when it is written.
 */
#include "zarp/semantic_search/jobs.h"

#include <system_error>
#include <thread>
#include <unordered_map>

#include "zarp/base/errors.h"
#include "zarp/calendar/search/chunking.h"
#include "zarp/runtime/contained.h"
#include "zarp/semantic_search/errors.h"

namespace zarp::semantic_search {

namespace {

// Both plan_item and item_chunk_hashes cut items here, so they hash an item the same way. A body
// "a\n\nb" gives the blocks "a", "" and "b"; an empty body gives one empty block.
std::vector<calendar::SearchChunk> chunks_of(const ItemToEmbed& item) {
  calendar::SearchItem chunkable{item.kind, item.key, item.title, {}};
  // Consecutive and trailing line feeds give empty paragraphs.
  size_t start = 0;
  while (true) {
    const size_t line_feed = item.body.find('\n', start);
    // Without a further line feed the length comes from npos and exceeds what is left; substr then
    // stops at the end of the body.
    chunkable.blocks.push_back(item.body.substr(start, line_feed - start));
    if (line_feed == std::string::npos) break;
    start = line_feed + 1;
  }
  return calendar::chunk_search_items(chunkable);
}

// One chunk of an Upsert waiting for its write: stored already, or the
// position of its text among the batch's texts to embed.
struct PlannedChunk {
  std::string hash;
  // Empty when the store already had the vector at planning; write_item then passes the hash
  // alone.
  std::optional<size_t> position;
};

struct PendingWrite {
  std::string owner;
  std::string key;
  std::vector<PlannedChunk> chunks;
};

struct Batch {
  std::vector<std::string> texts;                   // to embed, first seen first
  // Keyed by hash and not by owner, so a text that two owners' stores both lack is embedded once
  // and written to each.
  std::unordered_map<std::string, size_t> planned;  // hash → position in texts
  std::vector<PendingWrite> writes;
};

// The file is changed before memory: when the delete fails, the early return leaves the maps as
// they were, still matching the file.
Status remove_item(SemanticRuntime& runtime, const SemanticJob& job) {
  std::shared_ptr<VectorStore> store = ZARP_TRY(open_vector_store(runtime, job.owner));
  std::lock_guard lock(store->mutex);
  db::sqlite::Connection connection = ZARP_TRY(store_connection(*store));
  ZARP_TRY_STATUS(delete_item_chunks(connection, store->space, job.key));
  forget_item_chunks(*store, job.key);
  return ok();
}

// Only reads the store and notes what to write. The lock ends with this call, so the slow
// embedding does not block queries on the store.
Status plan_item(SemanticRuntime& runtime, const SemanticJob& job, Batch& batch) {
  std::shared_ptr<VectorStore> store = ZARP_TRY(open_vector_store(runtime, job.owner));
  std::lock_guard lock(store->mutex);
  PendingWrite write{job.owner, job.key, {}};
  for (calendar::SearchChunk& chunk : chunks_of({job.key, job.item_kind, job.title, job.body})) {
    PlannedChunk planned{chunk.hash, std::nullopt};
    if (!store->vectors.contains(chunk.hash)) {
      // The position is the size of `texts` before the push. For hashes A, B, A the positions are
      // 0, 1, 0, and only two texts are kept.
      auto [at, added] = batch.planned.try_emplace(chunk.hash, batch.texts.size());
      if (added) batch.texts.push_back(std::move(chunk.text));
      planned.position = at->second;
    }
    write.chunks.push_back(std::move(planned));
  }
  batch.writes.push_back(std::move(write));
  return ok();
}

// Answers one vector per text in the same order, because planned positions index the result.
// Without new texts it returns before load_embedder, so such a batch neither loads the model nor
// waits for its slot.
Result<std::vector<std::vector<float>>> embed_batch(SemanticRuntime& runtime, const std::vector<std::string>& texts) {
  std::vector<std::vector<float>> vectors;
  if (texts.empty()) return vectors;
  auto lease = load_embedder(runtime);
  if (!lease.ok()) return lease.failure();
  if (lease->embedder == nullptr) return fail(std::string(errors::kModelMissing));
  // With a slice of 4, ten texts would go as 4, 4 and 2. The lease lasts over all slices, so a
  // query's embedding waits for the last one.
  for (size_t first = 0; first < texts.size(); first += kEmbedSlice) {
    std::vector<std::string> slice(
        texts.begin() + static_cast<std::ptrdiff_t>(first),
        texts.begin() + static_cast<std::ptrdiff_t>(std::min(texts.size(), first + kEmbedSlice)));
    for (auto& vector : ZARP_TRY(lease->embedder->embed(slice))) vectors.push_back(std::move(vector));
  }
  // write_item indexes the vectors without a check, so a wrong count must end the batch here.
  if (vectors.size() != texts.size()) return fail(std::string(errors::kEmbedShape));
  return vectors;
}

Status write_item(SemanticRuntime& runtime, const PendingWrite& write, const std::vector<std::vector<float>>& vectors) {
  std::vector<ChunkToWrite> chunks;
  chunks.reserve(write.chunks.size());
  for (const PlannedChunk& planned : write.chunks) {
    ChunkToWrite chunk{planned.hash, std::nullopt};
    if (planned.position) chunk.vector = quantize_vector(vectors[*planned.position]);
    chunks.push_back(std::move(chunk));
  }
  {
    std::shared_ptr<VectorStore> store = ZARP_TRY(open_vector_store(runtime, write.owner));
    std::lock_guard lock(store->mutex);
    db::sqlite::Connection connection = ZARP_TRY(store_connection(*store));
    ZARP_TRY_STATUS(write_item_vectors(connection, store->space, write.key, chunks));
    remember_item_vectors(*store, write.key, chunks);
  }
  // The block above has released the store's lock by now. The counter can be gone, as switching
  // off empties the counters even during a batch; the test for zero keeps the unsigned number from
  // wrapping.
  std::lock_guard lock(runtime.pending_mutex);
  if (auto counter = runtime.pending.find(write.owner); counter != runtime.pending.end() && counter->second > 0)
    --counter->second;
  return ok();
}

// The first failure ends the batch. Each item has its own transaction, so items written before the
// failure keep their new rows.
Status work_batch(SemanticRuntime& runtime, const std::vector<SemanticJob>& jobs, WorkerPass& pass) {
  Batch batch;
  for (const SemanticJob& job : jobs) {
    if (job.kind == SemanticJob::Kind::remove) ZARP_TRY_STATUS(remove_item(runtime, job));
    else ZARP_TRY_STATUS(plan_item(runtime, job, batch));
  }
  const std::vector<std::vector<float>> vectors = ZARP_TRY(embed_batch(runtime, batch.texts));
  pass.embedded_texts = vectors.size();
  for (const PendingWrite& write : batch.writes) ZARP_TRY_STATUS(write_item(runtime, write, vectors));
  return ok();
}

}  // namespace

bool is_semantic_kind(std::string_view kind) { return kind == "task" || kind == "note" || kind == "daily"; }

// Only queued upserts count as pending: two tasks, one item of another kind and three removed keys
// queue five jobs and add 2.
void enqueue_semantic_jobs(SemanticRuntime& runtime, const std::string& owner, const std::vector<ItemToEmbed>& items,
                           const std::vector<std::string>& removed_keys) {
  if (!semantic_enabled(runtime)) return;
  std::lock_guard queue(runtime.queue_mutex);
  for (const std::string& key : removed_keys)
    runtime.queue.push_back({SemanticJob::Kind::remove, owner, key, {}, {}, {}});
  std::uint64_t upserts = 0;
  for (const ItemToEmbed& item : items) {
    if (!is_semantic_kind(item.kind)) continue;
    runtime.queue.push_back({SemanticJob::Kind::upsert, owner, item.key, item.kind, item.title, item.body});
    ++upserts;
  }
  {
    // Counted while the queue is still locked, so the worker cannot finish one of these jobs
    // before it is counted.
    std::lock_guard pending(runtime.pending_mutex);
    runtime.pending[owner] += upserts;
  }
  runtime.wake.notify_one();
}

std::vector<std::string> item_chunk_hashes(const ItemToEmbed& item) {
  std::vector<std::string> hashes;
  for (calendar::SearchChunk& chunk : chunks_of(item)) hashes.push_back(std::move(chunk.hash));
  return hashes;
}

// Waits for work, then takes up to kBatchJobs jobs, oldest first. The queue lock is dropped before
// the work starts, so callers can go on queueing.
WorkerPass run_worker_pass(SemanticRuntime& runtime) {
  WorkerPass pass;
  std::vector<SemanticJob> jobs;
  {
    std::unique_lock lock(runtime.queue_mutex);
    const auto until = std::chrono::steady_clock::now() + kWorkerWait;
    // The deadline is fixed before the loop, so early wake-ups do not prolong the wait. Its end
    // also lets the worker drop its hold on the runtime between passes.
    while (!runtime.stopping && (runtime.queue.empty() || !semantic_ready(runtime)) &&
           std::chrono::steady_clock::now() < until)
      runtime.wake.wait_until(lock, until);
    // Tested again because the wait may have ended by its deadline; a model that became ready
    // without a signal is noticed here.
    if (!runtime.stopping && semantic_ready(runtime)) {
      while (!runtime.queue.empty() && jobs.size() < kBatchJobs) {
        jobs.push_back(std::move(runtime.queue.front()));
        runtime.queue.pop_front();
      }
    }
  }
  pass.jobs = jobs.size();
  if (Status worked = work_batch(runtime, jobs, pass); !worked.ok()) pass.failure = worked.error();
  return pass;
}

namespace {

bool stop_asked(SemanticRuntime& runtime) {
  std::lock_guard lock(runtime.queue_mutex);
  return runtime.stopping;
}

void mark_worker_ended(SemanticRuntime& runtime) {
  {
    std::lock_guard lock(runtime.queue_mutex);
    runtime.worker_running = false;
  }
  runtime.worker_ended.notify_all();
}

}  // namespace

Status start_semantic_worker(const std::shared_ptr<SemanticRuntime>& runtime) {
  std::weak_ptr<SemanticRuntime> weak = runtime;
  {
    std::lock_guard lock(runtime->queue_mutex);
    // Set before the thread exists, so a stop that follows at once waits for the worker.
    runtime->worker_running = true;
  }
  try {
    runtime::start_thread("semantic-embed", [weak] {
      while (true) {
        // Held for one pass only. Once no one else owns the runtime, the next lock fails and the
        // thread ends.
        std::shared_ptr<SemanticRuntime> held = weak.lock();
        if (!held) return;
        if (stop_asked(*held)) {
          mark_worker_ended(*held);
          return;
        }
        // A pass that throws ends as a failed batch: the worker goes on.
        WorkerPass pass = runtime::catch_everything([&] { return run_worker_pass(*held); },
                                                    [] {
                                                      WorkerPass failed;
                                                      failed.failure = runtime::current_exception_text();
                                                      return failed;
                                                    });
        if (pass.failure) {
          if (held->env.report) held->env.report(std::string(errors::kWorkerLine) + *pass.failure);
          std::this_thread::sleep_for(held->env.failure_rest);
        }
      }
    }).detach();
  } catch (const std::system_error& e) {
    // No thread will clear the flag, so it is cleared here; otherwise a later stop would wait out
    // its whole bound.
    mark_worker_ended(*runtime);
    return fail(os_error_text(e.code().value()));
  }
  return ok();
}

// True once the worker has ended, and at once when none was started. A pass under way is finished
// first, so false means it was still running when the bound ran out.
bool stop_semantic_worker(SemanticRuntime& runtime, std::chrono::milliseconds bound) {
  std::unique_lock lock(runtime.queue_mutex);
  runtime.stopping = true;
  runtime.wake.notify_all();
  return runtime.worker_ended.wait_for(lock, bound, [&] { return !runtime.worker_running; });
}

}  // namespace zarp::semantic_search
