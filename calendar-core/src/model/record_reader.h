// The shared reading rules of the model's records: exact keys in document
// order, unknown keys skipped, a member given twice (a key repeated in the
// text being read, or two of its alternative keys) refused, missing required members named in declaration order,
// and the array form that lists the members by position.
#pragma once

#include <algorithm>
#include <cassert>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/errors.h"
#include "zarp/base/json.h"
#include "zarp/base/json_read.h"
#include "zarp/base/json_repeats.h"
#include "zarp/base/result.h"

namespace zarp::calendar::detail {

enum class Presence { required, optional, defaulted };

struct MemberDef {
  std::string_view key;
  Presence presence;
  std::string_view alias1 = {};  // further keys that fill the same member
  std::string_view alias2 = {};
};

inline int member_index(std::span<const MemberDef> members, std::string_view key) {
  for (size_t i = 0; i < members.size(); ++i) {
    const MemberDef& m = members[i];
    if (m.key == key || (!m.alias1.empty() && m.alias1 == key) || (!m.alias2.empty() && m.alias2 == key))
      return static_cast<int>(i);
  }
  return -1;
}

inline constexpr size_t kMaxMembers = 32;

// Calls set(index, value) for every member found. Members that are absent
// are left as the record's defaults; a missing required member fails.
template <typename Set>
Status read_members(const Json& v, std::string_view record, std::span<const MemberDef> members, Set&& set) {
  assert(members.size() <= kMaxMembers);
  if (v.is_array()) {
    const size_t n = v.size();
    for (size_t i = 0; i < members.size(); ++i) {
      if (i >= n) {
        if (members[i].presence == Presence::defaulted) continue;
        return fail(invalid_length_text(
            i, format_text("struct {} with {} elements", {record, std::to_string(members.size())})));
      }
      ZARP_TRY_STATUS(set(static_cast<int>(i), v[i]));
    }
    if (n > members.size()) return fail(invalid_length_text(n, "fewer elements in array"));
    return ok();
  }
  if (!v.is_object()) return fail(invalid_type_text(v, std::string("struct ") + std::string(record)));
  bool seen[kMaxMembers] = {};
  const std::vector<std::string>* repeated = repeated_keys_in_scope(v);
  for (auto it = v.begin(); it != v.end(); ++it) {
    int i = member_index(members, it.key());
    if (i < 0) continue;
    const std::string_view member = members[static_cast<size_t>(i)].key;
    if (seen[i]) return refuse_member(v, member, it.key(), false);
    if (repeated != nullptr && std::find(repeated->begin(), repeated->end(), it.key()) != repeated->end()) {
      // A later alternative key of this member may come before the repeat.
      std::string_view other;
      for (auto later = std::next(it); later != v.end() && other.empty(); ++later)
        if (member_index(members, later.key()) == i) other = later.key();
      return refuse_member(v, member, it.key(), true, other);
    }
    seen[i] = true;
    ZARP_TRY_STATUS(set(i, it.value()));
  }
  for (size_t i = 0; i < members.size(); ++i)
    if (!seen[i] && members[i].presence == Presence::required) return fail(missing_field_text(members[i].key));
  return ok();
}

// Optional member: null stays absent.
template <typename T>
Status read_optional(const Json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return ok();
  }
  out = ZARP_TRY(json_as<T>(v));
  return ok();
}

template <typename T>
Status read_value(const Json& v, T& out) {
  out = ZARP_TRY(json_as<T>(v));
  return ok();
}

}  // namespace zarp::calendar::detail
