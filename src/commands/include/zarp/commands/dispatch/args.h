// Reading a command's arguments inside a body (see zarp/base/command_args.h
// for the failure texts).
#pragma once

#include <optional>
#include <string_view>

#include "zarp/base/command_args.h"
#include "zarp/commands/dispatch/command.h"

namespace zarp::dispatch {

template <typename T>
Result<T> arg(const CommandCall& call, std::string_view key) {
  return read_arg<T>(call.name(), call.args(), key);
}

template <typename T>
Result<std::optional<T>> optional_arg(const CommandCall& call, std::string_view key) {
  return read_optional_arg<T>(call.name(), call.args(), key);
}

}  // namespace zarp::dispatch
