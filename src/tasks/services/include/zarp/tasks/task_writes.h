// Writes to a task service, after the dispatcher's account check, refresh
// and write policy: confirming that the remote task is still the one the
// app last saw, saving (create or update, safe to retry), deleting, and
// exporting a workspace project to Todoist.
#pragma once

#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tasks/task_item.h"
#include "zarp/tasks/task_authorization.h"

namespace zarp::tasks {

namespace errors {
inline constexpr std::string_view kMissingCheckpoint = "Missing task change checkpoint";
inline constexpr std::string_view kMissingDidaCheckpoint = "Missing Dida365 checkpoint";
inline constexpr std::string_view kCompletedIncomplete = "Incomplete completed Todoist tasks";
inline constexpr std::string_view kCompletedUnfinished = "Completed Todoist task lookup did not finish";
inline constexpr std::string_view kTodoistMissing = "Todoist task is missing or changed; refresh before editing";
inline constexpr std::string_view kDidaDeleted = "Dida365 task was deleted; refresh before editing";
inline constexpr std::string_view kDidaChanged = "Dida365 task changed remotely; refresh before editing";
inline constexpr std::string_view kInvalidReceipt = "Invalid task receipt";
inline constexpr std::string_view kInvalidReminder = "Invalid task reminder time";
inline constexpr std::string_view kTodoistCreateReceipt =
    "Todoist create receipt missing; synchronization will recover it";
inline constexpr std::string_view kDidaRecurring = "Dida365 recurring task completion/restoration needs manual review";
inline constexpr std::string_view kDidaRecovery = "Invalid Dida365 recovery data";
inline constexpr std::string_view kInvalidDueDate = "Invalid task due date";
inline constexpr std::string_view kInvalidDueTime = "Invalid task due time";
inline constexpr std::string_view kDidaNotConfirmed = "Dida365 did not confirm the task change; synchronize again";
inline constexpr std::string_view kDidaFields = "Invalid Dida365 task fields";
inline constexpr std::string_view kDidaLimits = "Invalid Dida365 title or notes";
inline constexpr std::string_view kDidaRecurringDelete =
    "Delete recurring Dida365 tasks in Dida365; their completion history cannot be restored";
inline constexpr std::string_view kExportTodoistOnly = "Project export is supported only for Todoist";
inline constexpr std::string_view kInvalidProjectName = "Invalid project name";
inline constexpr std::string_view kProjectReceipt = "Todoist project receipt missing; synchronization will retry";
}  // namespace errors

// The task's current state when it still matches the request's `previous`.
Result<calendar::tasks::Item> confirm_task_change(TaskProvider provider, std::string_view access_token,
                                                  const Json& request);
Result<calendar::tasks::Item> confirm_dida_task_change(std::string_view access_token, const Json& request);
Result<Json> find_completed_todoist_task(std::string_view access_token, std::string_view task_id,
                                         std::string_view version);

// The saved task as an Item (JSON).
Result<Json> save_remote_task(TaskProvider provider, const TaskAuthorization& authorization, const Json& request);
Result<Json> delete_remote_task(TaskProvider provider, const TaskAuthorization& authorization, const Json& request);
Result<Json> export_todoist_project(TaskProvider provider, const TaskAuthorization& authorization, const Json& request);

}  // namespace zarp::tasks
