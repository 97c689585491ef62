// Reading a command's arguments inside a body (see zarp/base/command_args.h
// for the failure texts).
#pragma once

#include <optional>
#include <string>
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

// The call's raw request body (docs/ipc.md), or null when it came as JSON.
inline const std::string* raw_body(const CommandCall& call) { return call.call.raw_body.get(); }

// The value of a request header, the name compared without regard to ASCII
// letter case; "" when absent or when a byte of it is neither visible ASCII
// nor a tab (such a value is never used).
inline std::string request_header(const CommandCall& call, std::string_view name) {
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  };
  for (const auto& [key, value] : call.call.headers) {
    if (!same(key, name)) continue;
    for (unsigned char c : value)
      if (c != '\t' && (c < 0x20 || c > 0x7e)) return {};
    return value;
  }
  return {};
}

}  // namespace zarp::dispatch
