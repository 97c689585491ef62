// What a card offers when it is dragged out of the shelf into another
// program: its first entry only (a grouped card or a picked set drags the
// card under the pointer, by its first entry), as one or more MIME types.
// A link goes as its address, a picture as its stored PNG, a file as its
// file URI, anything else as its text. Stored files are read only when a
// drop asks for them (a stored text is made valid UTF-8 then), never while
// the drag starts. Plain C++ over the store.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/clip_records.h"

namespace zarp::clip {

class ClipStore;

struct DragOffer {
  std::string type;                           // MIME type
  std::optional<std::string> bytes;           // at hand
  std::optional<std::filesystem::path> file;  // else read from here when asked
  bool operator==(const DragOffer&) const = default;
};

// Empty for a file entry whose file is gone (nothing to drag).
std::vector<DragOffer> drag_offers(const ClipEntry& entry, ClipStore& store);
// An offer's bytes: its own, or its file's; none when the file cannot be read.
std::optional<std::string> offer_bytes(const DragOffer& offer);

}  // namespace zarp::clip
