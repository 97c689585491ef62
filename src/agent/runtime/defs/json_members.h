// Lenient reads of members of other programs' JSON: a member of the wrong
// type counts as absent, as the agents' own files and messages are taken.
#pragma once

#include <optional>
#include <string>

#include "zarp/base/json.h"

namespace zarp::agent {

inline const std::string* text_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

inline std::optional<bool> bool_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

inline const Json* array_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace zarp::agent
