// Reading a command's arguments by key, with the failure texts the front end
// sees: "invalid args `key` for command `name`: <reason>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/command.h"
#include "zarp/base/json_read.h"

namespace zarp::dispatch {

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);

// A required argument: absent (or not an object payload) and unconvertible values fail.
template <typename T>
Result<T> arg(const CommandCall& call, std::string_view key) {
  const Json& args = call.args();
  auto it = args.is_object() ? args.find(std::string(key)) : args.end();
  if (!args.is_object() || it == args.end())
    return fail(invalid_args_text(call.name(), key, missing_key_reason(call.name(), key)));
  Result<T> converted = json_as<T>(*it);
  if (!converted.ok()) return fail(invalid_args_text(call.name(), key, converted.error()));
  return converted;
}

// An optional argument: absent or null gives nothing.
template <typename T>
Result<std::optional<T>> optional_arg(const CommandCall& call, std::string_view key) {
  const Json& args = call.args();
  if (!args.is_object()) return std::optional<T>{};
  auto it = args.find(std::string(key));
  if (it == args.end() || it->is_null()) return std::optional<T>{};
  Result<T> converted = json_as<T>(*it);
  if (!converted.ok()) return fail(invalid_args_text(call.name(), key, converted.error()));
  return std::optional<T>(std::move(converted).value());
}

}  // namespace zarp::dispatch
