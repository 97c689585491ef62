/*
 * Serves each text from a per-shard cursor that opens on first use and stays in place between
 * calls, or else from the document itself.
 */
#include "lowered_text_streams.h"

#include "document_form.h"

namespace zarp::search_index::detail {

LoweredTextStreams::LoweredTextStreams(const std::vector<Xapian::Database>& shards)
    : shards_(shards), streams_(shards.size()) {}

std::string LoweredTextStreams::text(std::size_t shard, const Xapian::Document& doc) {
  const Xapian::docid id = doc.get_docid();
  if (shard < streams_.size()) {
    Stream& stream = streams_[shard];
    if (!stream.opened) {
      stream.at = shards_[shard].valuestream_begin(kLoweredTextSlot);
      stream.end = shards_[shard].valuestream_end(kLoweredTextSlot);
      stream.opened = true;
    }
    // The stream cannot go back: standing at 9, it cannot serve 5.
    if (stream.at != stream.end && stream.at.get_docid() <= id) {
      stream.at.skip_to(id);
      // Without a value for 5, the skip lands on a later id or the end.
      if (stream.at != stream.end && stream.at.get_docid() == id) return *stream.at;
    }
  }
  return doc.get_value(kLoweredTextSlot);
}

}  // namespace zarp::search_index::detail
