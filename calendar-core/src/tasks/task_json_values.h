// Loose readings of the services' JSON values that the task mappings share.
#pragma once

#include <string>

#include "zarp/base/json.h"

namespace zarp::calendar::tasks {

// True only for the boolean true.
inline bool is_true(const Json& value) { return value.is_boolean() && value.get<bool>(); }

// The string, or empty for any other value.
inline std::string text_or_empty(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace zarp::calendar::tasks
