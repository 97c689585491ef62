// Deleting one task at its service, and exporting a workspace project to
// Todoist as a new project.
#include "zarp/calendar/tasks/task_endpoints.h"
#include "zarp/calendar/tasks/task_mapping.h"
#include "zarp/tasks/task_http.h"
#include "zarp/tasks/task_writes.h"

namespace zarp::tasks {

namespace lib = calendar::tasks;
using lib::member_or_null;

// Each branch confirms the task first and sends nothing when that fails; success is JSON null for
// every service.
Result<Json> delete_remote_task(TaskProvider provider, const TaskAuthorization& authorization, const Json& request) {
  const TaskServiceAddresses addresses = task_service_settings().addresses;
  if (provider == TaskProvider::dida) {
    const lib::Item current = ZARP_TRY(confirm_dida_task_change(authorization.access_token, request));
    if (current.recurring) return fail(std::string(errors::kDidaRecurringDelete));
    // The address is built from the confirmed task, whose list and id were just found equal to
    // those in `previous`.
    const std::string url =
        ZARP_TRY(lib::task_endpoint_url(addresses.dida_api, {"project", current.list_id, "task", current.id}));
    ZARP_TRY(task_http_request(authorization.access_token, "DELETE", url));
    return Json(nullptr);
  }
  const lib::Item current = ZARP_TRY(confirm_task_change(provider, authorization.access_token, request));
  if (provider == TaskProvider::todoist) {
    ZARP_TRY(send_todoist_command(authorization.access_token, request, "item_delete", Json{{"id", current.id}}));
    return Json(nullptr);
  }
  const std::string base = provider == TaskProvider::microsoft_todo ? addresses.graph : addresses.google_tasks;
  // Relies on confirm_task_change having already failed any request whose listId is not usable
  // text.
  const std::string list_id = member_or_null(request, "listId").get<std::string>();
  const std::string url = ZARP_TRY(lib::task_item_url(provider, base, list_id, current.id));
  // The confirmed version supplies the If-Match value. That HTTP precondition lets the service
  // refuse the delete when the task changed between the confirming read and this request.
  ZARP_TRY(
      task_http_request(authorization.access_token, "DELETE", url, std::nullopt, lib::if_match_etag(current.version)));
  return Json(nullptr);
}

Result<Json> export_todoist_project(TaskProvider provider, const TaskAuthorization& authorization,
                                    const Json& request) {
  if (provider != TaskProvider::todoist) return fail(std::string(errors::kExportTodoistOnly));
  const std::string title = ZARP_TRY(lib::required_task_text(request, "title"));
  // The limit counts bytes, not characters, so a title in a non-Latin script reaches it with fewer
  // letters. A title of whitespace only is refused, but one with blanks at its ends is sent as it
  // stands.
  if (title.size() > lib::kTitleLimitBytes || title.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
    return fail(std::string(errors::kInvalidProjectName));
  const Json reply =
      ZARP_TRY(send_todoist_command(authorization.access_token, request, "project_add", Json{{"name", title}}));
  const std::string operation_id = member_or_null(request, "operationId").get<std::string>();
  const Json& mapped = member_or_null(member_or_null(reply, "temp_id_mapping"), operation_id);
  if (!mapped.is_string()) return fail(std::string(errors::kProjectReceipt));
  const std::string project_id = mapped.get<std::string>();
  const Json& projects = member_or_null(reply, "projects");
  // The reply to the command may already hold the new project, which saves a request. When it has
  // no projects, or none with this id, the project is read by its own address below.
  if (projects.is_array()) {
    for (const Json& project : projects)
      if (member_or_null(project, "id") == Json(project_id))
        return lib::task_list_to_json(ZARP_TRY(lib::task_list_entry(project, TaskProvider::todoist)));
  }
  const std::string url =
      ZARP_TRY(lib::task_endpoint_url(task_service_settings().addresses.todoist_api, {"projects", project_id}));
  const Json project = ZARP_TRY(task_http_request(authorization.access_token, "GET", url));
  return lib::task_list_to_json(ZARP_TRY(lib::task_list_entry(project, TaskProvider::todoist)));
}

}  // namespace zarp::tasks
