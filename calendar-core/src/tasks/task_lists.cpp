/*
 * Maps task lists and sections from service JSON to the program's own types, and from those to its
 * JSON. Flags count only when they are the boolean true, so a missing or odd flag reads as false.
 * Ids and list titles are required, and one bad entry fails the whole conversion.
 */
#include "task_json_values.h"
#include "zarp/calendar/tasks/task_item.h"
#include "zarp/calendar/tasks/task_mapping.h"

namespace zarp::calendar::tasks {
namespace {

std::string_view title_key(TaskProvider provider) {
  // There is no default case, so a compiler that checks enum switches can point here when a
  // provider is added.
  switch (provider) {
    case TaskProvider::microsoft_todo: return "displayName";
    case TaskProvider::google_tasks: return "title";
    case TaskProvider::todoist:
    case TaskProvider::dida: break;
  }
  return "name";
}

}  // namespace

Json task_list_to_json(const TaskList& list) {
  Json out = Json::object();
  out["id"] = list.id;
  out["title"] = list.title;
  out["writable"] = list.writable;
  out["isInbox"] = list.is_inbox;
  return out;
}

Json task_section_to_json(const TaskSection& section) {
  Json out = Json::object();
  out["id"] = section.id;
  out["listId"] = section.list_id;
  out["title"] = section.title;
  out["deleted"] = section.deleted;
  return out;
}

Result<TaskList> task_list_entry(const Json& list, TaskProvider provider) {
  TaskList entry;
  entry.id = ZARP_TRY(required_task_text(list, "id"));
  entry.title = ZARP_TRY(required_task_text(list, title_key(provider)));
  // A list is writable unless the service says otherwise; a missing is_read_only leaves it
  // writable.
  entry.writable = !is_true(member_or_null(list, "is_read_only"));
  entry.is_inbox = provider == TaskProvider::todoist && (is_true(member_or_null(list, "inbox_project")) ||
                                                         is_true(member_or_null(list, "is_inbox_project")));
  return entry;
}

Result<std::vector<TaskList>> todoist_projects_to_lists(const Json& projects) {
  std::vector<TaskList> lists;
  // A value that isn't an array gives an empty list rather than an error.
  if (!projects.is_array()) return lists;
  for (const Json& project : projects) {
    // Skipping comes before the entry is read, so a deleted project without a name can't fail the
    // others.
    if (is_true(member_or_null(project, "is_deleted")) || is_true(member_or_null(project, "is_archived"))) continue;
    lists.push_back(ZARP_TRY(task_list_entry(project, TaskProvider::todoist)));
  }
  return lists;
}

Result<TaskSection> todoist_section_entry(const Json& section) {
  TaskSection entry;
  entry.id = ZARP_TRY(required_task_text(section, "id"));
  entry.list_id = ZARP_TRY(required_task_text(section, "project_id"));
  const Json& name = member_or_null(section, "name");
  // A section may lack a name and then gets an empty title, while a list without one is an error.
  entry.title = name.is_string() ? name.get<std::string>() : "";
  // An archived section is reported as deleted.
  entry.deleted = is_true(member_or_null(section, "is_deleted")) || is_true(member_or_null(section, "is_archived"));
  return entry;
}

}  // namespace zarp::calendar::tasks
