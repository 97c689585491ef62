// Addresses of task requests, entity tags for If-Match, the signed-in
// account's identity and the texts of failed HTTP statuses.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tasks/task_provider.h"

namespace zarp::calendar::tasks {

namespace errors {
// A path segment that is empty, "." or ".." or holds "/": sent, it would
// address another resource (a DELETE of "lists/x/tasks/.." hits the list).
inline constexpr std::string_view kInvalidEndpoint = "Invalid task endpoint";
}  // namespace errors

// `base` (no trailing "/") with every segment appended, percent-encoded.
Result<std::string> task_endpoint_url(std::string_view base, std::initializer_list<std::string_view> segments);

// <dida base>/project/{projectId}/task/{taskId}/complete
Result<std::string> dida_complete_url(std::string_view dida_base, std::string_view project_id,
                                      std::string_view task_id);
// One existing task: <graph base>/me/todo/lists/{list}/tasks/{task} for To Do,
// <google tasks base>/lists/{list}/tasks/{task} for Google Tasks; `base` is
// the service's.
Result<std::string> task_item_url(TaskProvider provider, std::string_view base, std::string_view list_id,
                                  std::string_view task_id);

// The version when it is an entity tag (begins with a quotation mark or "W/").
std::optional<std::string> if_match_etag(std::string_view version);

struct TaskAccountIdentity {
  std::string account;
  std::string label;
};
Result<TaskAccountIdentity> task_account_identity(TaskProvider provider, const Json& profile);

// "dida:" and the first 24 hex digits of the token's SHA-256.
std::string dida_account_id(std::string_view token);

std::string task_http_error_text(long status);

}  // namespace zarp::calendar::tasks
