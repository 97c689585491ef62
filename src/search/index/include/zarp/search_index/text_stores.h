// The shards' text stores (the lower-cased texts in a mapped file beside
// each shard's tables, read by the keyword query's literal check in place of
// the tables). The commit thread writes them once the index has gone quiet:
// after its first quiet moment since the open, and after commits or a
// compaction that left them behind. Queries read whatever is there and
// read the rest from the tables.
#pragma once

#include <string_view>

#include "zarp/base/result.h"
#include "zarp/search_index/account_index.h"

namespace zarp::search_index {

// The store's file name in each shard's folder, beside Xapian's tables.
inline constexpr std::string_view kTextStoreFile = "zarp-texts";

// Whether some shard's store is missing, unreadable or behind by more than
// an eighth of that shard's documents. Reads the committed shards.
bool text_stores_due(AccountIndex& index);

// Writes the stores of `text_stores_due`'s shards from their last commit,
// then reloads the reader so that the next queries map them. Needs no lock:
// a store describes the revision it was read from, whatever is committed
// meanwhile. Failures of the engine as engine_failure's.
Status refresh_text_stores(AccountIndex& index);

}  // namespace zarp::search_index
