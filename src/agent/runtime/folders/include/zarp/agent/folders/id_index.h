// Finds a record of a JSON list by its `id` without walking the list: the
// tool server's task and note search looks its hits up in the snapshot's
// lists through one of these per list.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarp/base/json.h"

namespace zarp::agent::folders {

// Exact `id` text to the zero-based position of its record in the list.
class IdPositionIndex {
 public:
  // The position of the record whose `id` is exactly `id`.
  std::optional<uint64_t> find(std::string_view id) const;
  size_t size() const { return positions_.size(); }

 private:
  friend IdPositionIndex build_id_position_index(const std::vector<Json>& list);

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, uint64_t, Hash, std::equal_to<>> positions_;
};

// Every object of `list` with a text `id` gives an entry; other values give
// none but still take up their position. A repeated id keeps its last
// position.
IdPositionIndex build_id_position_index(const std::vector<Json>& list);

// One list's index, built on first use and kept for the owner's lifetime.
// Shared between threads: one caller builds it, the others wait for it.
class IdIndexSlot {
 public:
  // The index of `list`, built now if nothing built it yet; once built, the
  // list is not read again.
  const IdPositionIndex& get(const std::vector<Json>& list);

 private:
  std::once_flag built_;
  IdPositionIndex index_;
};

}  // namespace zarp::agent::folders
