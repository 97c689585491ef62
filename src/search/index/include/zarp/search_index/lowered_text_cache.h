// The lower-cased texts that the keyword query's literal check has read,
// kept in memory by document id (the id in the whole index, over every
// shard). A query word of several grams is proven by finding it in each
// candidate's text; read from the index, those texts cost
// most of such a query (a block read for every few candidates). A document id
// is never given to another document (a changed item gets a new one, and a
// compaction keeps ids), so an entry stays right until the index is compacted
// (which may give the ids of deleted documents at the end out again, and so
// clears the cache); entries of deleted documents are never asked for again.
#pragma once

#include <xapian.h>

#include <cstddef>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zarp::search_index {

class LoweredTextCache {
 public:
  // Past this many bytes of text the cache starts over: it bounds the memory
  // an owner's searches keep (about the texts of 100,000 notes).
  static constexpr std::size_t kMaxBytes = 48u << 20;

  explicit LoweredTextCache(std::size_t max_bytes = kMaxBytes) : max_bytes_(max_bytes) {}

  // `check` of the cached text of `id`, or nothing when it is not cached.
  template <typename Check>
  std::optional<bool> check(Xapian::docid id, Check&& check) const {
    std::shared_lock lock(mutex_);
    const auto found = texts_.find(id);
    if (found == texts_.end()) return std::nullopt;
    return check(std::string_view(found->second));
  }

  void put(Xapian::docid id, std::string_view text) {
    std::unique_lock lock(mutex_);
    if (bytes_ + text.size() > max_bytes_) {
      texts_.clear();
      bytes_ = 0;
    }
    if (texts_.try_emplace(id, text).second) bytes_ += text.size();
  }

  void clear() {
    std::unique_lock lock(mutex_);
    texts_.clear();
    bytes_ = 0;
  }

  std::size_t bytes() const {
    std::shared_lock lock(mutex_);
    return bytes_;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<Xapian::docid, std::string> texts_;
  std::size_t bytes_ = 0;
  const std::size_t max_bytes_;
};

}  // namespace zarp::search_index
