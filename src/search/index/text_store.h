// A shard's lower-cased texts (value slot 2) in a file of their own beside
// its tables, mapped into memory, for the keyword query's literal check.
//
// Read from the tables, the texts of a first query's candidates cost a block
// read (a system call and an 8 KiB copy) every few candidates; a mapped file
// is read in place. The file is written from one committed revision of the
// shard and answers only for the documents that revision held; a document
// id is never given to another document until a compaction, which puts a new
// folder without the file in the shard's place. Whatever the file does not
// answer, the caller reads from slot 2. A file that is cut short, names
// another database or fails its checks answers nothing.
//
//   header  "zarp-tx1", u32 first id, u32 id count, u64 text bytes,
//           u32 uuid length, the shard's uuid
//   slots   per id from the first: u64 offset into the texts, u32 length
//           (kAbsent: no document of that id in the revision)
//   texts   the texts one after another
//
// Numbers in the machine's order: the file never leaves the machine, and
// one of another order fails the size checks.
#pragma once

#include <xapian.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/search_index/text_stores.h"

namespace zarp::search_index::detail {

using search_index::kTextStoreFile;

class TextStore {
 public:
  // The store in `shard_folder` when it is there, whole and written from
  // `shard`'s database (the same uuid); nothing otherwise.
  static std::shared_ptr<const TextStore> open(const std::filesystem::path& shard_folder,
                                               const Xapian::Database& shard);
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  ~TextStore();

  // The text of document `id` of the shard, when the store holds it.
  std::optional<std::string_view> text(Xapian::docid id) const;
  // The highest id the store covers (0 when it covers none).
  Xapian::docid last_id() const { return count_ == 0 ? 0 : first_id_ + count_ - 1; }

 private:
  TextStore(const char* base, std::size_t size) : base_(base), size_(size) {}

  const char* base_;
  std::size_t size_;
  Xapian::docid first_id_ = 0;
  std::uint32_t count_ = 0;
  const char* slots_ = nullptr;
  const char* texts_ = nullptr;
  std::uint64_t text_bytes_ = 0;
};

// Writes the store of the shard in `shard_folder` from `shard`'s revision
// (atomically, private).
Status write_text_store(const std::filesystem::path& shard_folder, Xapian::Database& shard);

// Whether the shard's store is worth writing (again): it is missing or
// answers nothing, or ids given since it was written are more than an eighth
// of the shard's documents.
bool text_store_stale(const std::filesystem::path& shard_folder, Xapian::Database& shard);

}  // namespace zarp::search_index::detail
