// The value at a path of member names in Google's JSON values, without
// throwing: a missing member, or a value that is not an object, gives nullptr.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "zarp/base/json_read.h"

namespace zarp::calendar::google_json {

// The value at a path of member names ("/a/b" as {"a", "b"}).
inline const Json* at_path(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* v = &value;
  for (std::string_view k : keys)
    if (!(v = find_member(*v, k))) return nullptr;
  return v;
}

}  // namespace zarp::calendar::google_json
