// The services' own task, list and section objects mapped to the app's
// records: Todoist (sync API items, projects, sections), Microsoft To Do and
// Google Tasks (one page of tasks per list). The first failure ends a
// mapping; there are no partial results.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/calendar/tasks/task_item.h"
#include "zarp/calendar/tasks/task_provider.h"

namespace zarp::calendar::tasks {

namespace errors {
inline constexpr std::string_view kTodoReminderZone = "Unsupported To Do reminder timezone; local tasks were kept";
inline constexpr std::string_view kTodoReminderTime = "Invalid To Do reminder time";
inline constexpr std::string_view kTodoReminderAmbiguous = "Ambiguous To Do reminder time; local tasks were kept";
inline constexpr std::string_view kRecurringReceiptMissing =
    "Recurring Todoist completion receipt missing; refresh to recover its next occurrence";
}  // namespace errors

struct TaskList {
  std::string id;
  std::string title;
  bool writable = true;
  bool is_inbox = false;
};

struct TaskSection {
  std::string id;
  std::string list_id;
  std::string title;
  bool deleted = false;
};

Json task_list_to_json(const TaskList& list);
Json task_section_to_json(const TaskSection& section);

// Todoist (list id ignored: an item names its own project), Microsoft To Do
// and Google Tasks (the result's listId is always `list_id`). Dida365 tasks
// go through map_dida_list_task. `person_zone` is the zone whose dates the
// person sees, in which a To Do due written at another zone's time is read.
Result<Item> map_provider_task(TaskProvider provider, std::string_view list_id, const Json& task, tz::Zone person_zone);
Result<std::vector<Item>> map_task_page(const Json& tasks, TaskProvider provider, std::string_view list_id,
                                        tz::Zone person_zone);
Result<std::vector<Item>> map_todoist_items(const Json& items);

// One list entry; the title member depends on the service.
Result<TaskList> task_list_entry(const Json& list, TaskProvider provider);
// Deleted and archived projects left out.
Result<std::vector<TaskList>> todoist_projects_to_lists(const Json& projects);
Result<TaskSection> todoist_section_entry(const Json& section);

// {"sync_token", "resource_types": ["items","projects","sections"]} and, when
// given, "commands".
Json todoist_sync_request(std::string_view sync_token, const Json* commands = nullptr);

// The written task's Item (JSON) from Todoist's sync reply, else built from
// the request.
Result<Json> todoist_write_receipt(const Json& response, std::string_view task_id, const Json& request,
                                   const Item* previous);

}  // namespace zarp::calendar::tasks
