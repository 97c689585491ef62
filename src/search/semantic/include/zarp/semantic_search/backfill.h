// Keeps an owner's vector store following its full-text index: one pass on
// its own thread, "semantic-backfill", compares the index's items with the
// store's chunk lists and queues exactly the differences (an Upsert for each
// item whose chunking changed, a Remove for each stored key the index no
// longer has). Started when semantic search is switched on with an owner and
// after every reconcile of the index.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zarp/search_index/registry.h"
#include "zarp/semantic_search/jobs.h"
#include "zarp/semantic_search/runtime.h"

namespace zarp::semantic_search {

// An index document as an item: the kind is the key up to its first colon
// (empty without one), the title the text up to its first line feed.
ItemToEmbed item_of_document(const search_index::IndexedItem& document);

// The items whose chunk hashes differ from the store's list for their key
// (or that it has no list for), in order. Store lock held.
std::vector<ItemToEmbed> changed_items(const std::vector<ItemToEmbed>& items, const VectorStore& store);
// The store's keys that are not among `keys`. Store lock held.
std::vector<std::string> removed_keys(const std::set<std::string>& keys, const VectorStore& store);

// The pass itself; failures go to standard error as "semantic backfill: …".
// Without a registry, or switched off, it ends silently.
void semantic_backfill(SemanticRuntime& runtime, search_index::SearchIndexRegistry* registry, const std::string& owner);

// Runs the pass on a thread of its own; a thread that cannot start is given up.
void spawn_semantic_backfill(const std::shared_ptr<SemanticRuntime>& runtime,
                             search_index::SearchIndexRegistry* registry, const std::string& owner);

}  // namespace zarp::semantic_search
