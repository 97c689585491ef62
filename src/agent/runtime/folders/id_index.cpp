/*
 * Builds a hash map from record ids to list positions in one pass, and lets a slot do so once for
 * all its callers.
 */
#include "zarp/agent/folders/id_index.h"

namespace zarp::agent::folders {

std::optional<uint64_t> IdPositionIndex::find(std::string_view id) const {
  auto it = positions_.find(id);
  if (it == positions_.end()) return std::nullopt;
  return it->second;
}

IdPositionIndex build_id_position_index(const std::vector<Json>& list) {
  IdPositionIndex index;
  uint64_t position = 0;
  for (const Json& value : list) {
    if (value.is_object()) {
      auto id = value.find("id");
      // For [{"id":"a"}, 7, {"id":"a"}] the first entry stores a at 0 and the third overwrites it
      // with 2.
      if (id != value.end() && id->is_string()) index.positions_.insert_or_assign(id->get<std::string>(), position);
    }
    ++position;
  }
  return index;
}

const IdPositionIndex& IdIndexSlot::get(const std::vector<Json>& list) {
  std::call_once(built_, [&] { index_ = build_id_position_index(list); });
  return index_;
}

}  // namespace zarp::agent::folders
