// The lower-cased texts that the keyword query's literal check has read,
// kept in memory by document id (the id in the whole index, over every
// shard). A query word of several grams is proven by finding it in each
// candidate's text; read from the index, those texts cost
// most of such a query (a block read for every few candidates). A document id
// is never given to another document (a changed item gets a new one, and a
// compaction keeps ids), so an entry stays right until the index is compacted
// (which may give the ids of deleted documents at the end out again, and so
// clears the cache); entries of deleted documents are never asked for again.
//
// Ids are given out in order and mostly stay, so the texts sit in pages of
// consecutive ids rather than in a hash map: a look-up is an index into a
// page, and a text read from the index is moved in without another copy.
#pragma once

#include <xapian.h>

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zarp::search_index {

class LoweredTextCache {
 public:
  // Past this many bytes (texts and pages) the cache starts over: it bounds
  // the memory an owner's searches keep (about the texts of 100,000 notes).
  static constexpr std::size_t kMaxBytes = 48u << 20;

  explicit LoweredTextCache(std::size_t max_bytes = kMaxBytes) : max_bytes_(max_bytes) {}

  // `check` of the cached text of `id`, or nothing when it is not cached.
  template <typename Check>
  std::optional<bool> check(Xapian::docid id, Check&& check) const {
    std::shared_lock lock(mutex_);
    const std::optional<std::string>* slot = find(id);
    if (slot == nullptr || !slot->has_value()) return std::nullopt;
    return check(std::string_view(**slot));
  }

  void put(Xapian::docid id, std::string text) {
    const std::size_t page = id >> kPageBits;
    std::unique_lock lock(mutex_);
    if (const std::optional<std::string>* kept = find(id); kept != nullptr && kept->has_value()) return;
    const bool new_page = page >= pages_.size() || !pages_[page];
    const std::size_t adds = text.size() + (new_page ? sizeof(Page) : 0);
    if (bytes_ + adds > max_bytes_) {
      pages_.clear();
      bytes_ = 0;
    }
    if (page >= pages_.size()) pages_.resize(page + 1);
    if (!pages_[page]) {
      pages_[page] = std::make_unique<Page>();
      bytes_ += sizeof(Page);
    }
    bytes_ += text.size();
    pages_[page]->texts[id & kPageMask] = std::move(text);
  }

  void clear() {
    std::unique_lock lock(mutex_);
    pages_.clear();
    bytes_ = 0;
  }

  std::size_t bytes() const {
    std::shared_lock lock(mutex_);
    return bytes_;
  }

 private:
  static constexpr unsigned kPageBits = 12;
  static constexpr Xapian::docid kPageMask = (1u << kPageBits) - 1;
  struct Page {
    std::array<std::optional<std::string>, std::size_t{1} << kPageBits> texts;
  };

  const std::optional<std::string>* find(Xapian::docid id) const {
    const std::size_t page = id >> kPageBits;
    if (page >= pages_.size() || !pages_[page]) return nullptr;
    return &pages_[page]->texts[id & kPageMask];
  }

  mutable std::shared_mutex mutex_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::size_t bytes_ = 0;
  const std::size_t max_bytes_;
};

}  // namespace zarp::search_index
