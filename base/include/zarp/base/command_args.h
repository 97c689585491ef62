// Reading a command's arguments by key, with the failure texts the front end
// sees: "invalid args `key` for command `name`: <reason>". Used by the core's
// dispatcher and by the shell's own operations alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json_read.h"

namespace zarp {

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);
// The reason for an absent key: "command <name> missing required key <key>".
std::string missing_key_reason(std::string_view command, std::string_view key);

// The arguments object is read by the record rules: while the call's
// JsonRepeatsScope is active, an argument name given twice fails that
// argument with "duplicate field `key`"; a repeated name that nothing reads
// does no harm, and a value argument keeps the last value of a repeated key.

// The argument's value, nullptr when absent (or when the payload is not an
// object); fails when the call gave the argument's name twice.
Result<const Json*> find_arg(std::string_view command, const Json& args, std::string_view key);

// A required argument read by `read` (a converter or a record reader): an
// absent key and a value that `read` refuses both fail.
template <typename T, typename Read>
Result<T> read_arg_with(std::string_view command, const Json& args, std::string_view key, Read&& read) {
  const Json* value = ZARP_TRY(find_arg(command, args, key));
  if (value == nullptr) return fail(invalid_args_text(command, key, missing_key_reason(command, key)));
  Result<T> read_value = read(*value);
  if (!read_value.ok()) return fail(invalid_args_text(command, key, read_value.error()));
  return read_value;
}

// An optional argument read by `read`: absent or null gives nothing.
template <typename T, typename Read>
Result<std::optional<T>> read_optional_arg_with(std::string_view command, const Json& args, std::string_view key,
                                                Read&& read) {
  const Json* value = ZARP_TRY(find_arg(command, args, key));
  if (value == nullptr || value->is_null()) return std::optional<T>{};
  Result<T> read_value = read(*value);
  if (!read_value.ok()) return fail(invalid_args_text(command, key, read_value.error()));
  return std::optional<T>(std::move(read_value).value());
}

template <typename T>
Result<T> read_arg(std::string_view command, const Json& args, std::string_view key) {
  return read_arg_with<T>(command, args, key, json_as<T>);
}

template <typename T>
Result<std::optional<T>> read_optional_arg(std::string_view command, const Json& args, std::string_view key) {
  return read_optional_arg_with<T>(command, args, key, json_as<T>);
}

// A record argument is read in place by the record's reader, so that its
// rules see the keys the call gave twice (a copy of the value would not):
// read_arg_with<T>(command, args, key, &record_from_value).

}  // namespace zarp
