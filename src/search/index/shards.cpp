/*
 * Spreads one index over numbered shard folders and lets them be opened as one database through a
 * stub file. A key's hash picks its shard, and the docid functions convert between a shard's own
 * ids and the interleaved ids of the combined view. That numbering depends on the shard count and
 * on the stub's line order.
 */
#include "zarp/search_index/shards.h"

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "zarp/base/fs.h"
#include "zarp/runtime/contained.h"

namespace zarp::search_index {

namespace {
constexpr std::size_t kMaxStubBytes = 4096;
}  // namespace

std::size_t shard_of(std::string_view key, std::size_t shards) {
  // FNV-1a: fixed by its definition, unlike std::hash, which may differ
  // between builds and would move documents between shards.
  std::uint64_t hash = 14695981039346656037ull;
  // The unsigned cast keeps bytes above 127 from sign-extending, which would change the hash where
  // char is signed.
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return static_cast<std::size_t>(hash % shards);
}

// Ids start at 1: id 3 in shard 1 of 4 becomes 2 * 4 + 1 + 1 = 10.
Xapian::docid combined_docid(Xapian::docid id, std::size_t shard, std::size_t shards) {
  return static_cast<Xapian::docid>((id - 1) * shards + shard + 1);
}

Xapian::docid next_docid_in_shard(Xapian::docid last_combined, std::size_t shard, std::size_t shards) {
  // combined = (id - 1) * shards + shard + 1 > last_combined
  if (last_combined < shard + 1) return 1;
  return static_cast<Xapian::docid>((last_combined - shard - 1) / shards + 2);
}

std::filesystem::path shard_folder(const std::filesystem::path& folder, std::size_t shard) {
  return folder / std::to_string(shard);
}

std::string shard_stub_text() {
  std::string text;
  for (std::size_t shard = 0; shard < kShardCount; ++shard) text += "glass " + std::to_string(shard) + "\n";
  return text;
}

Status write_shard_stub(const std::filesystem::path& folder) {
  return write_file_atomic(folder / kShardStubFile, shard_stub_text());
}

bool has_shard_stub(const std::filesystem::path& folder) {
  auto text = read_file_if_exists(folder / kShardStubFile, kMaxStubBytes);
  // An exact match, so a stub written for another shard count is refused.
  return text.ok() && *text && **text == shard_stub_text();
}

void run_per_shard(std::size_t count, const std::function<void(std::size_t shard)>& work,
                   const std::function<void()>& meanwhile) {
  std::vector<std::thread> threads;
  std::vector<std::size_t> left_over;
  for (std::size_t shard = 0; shard < count; ++shard) {
    try {
      threads.push_back(runtime::start_thread("index-shard", [&work, shard] { work(shard); }));
    } catch (const std::system_error&) {
      // No thread could be started, so the caller's thread does this shard before meanwhile.
      left_over.push_back(shard);
    }
  }
  for (std::size_t shard : left_over) work(shard);
  if (meanwhile) meanwhile();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace zarp::search_index
