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

// A required argument: an absent key (or a payload that is not an object) and
// a value that does not convert both fail.
template <typename T>
Result<T> read_arg(std::string_view command, const Json& args, std::string_view key) {
  const Json* value = args.is_object() ? find_member(args, key) : nullptr;
  if (value == nullptr) return fail(invalid_args_text(command, key, missing_key_reason(command, key)));
  Result<T> converted = json_as<T>(*value);
  if (!converted.ok()) return fail(invalid_args_text(command, key, converted.error()));
  return converted;
}

// An optional argument: absent or null gives nothing.
template <typename T>
Result<std::optional<T>> read_optional_arg(std::string_view command, const Json& args, std::string_view key) {
  const Json* value = args.is_object() ? find_member(args, key) : nullptr;
  if (value == nullptr || value->is_null()) return std::optional<T>{};
  Result<T> converted = json_as<T>(*value);
  if (!converted.ok()) return fail(invalid_args_text(command, key, converted.error()));
  return std::optional<T>(std::move(converted).value());
}

}  // namespace zarp
