// Tests give the readers an environment of their own instead of the
// process's: a map whose changes the context sees at once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/agent/usage/usage_limits.h"

namespace zarp::agent::usage::testing {

using EnvMap = std::map<std::string, std::string>;

// Looks names up in `env`, which must outlive the context.
inline auto env_from(const EnvMap& env) {
  return [&env](std::string_view name) -> std::optional<std::string> {
    auto found = env.find(std::string(name));
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace zarp::agent::usage::testing
