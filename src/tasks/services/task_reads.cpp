#include "zarp/tasks/task_reads.h"

#include <set>

#include "zarp/base/encoding.h"
#include "zarp/calendar/cache/local_zone.h"
#include "zarp/calendar/tasks/dida_mapping.h"
#include "zarp/calendar/tasks/task_endpoints.h"
#include "zarp/calendar/text/url.h"
#include "zarp/tasks/task_http.h"

namespace zarp::tasks {
namespace {

namespace lib = calendar::tasks;
using lib::member_or_null;

Json lists_json(const std::vector<lib::TaskList>& lists) {
  Json out = Json::array();
  for (const lib::TaskList& list : lists) out.push_back(lib::task_list_to_json(list));
  return out;
}

// The query member appended at the end of an address.
std::string with_query_member(const std::string& url, std::string_view name, std::string_view value) {
  // An address that already has a query gets "&", a bare one "?", so "/lists?maxResults=100"
  // becomes "/lists?maxResults=100&pageToken=...".
  return url + (url.find('?') == std::string::npos ? "?" : "&") + std::string(name) + "=" +
         percent_encode_unreserved(value);
}

Result<Json> page_items(const Json& reply, bool graph) {
  // A reply that carries a non-null `error` is refused even though its HTTP status was a success.
  if (!reply.is_object() || !member_or_null(reply, "error").is_null())
    return fail(std::string(errors::kIncompleteSnapshot));
  if (graph) {
    const Json& value = member_or_null(reply, "value");
    if (!value.is_array()) return fail(std::string(errors::kIncompleteSnapshot));
    return value;
  }
  const Json& items = member_or_null(reply, "items");
  if (items.is_array()) return items;
  const Json& kind = member_or_null(reply, "kind");
  // Google leaves out `items` when a page is empty. {"kind":"tasks#tasks"} is therefore an empty
  // page, while {} fails, since nothing shows that it is a task reply at all.
  if (items.is_null() && kind.is_string() && kind.get_ref<const std::string&>().starts_with("tasks#"))
    return Json::array();
  return fail(std::string(errors::kIncompleteSnapshot));
}

// An empty optional means that this was the last page. Microsoft sends the whole next address,
// Google only a token to add to the first one.
Result<std::optional<std::string>> next_page(const Json& reply, const calendar::Url& first,
                                             const std::string& first_page, bool graph) {
  if (graph) {
    const Json& link = member_or_null(reply, "@odata.nextLink");
    if (link.is_null()) return std::optional<std::string>{};
    if (!link.is_string()) return fail(std::string(errors::kInvalidPagination));
    std::optional<calendar::Url> next = calendar::parse_url(link.get_ref<const std::string&>());
    if (!next) return fail(std::string(errors::kInvalidPagination));
    // This address comes out of the reply and will be requested with the access token, so it has
    // to stay on the first page's origin, under /v1.0/, and carry no user name or password.
    if (!calendar::same_origin(*next, first) || !next->pathname().starts_with("/v1.0/") || !next->username.empty() ||
        !next->password.empty())
      return fail(std::string(errors::kPaginationHost));
    return std::optional<std::string>(link.get<std::string>());
  }
  const Json& token = member_or_null(reply, "nextPageToken");
  // An empty token ends the paging just as a missing one does.
  if (token.is_null() || token == "") return std::optional<std::string>{};
  if (!token.is_string()) return fail(std::string(errors::kInvalidPagination));
  // Added to the first page's address, not the current one, so that tokens do not pile up.
  return std::optional<std::string>(with_query_member(first_page, "pageToken", token.get<std::string>()));
}

Result<Json> todoist_read(const TaskAuthorization& authorization, std::string_view cursor) {
  return todoist_sync(authorization.access_token, cursor);
}

Result<Json> read_todoist_snapshot(const TaskAuthorization& authorization, const Json& payload) {
  const Json& cursor_member = member_or_null(payload, "cursor");
  // Without a stored cursor the full state is requested; with one, only what changed since.
  const std::string cursor = cursor_member.is_string() ? cursor_member.get<std::string>() : "*";
  const Json reply = ZARP_TRY(todoist_read(authorization, cursor));
  const Json& items = member_or_null(reply, "items");
  if (!reply.is_object() || !items.is_array()) return fail(std::string(errors::kTodoistSnapshotItems));
  Json out = Json::object();
  Json mapped = Json::array();
  for (const lib::Item& item : ZARP_TRY(lib::map_todoist_items(items))) mapped.push_back(lib::task_item_to_json(item));
  const Json& projects = member_or_null(reply, "projects");
  if (!projects.is_array()) return fail(std::string(errors::kTodoistLists));
  const Json lists = lists_json(ZARP_TRY(lib::todoist_projects_to_lists(projects)));
  Json removed = Json::array();
  for (const Json& project : projects) {
    // A reply to a cursor carries changes only, so a list's absence from it says nothing. Projects
    // marked deleted or archived are therefore named in removedListIds.
    const bool gone = member_or_null(project, "is_deleted") == true || member_or_null(project, "is_archived") == true;
    if (gone && member_or_null(project, "id").is_string()) removed.push_back(project["id"]);
  }
  const Json& full = member_or_null(reply, "full_sync");
  if (!full.is_boolean()) return fail(std::string(errors::kTodoistSnapshot));
  const Json& sections = member_or_null(reply, "sections");
  if (!sections.is_array()) return fail(std::string(errors::kTodoistSections));
  Json section_list = Json::array();
  for (const Json& section : sections)
    section_list.push_back(lib::task_section_to_json(ZARP_TRY(lib::todoist_section_entry(section))));
  // The position to send as `cursor` next time; a reply without it fails, since the next read
  // could not continue from here.
  const std::string token = ZARP_TRY(lib::required_task_text(reply, "sync_token"));
  out["items"] = std::move(mapped);
  out["sections"] = std::move(section_list);
  out["lists"] = lists;
  out["removedListIds"] = std::move(removed);
  out["cursor"] = token;
  out["full"] = full;
  return out;
}

Result<Json> read_dida_snapshot(const TaskAuthorization& authorization, const Json& payload) {
  const std::string base = task_service_settings().addresses.dida_api;
  const Json raw_lists = ZARP_TRY(fetch_dida_lists(authorization.access_token));
  const std::vector<lib::TaskList> lists = ZARP_TRY(lib::dida_projects_to_lists(raw_lists));
  // Known tasks are looked up further down only when their list is among these.
  std::set<std::string> list_ids;
  for (const lib::TaskList& list : lists) list_ids.insert(list.id);
  Json items = Json::array();
  std::set<std::string> seen;
  for (const lib::TaskList& list : lists) {
    const std::string url = ZARP_TRY(lib::task_endpoint_url(base, {"project", list.id, "data"}));
    const Json data = ZARP_TRY(task_http_request(authorization.access_token, "GET", url));
    const Json& tasks = member_or_null(data, "tasks");
    if (!tasks.is_array()) return fail(std::string(errors::kDidaTaskList));
    for (const Json& task : tasks) {
      lib::Item item = ZARP_TRY(lib::map_dida_list_task(task, list.id));
      // A task id met twice, as when a task is moved while the lists are being read one after
      // another, fails the read instead of giving two items with one id.
      if (!seen.insert(item.id).second) return fail(std::string(errors::kDidaDuplicates));
      items.push_back(lib::task_item_to_json(item));
    }
  }
  const Json& known = member_or_null(payload, "knownTasks");
  if (known.is_array()) {
    // Each known task can cost a request of its own, so their number is limited before the first
    // one is sent.
    if (known.size() > kMaxKnownTasks) return fail(std::string(errors::kTooManyKnownTasks));
    std::vector<std::pair<std::string, std::string>> queued;
    for (const Json& entry : known) {
      std::string id = ZARP_TRY(lib::required_task_text(entry, "id"));
      std::string list_id = ZARP_TRY(lib::required_task_text(entry, "listId"));
      // Only tasks that the lists did not return need a lookup, and those of a list that is gone
      // are passed over. With "a" already read and a, b, b known, just one lookup for "b" is
      // queued, because the next line marks it as seen.
      if (seen.contains(id) || !list_ids.contains(list_id)) continue;
      seen.insert(id);
      queued.emplace_back(std::move(id), std::move(list_id));
    }
    // Runs after the whole of knownTasks has been checked, so an invalid entry fails the read
    // before any lookup is sent.
    for (const auto& [id, list_id] : queued) {
      std::optional<lib::Item> found = ZARP_TRY(fetch_dida_task(authorization.access_token, list_id, id));
      if (found) {
        items.push_back(lib::task_item_to_json(*found));
        continue;
      }
      // The service no longer has the task. An item with just its ids and the deleted mark reports
      // that to the caller.
      lib::Item gone;
      gone.id = id;
      gone.list_id = list_id;
      gone.deleted = true;
      items.push_back(lib::task_item_to_json(gone));
    }
  }
  Json out = Json::object();
  out["items"] = std::move(items);
  out["lists"] = lists_json(lists);
  // There is no cursor for this service, so each read starts from the beginning.
  out["full"] = true;
  return out;
}

Result<Json> read_paged_snapshot(TaskProvider provider, const TaskAuthorization& authorization) {
  const TaskServiceAddresses addresses = task_service_settings().addresses;
  const bool graph = provider == TaskProvider::microsoft_todo;
  const Json lists = ZARP_TRY(fetch_task_lists(provider, authorization));
  Json items = Json::array();
  for (const Json& list : lists) {
    // These lists have already been mapped to the app's own form, so `id` is read the same way for
    // both services.
    const std::string list_id = ZARP_TRY(lib::required_task_text(list, "id"));
    // Both services are asked for 100 tasks a page. The show flags make Google include completed,
    // hidden and deleted tasks, which it would otherwise leave out in part.
    const std::string first =
        graph
            ? ZARP_TRY(lib::task_endpoint_url(addresses.graph, {"me", "todo", "lists", list_id, "tasks"})) + "?$top=100"
            : ZARP_TRY(lib::task_endpoint_url(addresses.google_tasks, {"lists", list_id, "tasks"})) +
                  "?maxResults=100&showCompleted=true&showHidden=true&showDeleted=true";
    const Json tasks = ZARP_TRY(fetch_task_pages(authorization.access_token, first, graph));
    for (const lib::Item& item : ZARP_TRY(lib::map_task_page(tasks, provider, list_id, calendar::computer_time_zone())))
      items.push_back(lib::task_item_to_json(item));
  }
  Json out = Json::object();
  out["items"] = std::move(items);
  out["lists"] = lists;
  out["full"] = true;
  return out;
}

}  // namespace

// Collects the items of all pages into one array; `graph` chooses between Microsoft's and Google's
// reply form. Nothing is returned unless the last page is reached.
Result<Json> fetch_task_pages(std::string_view access_token, const std::string& first_page, bool graph) {
  Json result = Json::array();
  std::set<std::string> requested;
  std::string address = first_page;
  while (true) {
    requested.insert(address);
    const Json reply = ZARP_TRY(task_http_request(access_token, "GET", address));
    // The first page is the reference for the origin check in next_page, also when later pages are
    // read.
    const std::optional<calendar::Url> first = calendar::parse_url(first_page);
    if (!first) return fail(std::string(lib::errors::kInvalidEndpoint));
    const Json items = ZARP_TRY(page_items(reply, graph));
    const std::optional<std::string> next = ZARP_TRY(next_page(reply, *first, first_page, graph));
    for (const Json& item : items) result.push_back(item);
    if (!next) return result;
    // A next address that was already requested would go round in a circle. The page limit counts
    // requests made: exactly kMaxPages pages are fine if the last one names no successor.
    if (requested.contains(*next) || requested.size() >= kMaxPages)
      return fail(std::string(errors::kPaginationUnfinished));
    address = *next;
  }
}

// Reads the projects by offset until a page comes back short, then adds the inbox, which has its
// own address, as the last list.
Result<Json> fetch_dida_lists(std::string_view access_token) {
  const std::string base = task_service_settings().addresses.dida_api;
  Json result = Json::array();
  std::set<std::string> ids;
  for (std::size_t page = 0;; ++page) {
    const std::string url =
        base + "/project?offset=" + std::to_string(page * kDidaPageSize) + "&limit=" + std::to_string(kDidaPageSize);
    const Json reply = ZARP_TRY(task_http_request(access_token, "GET", url));
    if (!reply.is_array()) return fail(std::string(errors::kDidaListsIncomplete));
    for (const Json& project : reply) {
      const std::string id = ZARP_TRY(lib::required_task_text(project, "id"));
      // An id seen before means that the pages overlap, for instance because the lists shifted
      // between two requests, and then another list may have been skipped. The read fails instead.
      if (!ids.insert(id).second) return fail(std::string(errors::kDidaListsUnfinished));
    }
    // A full page at the limit leaves open whether more lists follow, so it is an error and not a
    // silently shortened result. A total of exactly kDidaPageSize times kDidaMaxPages fails as
    // well.
    if (reply.size() >= kDidaPageSize && page == kDidaMaxPages - 1) return fail(std::string(errors::kDidaListsLimit));
    for (const Json& project : reply) result.push_back(project);
    // A full page is followed by another request, so a total that is an exact multiple of the page
    // size, below the limit, ends with an empty page.
    if (reply.size() < kDidaPageSize) break;
  }
  const std::string inbox_url = ZARP_TRY(lib::task_endpoint_url(base, {"project", "inbox", "data"}));
  const Json inbox = ZARP_TRY(task_http_request(access_token, "GET", inbox_url));
  if (!member_or_null(inbox, "tasks").is_array()) return fail(std::string(errors::kDidaInboxIncomplete));
  // Stands in when the reply describes no project, so that the inbox still has a name and kind.
  Json inbox_list =
      member_or_null(inbox, "project").is_object() ? inbox["project"] : Json{{"name", "Inbox"}, {"kind", "TASK"}};
  // Replaces whatever id the service gave. read_dida_snapshot puts list ids into its addresses, so
  // the inbox is requested there by the same name as above.
  inbox_list["id"] = "inbox";
  Json kept = Json::array();
  for (Json& project : result)
    if (!lib::is_dida_inbox_id(member_or_null(project, "id").get<std::string>())) kept.push_back(std::move(project));
  kept.push_back(std::move(inbox_list));
  return kept;
}

Result<std::vector<lib::TaskList>> map_task_lists(const Json& lists, TaskProvider provider) {
  std::vector<lib::TaskList> out;
  // One list that cannot be mapped fails them all.
  for (const Json& list : lists) out.push_back(ZARP_TRY(lib::task_list_entry(list, provider)));
  return out;
}

Result<Json> fetch_task_lists(TaskProvider provider, const TaskAuthorization& authorization) {
  const TaskServiceAddresses addresses = task_service_settings().addresses;
  switch (provider) {
    case TaskProvider::microsoft_todo: {
      const Json raw =
          ZARP_TRY(fetch_task_pages(authorization.access_token, addresses.graph + "/me/todo/lists?$top=100", true));
      return lists_json(ZARP_TRY(map_task_lists(raw, provider)));
    }
    case TaskProvider::google_tasks: {
      const Json raw = ZARP_TRY(fetch_task_pages(authorization.access_token,
                                                 addresses.google_tasks + "/users/@me/lists?maxResults=100", false));
      return lists_json(ZARP_TRY(map_task_lists(raw, provider)));
    }
    case TaskProvider::todoist: {
      const Json reply = ZARP_TRY(todoist_read(authorization, "*"));
      const Json& projects = member_or_null(reply, "projects");
      if (!projects.is_array()) return fail(std::string(errors::kTodoistProjects));
      return lists_json(ZARP_TRY(lib::todoist_projects_to_lists(projects)));
    }
    // Dida365 leaves the switch and is handled by the lines after it.
    case TaskProvider::dida: break;
  }
  const Json raw = ZARP_TRY(fetch_dida_lists(authorization.access_token));
  return lists_json(ZARP_TRY(lib::dida_projects_to_lists(raw)));
}

Result<Json> read_task_snapshot(TaskProvider provider, const TaskAuthorization& authorization, const Json& payload) {
  switch (provider) {
    case TaskProvider::todoist: return read_todoist_snapshot(authorization, payload);
    case TaskProvider::dida: return read_dida_snapshot(authorization, payload);
    case TaskProvider::microsoft_todo:
    case TaskProvider::google_tasks: break;
  }
  return read_paged_snapshot(provider, authorization);
}

}  // namespace zarp::tasks
