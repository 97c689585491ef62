// JSON member lookups and number forms shared by the change queue and the
// cloud projection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/base/utf8.h"
#include "zarp/db/sqlite/value.h"

namespace zarp::cloud_queue {

// The member when the value is an object holding it with a value other than
// null; JSON null counts as absent throughout the queue.
const Json* present_member(const Json& object, std::string_view key);

// The member names of an object in ascending byte order: the order in which
// the queue's decoders look at members and report the first bad one.
std::vector<std::string> sorted_keys(const Json& object);

// The queue's number rule: an integer that fits a signed 64-bit value is an
// INTEGER, any other number (a fraction, a large unsigned) a REAL, null or
// absent a NULL; every other value "Invalid cloud queue state".
Result<db::sqlite::Value> json_number_value(const Json* value);

// True when the text holds a character below U+0020 or from U+007F to U+009F.
bool has_control_character(std::string_view text);

using zarp::first_scalars;  // zarp/base/utf8.h

}  // namespace zarp::cloud_queue
