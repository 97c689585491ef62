// The saved authorization of one task service: one secret of the credential
// store (the app's service name, the provider key as account), holding the
// JSON text of a TaskAuthorization.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/tasks/task_services.h"

namespace zarp::tasks {

struct TaskAuthorization {
  std::string access_token;
  std::string refresh_token;  // empty for an API token
  int64_t expires_at = 0;     // Unix seconds; the largest value for an API token
  std::string account;
  std::string label;
  std::string client_id;
  std::string client_secret;
  std::string scope;
  bool operator==(const TaskAuthorization&) const = default;
};

inline constexpr int64_t kNeverExpires = std::numeric_limits<int64_t>::max();

// All eight members with their types; a repeated member makes it invalid.
std::optional<TaskAuthorization> read_task_authorization(std::string_view text);
// Compact JSON, members in their fixed order.
std::string task_authorization_to_json(const TaskAuthorization& authorization);

}  // namespace zarp::tasks
