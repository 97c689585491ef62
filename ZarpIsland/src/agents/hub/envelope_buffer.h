// The bytes of one hook connection until they make one JSON object: the
// hook's envelope. Hooks may keep their sending side open, so the buffer is
// tried after every chunk and an object is served the moment its last byte
// arrives; an array, a truncated object or anything else makes no envelope.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"

namespace zarp::native_island {

// One envelope is at most this big (plus the chunk that crossed it).
inline constexpr size_t kEnvelopeLimit = 8 * 1024 * 1024;
inline constexpr size_t kEnvelopeChunk = 16384;

class EnvelopeBuffer {
 public:
  void append(std::string_view bytes) { bytes_.append(bytes); }
  // Reading must stop: the limit is reached.
  bool full() const { return bytes_.size() >= kEnvelopeLimit; }
  size_t size() const { return bytes_.size(); }
  // The envelope, once the bytes so far parse to a JSON object.
  std::optional<Json> object() const;

 private:
  std::string bytes_;
};

}  // namespace zarp::native_island
