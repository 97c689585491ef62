/*
 * Reads loosely typed JSON members into C++ values for the proposal checks. Lookups return
 * pointers into the caller's document, and the readers accept such a pointer, null included, so a
 * lookup and a conversion chain without a separate presence test.
 */
#include "json_values.h"

#include "zarp/base/utf8.h"

namespace zarp::agent::propose {

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(std::string(key));
  return found == object.end() ? nullptr : &*found;
}

std::string text_of(const Json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::string trimmed_text_of(const Json* value) { return trim_unicode_space(text_of(value)); }

// With a limit of 80, thirty three-byte characters (90 bytes) pass the byte test, but the
// 80-character prefix is the whole text, so the answer is false.
bool longer_than(std::string_view text, std::size_t limit) {
  // A text of at most `limit` bytes cannot hold more characters.
  return text.size() > limit && first_scalars(text, limit).size() < text.size();
}

std::optional<uint32_t> minute_value(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto n = value->get<uint64_t>();
    if (n > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(n);
  }
  const auto n = value->get<int64_t>();
  if (n < 0 || n > static_cast<int64_t>(UINT32_MAX)) return std::nullopt;
  return static_cast<uint32_t>(n);
}

bool integer_in(const Json* value, int64_t low, int64_t high) {
  if (value == nullptr || !value->is_number_integer()) return false;
  if (value->is_number_unsigned()) {
    const auto n = value->get<uint64_t>();
    // The INT64_MAX test must come first: 18446744073709551615 would otherwise turn into -1 in the
    // cast and could fall inside the range.
    return n <= static_cast<uint64_t>(INT64_MAX) && static_cast<int64_t>(n) >= low && static_cast<int64_t>(n) <= high;
  }
  const auto n = value->get<int64_t>();
  return n >= low && n <= high;
}

bool member_is(const Json& object, std::string_view key, std::string_view text) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

}  // namespace zarp::agent::propose
