// Reading a connected service: its lists, and a snapshot of its tasks that
// arrives whole or fails (a missing page is never taken for deleted tasks:
// "local tasks were kept").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tasks/task_mapping.h"
#include "zarp/tasks/task_authorization.h"

namespace zarp::tasks {

namespace errors {
inline constexpr std::string_view kIncompleteSnapshot = "Incomplete task snapshot; local tasks were kept";
inline constexpr std::string_view kInvalidPagination = "Invalid task pagination";
inline constexpr std::string_view kPaginationHost = "Invalid task pagination host";
inline constexpr std::string_view kPaginationUnfinished = "Task pagination did not finish; local tasks were kept";
inline constexpr std::string_view kDidaListsIncomplete = "Incomplete Dida365 lists; local tasks were kept";
inline constexpr std::string_view kDidaListsUnfinished =
    "Dida365 list pagination did not finish; local tasks were kept";
inline constexpr std::string_view kDidaListsLimit = "Dida365 list pagination exceeded the safe limit";
inline constexpr std::string_view kDidaInboxIncomplete = "Incomplete Dida365 Inbox; local tasks were kept";
inline constexpr std::string_view kTodoistProjects = "Incomplete Todoist projects";
inline constexpr std::string_view kTodoistSnapshotItems = "Incomplete Todoist task snapshot";
inline constexpr std::string_view kTodoistLists = "Incomplete Todoist lists";
inline constexpr std::string_view kTodoistSnapshot = "Incomplete Todoist snapshot";
inline constexpr std::string_view kTodoistSections = "Incomplete Todoist sections";
inline constexpr std::string_view kDidaTaskList = "Incomplete Dida365 task list; local tasks were kept";
inline constexpr std::string_view kDidaDuplicates = "Dida365 returned duplicate tasks; local tasks were kept";
inline constexpr std::string_view kTooManyKnownTasks = "Too many Dida365 task associations";
}  // namespace errors

inline constexpr std::size_t kMaxPages = 1000;
inline constexpr std::size_t kDidaPageSize = 200;
inline constexpr std::size_t kDidaMaxPages = 100;
inline constexpr std::size_t kMaxKnownTasks = 10000;

// Every page of one Graph (`graph`) or Google Tasks listing.
Result<Json> fetch_task_pages(std::string_view access_token, const std::string& first_page, bool graph);
// The Dida365 projects, ending with the Inbox (id "inbox").
Result<Json> fetch_dida_lists(std::string_view access_token);
Result<std::vector<calendar::tasks::TaskList>> map_task_lists(const Json& lists, TaskProvider provider);

// The lists as JSON ({id, title, writable, isInbox} each).
Result<Json> fetch_task_lists(TaskProvider provider, const TaskAuthorization& authorization);
Result<Json> read_task_snapshot(TaskProvider provider, const TaskAuthorization& authorization, const Json& payload);

}  // namespace zarp::tasks
