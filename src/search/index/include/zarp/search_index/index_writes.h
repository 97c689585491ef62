// Changes reach an owner's index one way only: a batch of removed keys and
// upserted items, applied under the writer lock. Applying only queues them in
// the writer; the index's commit thread commits what is queued at most once a
// second and then reloads the reader, so queries see a change about a second
// after it was applied.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/search_index/account_index.h"
#include "zarp/search_index/search_item.h"

namespace zarp::search_index {

// Removals first, then upserts, each in order; every upsert deletes the
// documents of its key before adding its own, so one key has one document
// and the last operation wins. A batch with at least one change is counted as
// requested and wakes the commit thread. When an add fails the changes queued
// before it stay queued, the batch stays counted, and neither the stale keys
// nor the commit thread are touched.
//
// `progress`, when given, hears how many of a large batch's upserts are
// queued: after every kProgressStep of a batch of at least that many, and
// once more when all are (the first index of a large owner takes a while).
// It runs on the caller's thread under the writer lock while the shards'
// threads write: it must only hand the figures on.
using ApplyProgress = std::function<void(std::size_t queued, std::size_t total)>;
inline constexpr std::size_t kProgressStep = 500;
// From how many changes a batch is written on one thread per shard
// (shards.h); smaller ones stay on the caller's thread.
inline constexpr std::size_t kParallelFrom = 500;
static_assert(kParallelFrom <= kProgressStep, "batches that report progress are written in parallel");
// Once the shards hold this many changes each (on average) since their
// postings last went into their tables, a batch ends with every shard moving
// them there (a flush, still inside the transaction: nothing is committed, and
// closing the index still drops it); a shard flushes on its own whenever it
// holds twice as many within a batch. Xapian keeps a shard's new postings in
// maps until then, and they grow slower to add to as they grow; its own flush
// waits for 10,000 changes, far more than a commit a second brings on a large
// first index.
inline constexpr std::size_t kFlushAfter = 500;
Status apply_index_changes(AccountIndex& index, const std::vector<SearchItem>& upserts,
                           const std::vector<std::string>& removals, const ApplyProgress& progress = {});

// One pass of the commit thread, under the writer lock: commits what is queued
// (every shard with changes, side by side) and reloads the reader; on success the completed counter catches up with
// the requested count read at the start. A failure leaves the index pending
// (what a failed shard had queued is queued again; the other shards' commits
// stand) and is answered for the thread to retry, damage first.
Status commit_index(AccountIndex& index);

}  // namespace zarp::search_index
