// The body of the `tasks_request` command: one operation on one task
// service, answered with one JSON value or one English failure text. It
// holds the service's connection lock for every operation but "connect",
// checks that the front end still talks about the saved account, refreshes
// an expiring authorization first and checks every write against the saved
// workspace document.
#pragma once

#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/tasks/task_env.h"
#include "zarp/tasks/task_services.h"

namespace zarp::tasks {

namespace errors {
inline constexpr std::string_view kUnknownOperation = "Unknown task operation";
inline constexpr std::string_view kCredentialsLocked = "Task credentials are locked or unavailable";
inline constexpr std::string_view kInvalidAuthorization = "Invalid task authorization";
inline constexpr std::string_view kAccountUnavailable =
    "Task account is unavailable; connect or unlock the credential store";
inline constexpr std::string_view kInvalidSavedAuthorization = "Invalid saved task authorization";
inline constexpr std::string_view kAccountChanged = "Task account changed; refresh the connection";
inline constexpr std::string_view kConnectionNotSaved = "Task connection is not saved";
inline constexpr std::string_view kInterrupted = "Task operation interrupted";
}  // namespace errors

// The operations `tasks_request` accepts, byte for byte.
bool is_task_operation(std::string_view action);

Result<Json> run_task_request(TaskProvider provider, std::string_view action, const Json& payload, const TaskEnv& env);

}  // namespace zarp::tasks
