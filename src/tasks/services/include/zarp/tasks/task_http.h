// Every network exchange of the task services: a JSON request with a bearer
// token, the OAuth token request, the Todoist sync command and the Dida365
// single-task read. Blocking (the blocking pool); no redirects followed, 30 s
// per request, 10 s to connect, a new connection each time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tasks/task_item.h"
#include "zarp/tasks/task_authorization.h"
#include "zarp/tasks/task_env.h"

namespace zarp::tasks {

namespace errors {
inline constexpr std::string_view kUnreachable = "Cannot reach the task service; synchronization will retry later";
inline constexpr std::string_view kInvalidResponse = "Invalid task service response";
inline constexpr std::string_view kTooLarge = "Task service response is too large";
inline constexpr std::string_view kAuthorizationFailed = "Task account authorization failed; reconnect the account";
inline constexpr std::string_view kInvalidAuthorizationResponse = "Invalid task authorization response";
inline constexpr std::string_view kCannotSaveAuthorization = "Cannot save task authorization";
inline constexpr std::string_view kInvalidOperationId = "Invalid task operation identifier";
inline constexpr std::string_view kTodoistRefused =
    "Todoist did not accept the task change; refresh before trying again";
inline constexpr std::string_view kDidaInvalidReceipt = "Invalid Dida365 receipt";
}  // namespace errors

namespace kinds {
// A reply that is not UTF-8 JSON.
inline constexpr FailureKind kInvalidResponse{"tasks.invalid_response"};
}  // namespace kinds

inline constexpr std::size_t kServiceReplyLimit = 8'388'608;
inline constexpr std::size_t kTokenReplyLimit = 10'485'760;

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// JSON reply (null for 204 or an empty body) or a failure text.
Result<Json> task_http_request(std::string_view access_token, std::string_view method, const std::string& url,
                               const std::optional<Json>& body = std::nullopt,
                               const std::optional<std::string>& if_match = std::nullopt);
Result<Json> request_task_token(TaskProvider provider, const FormPairs& form);
// Updates the record from a token reply (expiry from the current time).
Status apply_token_response(TaskAuthorization& authorization, const Json& reply);
Status save_task_authorization(const TaskEnv& env, TaskProvider provider, const TaskAuthorization& authorization);

Result<Json> todoist_sync(std::string_view access_token, std::string_view sync_token, const Json* commands = nullptr);
// One command with the request's operationId as idempotency key and temp id.
Result<Json> send_todoist_command(std::string_view access_token, const Json& request, std::string_view type,
                                  const Json& args);
// The task, nothing when it no longer exists, or a failure text.
Result<std::optional<calendar::tasks::Item>> fetch_dida_task(std::string_view access_token, std::string_view list_id,
                                                             std::string_view task_id);
Result<Json> dida_receipt_or_error(Result<Json> reply);

}  // namespace zarp::tasks
