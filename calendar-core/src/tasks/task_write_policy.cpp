#include "zarp/calendar/tasks/task_write_policy.h"

#include <algorithm>
#include <set>
#include <vector>

#include "task_json_values.h"
#include "zarp/calendar/tasks/task_mapping.h"

namespace zarp::calendar::tasks {
namespace {

bool non_empty_text(const Json& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }

// Missing settings come back as null, and the enabled check then refuses the write.
const Json& settings_of(const Json& document, TaskProvider provider) {
  return member_or_null(member_or_null(document, "taskSync"), provider_key(provider));
}

bool text_equals(const Json& value, std::string_view text) {
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

bool array_holds(const Json& array, const Json& wanted) {
  if (!array.is_array()) return false;
  for (const Json& element : array)
    if (json_equal(element, wanted)) return true;
  return false;
}

// Lets a project be created remotely only if the saved document already records that exact
// operation. The project must exist locally, and its operation entry must agree with the request
// in id and signature.
Status authorize_export(TaskProvider provider, std::string_view account, const Json& settings, const Json& document,
                        const Json& request) {
  const std::string project_id = ZARP_TRY(required_task_text(request, "projectId"));
  const Json* project = nullptr;
  const Json& projects = member_or_null(document, "projects");
  if (projects.is_array()) {
    for (const Json& candidate : projects) {
      if (text_equals(member_or_null(candidate, "id"), project_id)) {
        project = &candidate;
        break;
      }
    }
  }
  if (!project) return fail(std::string(errors::kProjectNotSaved));
  // Operations are filed by kind and id, so project p1 is found under project:p1.
  const Json& operation = member_or_null(member_or_null(settings, "operations"), "project:" + project_id);
  const Json& signature = member_or_null(operation, "signature");
  // The signature is JSON kept as text, here ["create-project","p1"] for project p1. It is parsed
  // before comparing, so spacing doesn't matter, and text that can't be parsed counts as no match.
  auto signature_matches = [&] {
    if (!signature.is_string()) return false;
    Result<Json> parsed = parse_json(signature.get_ref<const std::string&>());
    return parsed && json_equal(*parsed, Json::array({"create-project", project_id}));
  };
  // The name must still equal the requested title, so a rename after the operation was recorded
  // refuses it. An existing entry in exportProjectIds means the project was exported already, and
  // a second copy is refused. The signature comes last, so it is parsed only when the rest holds.
  const bool authorised =
      provider == TaskProvider::todoist && is_true(member_or_null(settings, "enabled")) &&
      text_equals(member_or_null(settings, "account"), account) &&
      is_true(member_or_null(settings, "exportProjects")) && !is_true(member_or_null(*project, "archived")) &&
      json_equal(member_or_null(*project, "name"), member_or_null(request, "title")) &&
      member_or_null(member_or_null(settings, "exportProjectIds"), project_id).is_null() &&
      json_equal(member_or_null(operation, "id"), member_or_null(request, "operationId")) && signature_matches();
  if (!authorised) return fail(std::string(errors::kExportNotAuthorized));
  return ok();
}

bool is_inbox_list(const Json& list) {
  const Json& inbox = member_or_null(list, "isInbox");
  // An explicit flag decides, even against the title. The title is used only when the flag is
  // missing or null; a flag of another type means the list is not the inbox.
  if (inbox.is_boolean()) return inbox.get<bool>();
  if (!inbox.is_null()) return false;
  const Json& title = member_or_null(list, "title");
  return title == "Inbox" || title == "收件箱";
}

// Limits writes in the inbox to the chosen sections. A subtask without a section takes that of its
// nearest ancestor: if the request names parent a and the cached a has section s, then s must be
// among the selected ones.
Status check_todoist_section(const Json& settings, const Json& request) {
  const Json& selected = member_or_null(settings, "selectedSectionIds");
  // Without a saved selection there is no restriction by section.
  if (!selected.is_array()) return ok();
  const Json& lists = member_or_null(settings, "lists");
  const Json* entry = nullptr;
  if (lists.is_array()) {
    for (const Json& list : lists) {
      if (json_equal(member_or_null(list, "id"), member_or_null(request, "listId"))) {
        entry = &list;
        break;
      }
    }
  }
  // Other lists, and lists not found in the settings, pass here; the remaining checks of
  // authorize_task_write still apply to them.
  if (!entry || !is_inbox_list(*entry)) return ok();
  const Json* current = &request;
  std::set<std::string> visited;
  while (true) {
    const Json& section = member_or_null(*current, "sectionId");
    if (section.is_string()) {
      if (!array_holds(selected, section)) return fail(std::string(errors::kSectionNotEnabled));
      return ok();
    }
    const Json& parent = member_or_null(*current, "parentId");
    if (section.is_null() && parent.is_string()) {
      const std::string& parent_id = parent.get_ref<const std::string&>();
      // Stops a loop in the parent links. With a under b and b under a, the walk adds a, then b,
      // and fails when a comes up again; without the set it would never end.
      if (!visited.insert(parent_id).second) return fail(std::string(errors::kBadHierarchy));
      const Json& cached = member_or_null(member_or_null(settings, "cache"), parent_id);
      if (cached.is_null()) return fail(std::string(errors::kParentUnavailable));
      // The cached task lives in settings, so the pointer stays good for the next round.
      current = &cached;
      continue;
    }
    // Reached when the walk ends without a section. Only an explicit false blocks such tasks; a
    // missing setting allows them.
    if (member_or_null(settings, "syncInboxUnsectioned") == false) return fail(std::string(errors::kSectionNotEnabled));
    return ok();
  }
}

bool tasks_hold(const Json& tasks, const Json& id) {
  for (const Json& task : tasks)
    if (json_equal(member_or_null(task, "id"), id)) return true;
  return false;
}

// Allows a remote delete only when the local task is gone and a copy for recovery is saved.
// Expects links to be an object and tasks an array, which authorize_task_write checks beforehand.
Status authorize_delete(const Json& settings, const Json& tasks, const Json& request) {
  const Json& links = member_or_null(settings, "links");
  std::vector<std::string> keys;
  for (auto it = links.begin(); it != links.end(); ++it) keys.push_back(it.key());
  // Sorting makes the choice repeatable: if two links fit the request, the one with the smaller
  // key is used whatever order the object stores them in.
  std::sort(keys.begin(), keys.end());
  const Json* link = nullptr;
  for (const std::string& key : keys) {
    const Json& candidate = links.at(key);
    if (json_equal(member_or_null(candidate, "reminderId"), member_or_null(request, "id")) &&
        json_equal(member_or_null(candidate, "listId"), member_or_null(request, "listId"))) {
      link = &candidate;
      break;
    }
  }
  if (!link) return fail(std::string(errors::kNotLinked));
  // The task is back in the local list, so deleting its remote copy would undo the restore.
  if (tasks_hold(tasks, member_or_null(*link, "taskId"))) return fail(std::string(errors::kLocalRestored));
  const std::string task_id = ZARP_TRY(required_task_text(*link, "taskId"));
  const Json& retired = member_or_null(member_or_null(settings, "retiredItems"), task_id);
  const Json& retired_link = member_or_null(member_or_null(settings, "retiredLinks"), task_id);
  // The retired copy must equal the previous item in the request, and the retired link must name
  // the same remote id. Otherwise the saved copy would not match what is about to be deleted.
  if (retired.is_null() || !json_equal(retired, member_or_null(request, "previous")) ||
      !json_equal(member_or_null(retired_link, "reminderId"), member_or_null(request, "id")))
    return fail(std::string(errors::kNoRecoveryCheckpoint));
  return ok();
}

Status authorize_save(const Json& settings, const Json& tasks, const Json& request) {
  const std::string client_id = ZARP_TRY(required_task_text(request, "clientId"));
  const Json* link = find_member(member_or_null(settings, "links"), client_id);
  if (!link) return fail(std::string(errors::kLinkNotSaved));
  const Json& id = member_or_null(request, "id");
  // A save without a remote id creates a task, and the link must already carry pendingCreate. With
  // an id it is an update and needs no such mark.
  if (!non_empty_text(id) && !is_true(member_or_null(*link, "pendingCreate")))
    return fail(std::string(errors::kCreateIntentNotSaved));
  bool task_saved = false;
  for (const Json& task : tasks)
    if (text_equals(member_or_null(task, "id"), client_id)) task_saved = true;
  // The link must still point to the requested list and task. An empty id is still a string, so
  // the link's reminderId must then be empty too; a missing or null id skips that comparison.
  if (!task_saved || !json_equal(member_or_null(*link, "listId"), member_or_null(request, "listId")) ||
      (id.is_string() && !json_equal(member_or_null(*link, "reminderId"), id)))
    return fail(std::string(errors::kLinkChanged));
  return ok();
}

Status check_writable_list(const Json& settings, const Json& request) {
  const Json& lists = member_or_null(settings, "lists");
  if (lists.is_array()) {
    for (const Json& list : lists)
      if (json_equal(member_or_null(list, "id"), member_or_null(request, "listId")) &&
          is_true(member_or_null(list, "writable")))
        return ok();
  }
  return fail(std::string(errors::kListReadOnly));
}

}  // namespace

Status authorize_task_write(TaskProvider provider, std::string_view account, std::string_view operation,
                            const Json& document, const Json& request) {
  const Json& settings = settings_of(document, provider);
  // This branch must come before the list checks, because the request names a project rather than
  // a list.
  if (operation == "create-project") return authorize_export(provider, account, settings, document, request);
  if (!is_true(member_or_null(settings, "enabled")) || !text_equals(member_or_null(settings, "account"), account) ||
      !array_holds(member_or_null(settings, "selectedIds"), member_or_null(request, "listId")))
    return fail(std::string(errors::kListNotEnabled));
  if (provider == TaskProvider::todoist) ZARP_TRY_STATUS(check_todoist_section(settings, request));
  // authorize_delete iterates over links by key, which works only on an object.
  if (!member_or_null(settings, "links").is_object()) return fail(std::string(errors::kLinksNotSaved));
  const Json& tasks = member_or_null(document, "tasks");
  if (!tasks.is_array()) return fail(std::string(errors::kTasksNotSaved));
  // Any operation other than delete is held to the rules for a save.
  if (operation == "delete") ZARP_TRY_STATUS(authorize_delete(settings, tasks, request));
  else ZARP_TRY_STATUS(authorize_save(settings, tasks, request));
  return check_writable_list(settings, request);
}

Json attach_retired_item(std::string_view operation, TaskProvider provider, const Json& document, Json request) {
  // Only a save that would create a task gets a restore item; one with a remote id passes through
  // unchanged.
  if (operation != "save" || non_empty_text(member_or_null(request, "id"))) return request;
  const Json& client_id = member_or_null(request, "clientId");
  if (!client_id.is_string() || !request.is_object()) return request;
  // Replaces any restore the request brought with the one from the document, or with null if
  // nothing was retired under this client id.
  request["restore"] = member_or_null(member_or_null(settings_of(document, provider), "retiredItems"),
                                      client_id.get_ref<const std::string&>());
  return request;
}

Result<Item> confirm_remote_task(TaskProvider provider, std::string_view list_id, const Json& remote,
                                 const Item& expected, tz::Zone person_zone) {
  Item item = ZARP_TRY(map_provider_task(provider, list_id, remote, person_zone));
  // An empty expected version matches any remote version, and the fields alone must then agree. A
  // deleted task or one moved to another list fails even with equal fields.
  if (!item.deleted && item.list_id == list_id && (expected.version.empty() || expected.version == item.version) &&
      task_fields_equal(item.fields, expected.fields))
    return item;
  return fail(std::string(errors::kChangedRemotely));
}

}  // namespace zarp::calendar::tasks
