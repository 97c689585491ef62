// Reading the loosely shaped messages agents send: a member that may be
// missing or of any type, without throwing. Used only beside these sources.
#pragma once

#include <string>
#include <string_view>

#include "zarp/base/json.h"

namespace zarp::agent::acp {

// The member, or nothing when `object` is no object or lacks the key.
inline const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Whether the member is the text `text`.
inline bool member_is(const Json& object, std::string_view key, std::string_view text) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// The member's text, or the empty text.
inline std::string text_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace zarp::agent::acp
