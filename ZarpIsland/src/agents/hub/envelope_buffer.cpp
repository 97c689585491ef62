#include "agents/hub/envelope_buffer.h"

namespace zarp::native_island {

std::optional<Json> EnvelopeBuffer::object() const {
  // A JSON object's text ends with its closing brace (and white space): any
  // other last byte cannot parse to one, so the parse is skipped, which keeps
  // a large envelope arriving in many chunks from being parsed once a chunk.
  size_t end = bytes_.size();
  while (end > 0 &&
         (bytes_[end - 1] == ' ' || bytes_[end - 1] == '\n' || bytes_[end - 1] == '\r' || bytes_[end - 1] == '\t'))
    --end;
  if (end == 0 || bytes_[end - 1] != '}') return std::nullopt;
  // Agents write their own payloads: a repeated key keeps its last value
  // rather than losing the event.
  auto parsed = parse_json(bytes_, DuplicateKeys::keep_last);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace zarp::native_island
