/*
 * Turns one full-text index snapshot into embedding jobs. The documents are read and reduced to
 * items of semantic kinds, then compared with the owner's vector store under its mutex, and the
 * two resulting lists go to the job queue once the lock is released. Nothing is embedded or
 * written to the store here. Failures end the pass with a reported line.
 */
#include "zarp/semantic_search/backfill.h"

#include <system_error>
#include <thread>

#include "zarp/runtime/contained.h"
#include "zarp/semantic_search/errors.h"

namespace zarp::semantic_search {

namespace {

void report(SemanticRuntime& runtime, std::string_view text) {
  if (runtime.env.report) runtime.env.report(std::string(errors::kBackfillLine) + std::string(text));
}

}  // namespace

ItemToEmbed item_of_document(const search_index::IndexedItem& document) {
  ItemToEmbed item;
  item.key = document.key;
  // Key "task:7" gives kind "task". Without a colon the kind stays empty.
  const size_t colon = document.key.find(':');
  if (colon != std::string::npos) item.kind = document.key.substr(0, colon);
  const size_t line_feed = document.text.find('\n');
  item.title = document.text.substr(0, line_feed);
  // Without a line feed the title is the whole text and the body stays empty.
  if (line_feed != std::string::npos) item.body = document.text.substr(line_feed + 1);
  return item;
}

std::vector<ItemToEmbed> changed_items(const std::vector<ItemToEmbed>& items, const VectorStore& store) {
  std::vector<ItemToEmbed> changed;
  for (const ItemToEmbed& item : items) {
    auto stored = store.chunks.find(item.key);
    // The lists compare in order and by length, so a moved or dropped chunk counts as a change
    // too.
    if (stored == store.chunks.end() || stored->second != item_chunk_hashes(item)) changed.push_back(item);
  }
  return changed;
}

std::vector<std::string> removed_keys(const std::set<std::string>& keys, const VectorStore& store) {
  std::vector<std::string> removed;
  for (const auto& [key, hashes] : store.chunks)
    if (!keys.contains(key)) removed.push_back(key);
  return removed;
}

void semantic_backfill(SemanticRuntime& runtime, search_index::SearchIndexRegistry* registry,
                       const std::string& owner) {
  if (registry == nullptr) return;
  std::shared_ptr<search_index::AccountIndex> index = search_index::find_open_index(*registry, owner);
  if (!index) return report(runtime, errors::kAccountNotOpen);
  auto documents = search_index::read_index_items(*index);
  // Stopping here matters: going on with no documents would make every stored key look removed.
  if (!documents.ok()) return report(runtime, documents.error());
  if (!semantic_enabled(runtime)) return;

  std::vector<ItemToEmbed> items;
  std::set<std::string> keys;
  for (const search_index::IndexedItem& document : *documents) {
    ItemToEmbed item = item_of_document(document);
    // Skipped documents leave no key behind, so vectors stored under such a key are queued for
    // removal.
    if (!is_semantic_kind(item.kind)) continue;
    keys.insert(item.key);
    items.push_back(std::move(item));
  }
  auto store = open_vector_store(runtime, owner);
  if (!store.ok()) return report(runtime, store.error());
  std::vector<ItemToEmbed> changed;
  std::vector<std::string> removed;
  {
    std::lock_guard lock((*store)->mutex);
    removed = removed_keys(keys, **store);
    changed = changed_items(items, **store);
  }
  enqueue_semantic_jobs(runtime, owner, changed, removed);
}

void spawn_semantic_backfill(const std::shared_ptr<SemanticRuntime>& runtime,
                             search_index::SearchIndexRegistry* registry, const std::string& owner) {
  try {
    // The lambda shares ownership of the runtime but holds the registry as a plain pointer, which
    // must outlive the detached thread.
    runtime::start_thread("semantic-backfill", [runtime, registry, owner] {
      semantic_backfill(*runtime, registry, owner);
    }).detach();
  } catch (const std::system_error&) {
    // The next reconcile or switch-on starts another.
  }
}

}  // namespace zarp::semantic_search
