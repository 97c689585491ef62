// How one owner's index is split over several engine databases. Xapian
// inverts and flushes the changes of one writable database on one thread;
// with the documents spread over a few databases, a large batch is written
// (and committed) on as many threads. Readers open the owner's folder, whose
// stub file lists the shards, as one database: Xapian merges the statistics,
// so scores and totals are those of a single index, and document ids
// interleave (id = (id in shard - 1) * kShardCount + shard + 1).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include <xapian.h>

#include "zarp/base/result.h"

namespace zarp::search_index {

inline constexpr std::size_t kShardCount = 4;

// The id that the databases opened as one give document `id` of `shard`.
Xapian::docid combined_docid(Xapian::docid id, std::size_t shard, std::size_t shards = kShardCount);

// The smallest id in `shard` whose combined id comes after `last_combined`:
// documents take ids in the order added over every shard, so that document
// order (and the order of equal scores) is that of one database.
Xapian::docid next_docid_in_shard(Xapian::docid last_combined, std::size_t shard, std::size_t shards = kShardCount);

// Xapian's stub file: in a folder, it makes the folder open as the databases
// it lists.
inline constexpr std::string_view kShardStubFile = "XAPIANDB";

// The shard of `shards` that holds `key`'s document: a stable hash of the
// key, so that every upsert and removal of one key reaches the same shard in
// every run.
std::size_t shard_of(std::string_view key, std::size_t shards = kShardCount);

// `<folder>/<shard>`: each shard is a database of its own.
std::filesystem::path shard_folder(const std::filesystem::path& folder, std::size_t shard);

// The stub file's text: every shard's folder, relative to the owner's folder.
std::string shard_stub_text();

// Writes the stub file into `folder` (atomically, private).
Status write_shard_stub(const std::filesystem::path& folder);

// Whether `folder` holds exactly the stub this layout writes.
bool has_shard_stub(const std::filesystem::path& folder);

// Runs work(0) … work(count - 1) on threads of their own, and `meanwhile` on
// the caller's thread, and returns once all have ended. A shard whose thread
// cannot be started runs on the caller before `meanwhile`. Neither may throw.
void run_per_shard(std::size_t count, const std::function<void(std::size_t shard)>& work,
                   const std::function<void()>& meanwhile = {});

}  // namespace zarp::search_index
