#include <limits>

#include "zarp/base/errors.h"
#include "zarp/base/json_errors.h"
#include "zarp/base/json_read.h"
#include "zarp/base/utf8.h"

namespace zarp {
namespace {

template <typename T>
constexpr std::string_view type_name();
template <>
constexpr std::string_view type_name<uint8_t>() {
  return "u8";
}
template <>
constexpr std::string_view type_name<uint16_t>() {
  return "u16";
}
template <>
constexpr std::string_view type_name<uint32_t>() {
  return "u32";
}
template <>
constexpr std::string_view type_name<uint64_t>() {
  return "u64";
}
template <>
constexpr std::string_view type_name<int32_t>() {
  return "i32";
}
template <>
constexpr std::string_view type_name<int64_t>() {
  return "i64";
}

template <typename T>
Result<T> to_integer(const Json& v) {
  constexpr std::string_view expected = type_name<T>();
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return fail(invalid_value_text(v, expected));
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    bool fits = std::numeric_limits<T>::is_signed
                    ? i >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                          i <= static_cast<int64_t>(std::numeric_limits<T>::max())
                    : i >= 0 && static_cast<uint64_t>(i) <= static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (!fits) return fail(invalid_value_text(v, expected));
    return static_cast<T>(i);
  }
  return fail(invalid_type_text(v, expected));
}

}  // namespace

std::string invalid_type_text(const Json& value, std::string_view expected) {
  return format_text(json_errors::kInvalidType, {describe_unexpected(value), expected});
}

std::string invalid_value_text(const Json& value, std::string_view expected) {
  return format_text(json_errors::kInvalidValue, {describe_unexpected(value), expected});
}

std::string missing_field_text(std::string_view key) { return format_text(json_errors::kMissingField, {key}); }

std::string duplicate_field_text(std::string_view key) { return format_text(json_errors::kDuplicateField, {key}); }

std::string invalid_length_text(std::size_t length, std::string_view expected) {
  return format_text(json_errors::kInvalidLength, {std::to_string(length), expected});
}

Result<uint64_t> to_u64(const Json& v) { return to_integer<uint64_t>(v); }
Result<int64_t> to_i64(const Json& v) { return to_integer<int64_t>(v); }
Result<uint32_t> to_u32(const Json& v) { return to_integer<uint32_t>(v); }
Result<int32_t> to_i32(const Json& v) { return to_integer<int32_t>(v); }
Result<uint16_t> to_u16(const Json& v) { return to_integer<uint16_t>(v); }
Result<uint8_t> to_u8(const Json& v) { return to_integer<uint8_t>(v); }

Result<double> to_f64(const Json& v) {
  if (v.is_number()) return v.get<double>();
  return fail(invalid_type_text(v, "f64"));
}

Result<bool> to_bool(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return fail(invalid_type_text(v, "a boolean"));
}

Result<std::string> to_string_value(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return fail(invalid_type_text(v, "a string"));
}

template <>
Result<uint64_t> json_as<uint64_t>(const Json& v) {
  return to_u64(v);
}
template <>
Result<int64_t> json_as<int64_t>(const Json& v) {
  return to_i64(v);
}
template <>
Result<uint32_t> json_as<uint32_t>(const Json& v) {
  return to_u32(v);
}
template <>
Result<int32_t> json_as<int32_t>(const Json& v) {
  return to_i32(v);
}
template <>
Result<uint16_t> json_as<uint16_t>(const Json& v) {
  return to_u16(v);
}
template <>
Result<uint8_t> json_as<uint8_t>(const Json& v) {
  return to_u8(v);
}
template <>
Result<double> json_as<double>(const Json& v) {
  return to_f64(v);
}
template <>
Result<bool> json_as<bool>(const Json& v) {
  return to_bool(v);
}
template <>
Result<std::string> json_as<std::string>(const Json& v) {
  return to_string_value(v);
}
template <>
Result<Json> json_as<Json>(const Json& v) {
  return v;
}

template <>
Result<std::vector<std::string>> json_as<std::vector<std::string>>(const Json& v) {
  if (!v.is_array()) return fail(invalid_type_text(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Json& item : v) out.push_back(ZARP_TRY(to_string_value(item)));
  return out;
}

template <>
Result<std::vector<int64_t>> json_as<std::vector<int64_t>>(const Json& v) {
  if (!v.is_array()) return fail(invalid_type_text(v, "a sequence"));
  std::vector<int64_t> out;
  out.reserve(v.size());
  for (const Json& item : v) out.push_back(ZARP_TRY(json_as<int64_t>(item)));
  return out;
}

Status expect_object(const Json& v, std::string_view expected) {
  if (v.is_object()) return ok();
  return fail(invalid_type_text(v, expected));
}

const Json* find_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
    if (name == key) return &value;
  }
  return nullptr;
}

const std::string* find_text_member(const Json& object, std::string_view key) {
  const Json* value = find_member(object, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

const Json& member_or_null(const Json& object, std::string_view key) {
  static const Json kNull;
  const Json* value = find_member(object, key);
  return value != nullptr ? *value : kNull;
}

std::string with_end_position(std::string_view text, const std::string& reason) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
    --end;
  return json_error_at(text, end, reason);
}

Status read_record_text(std::string_view text, const std::function<Status(const Json&)>& read,
                        ReadFailurePosition failures) {
  // Offsets of the notes refer to the text as parsed, after U+FFFD replacement.
  std::string valid;
  std::string_view parsed_text = text;
  if (!is_valid_utf8(text)) {
    valid = utf8_lossy(text);
    parsed_text = valid;
  }
  JsonRepeats repeats;
  const Json value = ZARP_TRY(parse_json(parsed_text, repeats));
  JsonRepeatsScope scope(repeats);
  Status status = read(value);
  if (status.ok()) return status;
  if (const auto& refusal = scope.last_refusal(); refusal && refusal->text == status.error()) {
    const RefusedKey& at = refusal->key;
    std::optional<std::size_t> offset = locate_json_key(parsed_text, at.object_offset, at.key, at.occurrence);
    if (!at.other_key.empty()) {
      auto other = locate_json_key(parsed_text, at.object_offset, at.other_key, 1);
      if (other && (!offset || *other < *offset)) offset = other;
    }
    if (offset) return fail(json_error_at(parsed_text, *offset, status.error()));
  }
  if (failures == ReadFailurePosition::none) return status;
  return fail(with_end_position(text, status.error()));
}

}  // namespace zarp
