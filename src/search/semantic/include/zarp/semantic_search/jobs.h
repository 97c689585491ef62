// Items reach semantic search as jobs: the index commands and the backfill
// hand over items to embed and keys to forget, and one thread,
// "semantic-embed", works the queue off while semantic search is on and the
// model is ready. For each item it cuts the text into chunks with the shared
// chunker, embeds only the chunks whose hash has no stored vector yet (once
// per batch, however many items share one) and writes the item's chunk list
// and the new vectors to the owner's store. A counter per owner tells how
// many items still wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/semantic_search/runtime.h"

namespace zarp::semantic_search {

inline constexpr size_t kBatchJobs = 16;
inline constexpr size_t kEmbedSlice = 16;
inline constexpr std::chrono::milliseconds kWorkerWait{200};

struct ItemToEmbed {
  std::string key;
  std::string kind;
  std::string title;
  std::string body;
};

// "task", "note" and "daily".
bool is_semantic_kind(std::string_view kind);

// Nothing while switched off. Otherwise one Remove job per key, then one
// Upsert per item of a semantic kind; the owner's counter grows by the
// Upserts (and exists from now on, possibly at 0); the worker is woken.
void enqueue_semantic_jobs(SemanticRuntime& runtime, const std::string& owner, const std::vector<ItemToEmbed>& items,
                           const std::vector<std::string>& removed_keys);

// The chunk hashes an item's text cuts into, as the worker and the backfill
// both compute them (the body split into paragraphs at every line feed).
std::vector<std::string> item_chunk_hashes(const ItemToEmbed& item);

// What one pass of the worker did.
struct WorkerPass {
  size_t jobs = 0;                     // taken from the queue
  size_t embedded_texts = 0;           // chunk texts run through the model
  std::optional<std::string> failure;  // the batch ended early with this text
};

// Waits up to 200 ms for jobs and readiness, takes up to 16 jobs and works
// them: removals and chunking first, then the embedding, then the writes. A
// failure drops the rest of the batch (it is not queued again).
WorkerPass run_worker_pass(SemanticRuntime& runtime);

// Starts "semantic-embed", which holds the runtime only weakly and ends when
// it is gone or asked to stop. A failure to start it is the system's error text.
Status start_semantic_worker(const std::shared_ptr<SemanticRuntime>& runtime);

// Asks the worker to stop and waits up to `bound` for it to finish the batch
// it works on; the jobs still queued stay there. Before the process exits:
// a worker still embedding then would run the model's library while its
// statics are torn down. Whether the worker has ended.
bool stop_semantic_worker(SemanticRuntime& runtime, std::chrono::milliseconds bound);

}  // namespace zarp::semantic_search
