/*
 * Builds request addresses for the task services and turns their profiles and HTTP statuses into
 * account identities and messages for the user. The per-service helpers only choose the path
 * segments; task_endpoint_url joins them, so ids that come from remote data pass through
 * id_path_segment on the way. Nothing here sends a request or keeps state between calls.
 */
#include "zarp/calendar/tasks/task_endpoints.h"

#include "zarp/base/crypto.h"
#include "zarp/calendar/tasks/task_item.h"
#include "zarp/calendar/text/path_segment.h"

namespace zarp::calendar::tasks {

Result<std::string> task_endpoint_url(std::string_view base, std::initializer_list<std::string_view> segments) {
  std::string url(base);
  for (std::string_view segment : segments) {
    // One refused segment fails the whole call, so no half-built address gets out. Each segment
    // brings its own slash: base with "lists" and "7" gives base/lists/7.
    std::optional<std::string> encoded = id_path_segment(segment);
    if (!encoded) return fail(std::string(errors::kInvalidEndpoint));
    url += '/';
    url += *encoded;
  }
  return url;
}

Result<std::string> dida_complete_url(std::string_view dida_base, std::string_view project_id,
                                      std::string_view task_id) {
  return task_endpoint_url(dida_base, {"project", project_id, "task", task_id, "complete"});
}

Result<std::string> task_item_url(TaskProvider provider, std::string_view base, std::string_view list_id,
                                  std::string_view task_id) {
  if (provider == TaskProvider::microsoft_todo)
    return task_endpoint_url(base, {"me", "todo", "lists", list_id, "tasks", task_id});
  return task_endpoint_url(base, {"lists", list_id, "tasks", task_id});
}

std::optional<std::string> if_match_etag(std::string_view version) {
  // Only a quoted string or a weak W/ tag has the form of an HTTP entity tag. A version such as
  // 2025-05-01T00:00:00Z yields nothing to send as If-Match.
  if (version.starts_with('"') || version.starts_with("W/")) return std::string(version);
  return std::nullopt;
}

Result<TaskAccountIdentity> task_account_identity(TaskProvider provider, const Json& profile) {
  TaskAccountIdentity identity;
  identity.account = ZARP_TRY(required_task_text(profile, provider == TaskProvider::google_tasks ? "sub" : "id"));
  identity.label = identity.account;
  // The first key that holds a string wins, so the order is the preference; with none, the label
  // stays the account id.
  for (const char* key : {"email", "mail", "userPrincipalName", "full_name"}) {
    const Json& member = member_or_null(profile, key);
    if (member.is_string()) {
      identity.label = member.get<std::string>();
      break;
    }
  }
  return identity;
}

// The id depends on the token alone, so a new token gives a new account id.
std::string dida_account_id(std::string_view token) { return "dida:" + sha256_hex(token).substr(0, 24); }

std::string task_http_error_text(long status) {
  switch (status) {
    case 401: return "Task authorization expired; reconnect the account";
    case 403: return "The task account does not allow this operation";
    case 404: return "Task changed or was deleted; refresh before trying again";
    case 409:
    case 412: return "Task changed remotely; refresh before trying again";
    case 429: return "Task service rate limit reached; synchronization will retry later";
    default: break;
  }
  return "Task service returned HTTP " + std::to_string(status);
}

}  // namespace zarp::calendar::tasks
