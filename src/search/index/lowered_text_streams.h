// Reads the lower-cased texts (value slot 2) of the documents the matcher
// hands the literal check, walking each shard's value stream forward.
//
// The document the matcher hands over reads its values through its shard's
// value manager, which keeps one position for every slot: the key (slot 0,
// read for every candidate to name its shard) and the text (slot 2) lie far
// apart in the shard's table, so reading both moved that position back and
// forth and read a block from the file for each of them. Xapian's matcher
// walks each shard's documents in rising id order, so a value stream per shard,
// with a position of its own, reads each block of texts once and skips
// between the candidates. A text the stream has already passed (never in
// the matcher's order, but nothing relies on it) is read from the document.
#pragma once

#include <xapian.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zarp::search_index::detail {

class LoweredTextStreams {
 public:
  // `shards`: each shard's own handle, in shard order (account_index.h's
  // OpenIndex); they must outlive this reader.
  explicit LoweredTextStreams(const std::vector<Xapian::Database>& shards);

  // The lower-cased text of `doc`, a document of `shard` under its id there.
  std::string text(std::size_t shard, const Xapian::Document& doc);

 private:
  struct Stream {
    bool opened = false;
    Xapian::ValueIterator at;
    Xapian::ValueIterator end;
  };
  const std::vector<Xapian::Database>& shards_;
  std::vector<Stream> streams_;
};

}  // namespace zarp::search_index::detail
