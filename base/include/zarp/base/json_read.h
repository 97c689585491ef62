// Typed reading of JSON values and record members. Failure texts are the
// bare reasons ("invalid type: string \"abc\", expected u64",
// "missing field `id`"), without a position: callers that add context (the
// command dispatcher: "invalid args `key` for command `cmd`: <reason>") wrap
// them as they stand.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/json_repeats.h"
#include "zarp/base/result.h"

namespace zarp {

std::string invalid_type_text(const Json& value, std::string_view expected);
std::string invalid_value_text(const Json& value, std::string_view expected);
std::string missing_field_text(std::string_view key);
std::string duplicate_field_text(std::string_view key);
// "invalid length <length>, expected <expected>", e.g. expected
// "struct Secret with 5 elements" for a record given as an array.
std::string invalid_length_text(std::size_t length, std::string_view expected);

// One JSON value to a C++ value. Integers accept only JSON integers in range
// (a float, even 5.0, is a wrong type; an integer out of range a wrong value);
// f64 accepts integers and floats.
Result<uint64_t> to_u64(const Json& v);
Result<int64_t> to_i64(const Json& v);
Result<uint32_t> to_u32(const Json& v);
Result<int32_t> to_i32(const Json& v);
Result<uint16_t> to_u16(const Json& v);
Result<uint8_t> to_u8(const Json& v);
Result<double> to_f64(const Json& v);
Result<bool> to_bool(const Json& v);
Result<std::string> to_string_value(const Json& v);

// The same conversions chosen by type, for the generic readers below.
// Supported: the integer types above, int64_t, double, bool, std::string and
// Json (any value, returned as is).
template <typename T>
Result<T> json_as(const Json& v);
template <>
Result<uint64_t> json_as<uint64_t>(const Json& v);
template <>
Result<int64_t> json_as<int64_t>(const Json& v);
template <>
Result<uint32_t> json_as<uint32_t>(const Json& v);
template <>
Result<int32_t> json_as<int32_t>(const Json& v);
template <>
Result<uint16_t> json_as<uint16_t>(const Json& v);
template <>
Result<uint8_t> json_as<uint8_t>(const Json& v);
template <>
Result<double> json_as<double>(const Json& v);
template <>
Result<bool> json_as<bool>(const Json& v);
template <>
Result<std::string> json_as<std::string>(const Json& v);
template <>
Result<Json> json_as<Json>(const Json& v);
template <>
Result<std::vector<std::string>> json_as<std::vector<std::string>>(const Json& v);
template <>
Result<std::vector<int64_t>> json_as<std::vector<int64_t>>(const Json& v);

// Fails with "invalid type: <v>, expected <expected>" unless v is an object.
// `expected` names the record, e.g. "struct RemoteEvent".
Status expect_object(const Json& v, std::string_view expected);

// The member `key` of an object, or nullptr when absent (or v is no object).
const Json* find_member(const Json& object, std::string_view key);

// The member `key` when it is a string, else nullptr.
const std::string* find_text_member(const Json& object, std::string_view key);

// The member `key` of an object, or null (absent members and non-objects alike).
const Json& member_or_null(const Json& object, std::string_view key);

// The member readers below expect `object` to be an object (check the record
// with expect_object first); on anything else every member counts as absent.
// While a record is read from text (read_record_text), a member whose key the
// text gave twice in that object fails with "duplicate field `key`".

// A member that may be absent, null or present with a value.
template <typename T>
struct Field {
  bool present = false;    // the key exists (its value may be null)
  std::optional<T> value;  // set when present and not null

  bool absent() const { return !present; }
  bool is_null() const { return present && !value; }
};

// Required member: absent fails "missing field `key`"; null fails as a wrong type.
template <typename T>
Result<T> get_required(const Json& object, std::string_view key) {
  const Json* member = ZARP_TRY(find_record_member(object, key));
  if (!member) return fail(missing_field_text(key));
  return json_as<T>(*member);
}

// Optional member: absent or null gives nullopt.
template <typename T>
Result<std::optional<T>> get_optional(const Json& object, std::string_view key) {
  const Json* member = ZARP_TRY(find_record_member(object, key));
  if (!member || member->is_null()) return std::optional<T>{};
  Result<T> value = json_as<T>(*member);
  if (!value) return value.failure();
  return std::optional<T>(std::move(value).value());
}

// Member with a default: absent gives the default; null is a wrong type.
template <typename T>
Result<T> get_or(const Json& object, std::string_view key, T fallback) {
  const Json* member = ZARP_TRY(find_record_member(object, key));
  if (!member) return fallback;
  return json_as<T>(*member);
}

// Member where absent and null mean different things.
template <typename T>
Result<Field<T>> get_field(const Json& object, std::string_view key) {
  Field<T> field;
  const Json* member = ZARP_TRY(find_record_member(object, key));
  if (!member) return field;
  field.present = true;
  if (member->is_null()) return field;
  Result<T> value = json_as<T>(*member);
  if (!value) return value.failure();
  field.value = std::move(value).value();
  return field;
}

// A list member whose elements `read` converts (a converter or a record
// reader). Required: absent fails "missing field `key`". A value that is no
// list fails as a wrong type, null included.
template <typename T, typename Read>
Result<std::vector<T>> read_list(const Json& list, Read&& read) {
  if (!list.is_array()) return fail(invalid_type_text(list, "a sequence"));
  std::vector<T> out;
  out.reserve(list.size());
  for (const Json& element : list) {
    Result<T> value = read(element);
    if (!value) return value.failure();
    out.push_back(std::move(value).value());
  }
  return out;
}
template <typename T, typename Read>
Result<std::vector<T>> get_list(const Json& object, std::string_view key, Read&& read) {
  const Json* member = ZARP_TRY(find_record_member(object, key));
  if (!member) return fail(missing_field_text(key));
  return read_list<T>(*member, read);
}
// As get_list, but an absent member is an empty list (null still fails).
template <typename T, typename Read>
Result<std::vector<T>> get_list_or_empty(const Json& object, std::string_view key, Read&& read) {
  const Json* member = ZARP_TRY(find_record_member(object, key));
  if (!member) return std::vector<T>{};
  return read_list<T>(*member, read);
}

inline Result<std::string> get_string(const Json& o, std::string_view k) { return get_required<std::string>(o, k); }
inline Result<uint64_t> get_u64(const Json& o, std::string_view k) { return get_required<uint64_t>(o, k); }
inline Result<int64_t> get_i64(const Json& o, std::string_view k) { return get_required<int64_t>(o, k); }
inline Result<uint32_t> get_u32(const Json& o, std::string_view k) { return get_required<uint32_t>(o, k); }
inline Result<int32_t> get_i32(const Json& o, std::string_view k) { return get_required<int32_t>(o, k); }
inline Result<double> get_f64(const Json& o, std::string_view k) { return get_required<double>(o, k); }
inline Result<bool> get_bool(const Json& o, std::string_view k) { return get_required<bool>(o, k); }

// Reading a record from text. The text is parsed keeping the last value of a
// repeated key and noting the repeats (a parse failure comes back with its
// position); `read` then runs with the repeats in scope, so that it refuses a
// member it reads that was given twice, at the key where a streaming reader
// stops. Other failures of `read` get the position of `failures`: none, or
// where a streaming reader would have stopped, the document's last non-blank
// byte ("… at line L column C").
enum class ReadFailurePosition { none, end_of_text };
Status read_record_text(std::string_view text, const std::function<Status(const Json&)>& read,
                        ReadFailurePosition failures = ReadFailurePosition::end_of_text);

std::string with_end_position(std::string_view text, const std::string& reason);

template <typename T>
Result<T> read_json_text(std::string_view text, const std::function<Result<T>(const Json&)>& from_value,
                         ReadFailurePosition failures = ReadFailurePosition::end_of_text) {
  std::optional<T> record;
  ZARP_TRY_STATUS(read_record_text(
      text,
      [&](const Json& value) -> Status {
        record.emplace(ZARP_TRY(from_value(value)));
        return ok();
      },
      failures));
  return std::move(*record);
}

}  // namespace zarp
