/*
 * Helpers for reading queue JSON: lookup that treats null as absent, byte-ordered member names,
 * conversion of numbers to SQLite values, and a byte scan for control characters. They share no
 * state, and only the number conversion can fail.
 */
#include "zarp/cloud_queue/json_values.h"

#include <algorithm>

#include "zarp/base/json_read.h"
#include "zarp/cloud_queue/queue_errors.h"

namespace zarp::cloud_queue {

const Json* present_member(const Json& object, std::string_view key) {
  const Json* v = find_member(object, key);
  return v != nullptr && !v->is_null() ? v : nullptr;
}

std::vector<std::string> sorted_keys(const Json& object) {
  std::vector<std::string> keys;
  if (!object.is_object()) return keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  return keys;
}

Result<db::sqlite::Value> json_number_value(const Json* value) {
  using db::sqlite::Value;
  if (value == nullptr || value->is_null()) return Value{};
  // The unsigned test comes first because is_number_integer() also accepts unsigned numbers, and
  // reading a large one as int64 would wrap. So 9223372036854775807 stays an INTEGER, while
  // 9223372036854775808 becomes a REAL, where large values can lose their low digits.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Value{static_cast<std::int64_t>(u)};
    return Value{static_cast<double>(u)};
  }
  if (value->is_number_integer()) return Value{value->get<std::int64_t>()};
  if (value->is_number_float()) return Value{value->get<double>()};
  return fail(errors::kInvalidQueueState);
}

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace zarp::cloud_queue
