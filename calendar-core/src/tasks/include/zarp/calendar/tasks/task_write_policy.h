// What may be written to a task service: a write request from the front end
// is checked against the workspace document as last saved (its per-service
// sync settings, task links, local tasks and projects, and the recovery
// copies of remote tasks that went away). Only a request that the saved
// state backs in every point goes on.
#pragma once

#include <string_view>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tasks/task_item.h"
#include "zarp/calendar/tasks/task_provider.h"

namespace zarp::calendar::tasks {

namespace errors {
inline constexpr std::string_view kProjectNotSaved = "Local project is not saved";
inline constexpr std::string_view kExportNotAuthorized = "Project export is not authorized by the saved sync settings";
inline constexpr std::string_view kListNotEnabled = "Task list is not enabled for synchronization";
inline constexpr std::string_view kSectionNotEnabled = "Todoist Inbox section is not enabled for synchronization";
inline constexpr std::string_view kBadHierarchy = "Invalid Todoist task hierarchy";
inline constexpr std::string_view kParentUnavailable = "Todoist parent is not available; refresh before editing";
inline constexpr std::string_view kLinksNotSaved = "Task associations are not saved";
inline constexpr std::string_view kTasksNotSaved = "Local tasks are not saved";
inline constexpr std::string_view kNotLinked = "Task is not linked to this app";
inline constexpr std::string_view kLocalRestored = "Local task was restored; remote deletion cancelled";
inline constexpr std::string_view kNoRecoveryCheckpoint = "Task deletion recovery checkpoint is not saved";
inline constexpr std::string_view kLinkNotSaved = "Task association is not saved";
inline constexpr std::string_view kCreateIntentNotSaved = "New task create intent is not saved";
inline constexpr std::string_view kLinkChanged = "Task association changed; synchronize again";
inline constexpr std::string_view kListReadOnly = "Task list is read-only or unavailable";
inline constexpr std::string_view kChangedRemotely = "Task changed remotely; refresh before trying again";
}  // namespace errors

// `operation` "create-project", "delete"; anything else is checked as "save".
Status authorize_task_write(TaskProvider provider, std::string_view account, std::string_view operation,
                            const Json& document, const Json& request);

// A save without a remote id gets `restore`: the saved recovery copy of its
// app task (null when none).
Json attach_retired_item(std::string_view operation, TaskProvider provider, const Json& document, Json request);

// The remote task's Item when it is still what the app last saw (mapped as
// map_provider_task does, dates in `person_zone`).
Result<Item> confirm_remote_task(TaskProvider provider, std::string_view list_id, const Json& remote,
                                 const Item& expected, tz::Zone person_zone);

}  // namespace zarp::calendar::tasks
