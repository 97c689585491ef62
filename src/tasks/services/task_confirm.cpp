#include <chrono>
#include <set>

#include "zarp/base/encoding.h"
#include "zarp/calendar/cache/local_zone.h"
#include "zarp/calendar/tasks/task_endpoints.h"
#include "zarp/calendar/tasks/task_write_policy.h"
#include "zarp/calendar/tz/zones.h"
#include "zarp/tasks/task_http.h"
#include "zarp/tasks/task_writes.h"

namespace zarp::tasks {

namespace lib = calendar::tasks;
using lib::member_or_null;

namespace {

// With the hour of margin before the anchor, the span searched is at most 89 days and one hour.
constexpr std::chrono::seconds kCompletedWindow{89 * 86400};
constexpr std::chrono::seconds kHour{3600};
constexpr std::size_t kMaxCompletedPages = 100;

std::string item_base(TaskProvider provider) {
  const TaskServiceAddresses a = task_service_settings().addresses;
  return provider == TaskProvider::microsoft_todo ? a.graph : a.google_tasks;
}

}  // namespace

Result<Json> find_completed_todoist_task(std::string_view access_token, std::string_view task_id,
                                         std::string_view version) {
  using Clock = std::chrono::system_clock;
  const auto now = std::chrono::time_point_cast<std::chrono::seconds>(Clock::now());
  // Used when `version` is not a timestamp: the window then covers the last 89 days (and the extra
  // hour) up to now.
  calendar::tz::UtcSeconds anchor = now - kCompletedWindow;
  if (std::optional<calendar::tz::Instant> parsed = calendar::tz::parse_rfc3339(version)) anchor = parsed->seconds;
  const auto start = anchor - kHour;
  // A version from 10 days ago is searched from 10 days and 1 hour ago until 1 hour from now; one
  // from 200 days ago is searched only until 111 days ago.
  const auto end = std::min(anchor + kCompletedWindow, now + kHour);
  const std::string first =
      task_service_settings().addresses.todoist_api + "/tasks/completed/by_completion_date?since=" +
      percent_encode_unreserved(calendar::tz::utc_to_rfc3339({start, 0})) +
      "&until=" + percent_encode_unreserved(calendar::tz::utc_to_rfc3339({end, 0})) + "&limit=200";
  std::set<std::string> requested;
  std::string address = first;
  while (true) {
    requested.insert(address);
    const Json page = ZARP_TRY(task_http_request(access_token, "GET", address));
    const Json& items = member_or_null(page, "items");
    if (!page.is_object() || !items.is_array()) return fail(std::string(errors::kCompletedIncomplete));
    for (const Json& item : items) {
      if (item.is_object() && member_or_null(item, "id") == Json(std::string(task_id))) {
        Json found = item;
        // The address lists completed tasks, so the copy is marked checked whatever the item
        // itself says.
        found["checked"] = true;
        return found;
      }
    }
    const Json& cursor = member_or_null(page, "next_cursor");
    // The last page was read without a match, so the task is neither in the sync reply nor
    // completed within the window.
    if (!cursor.is_string() || cursor.get_ref<const std::string&>().empty())
      return fail(std::string(errors::kTodoistMissing));
    // Built from the first address, so a new cursor replaces the old one instead of being added
    // after it.
    address = first + "&cursor=" + percent_encode_unreserved(cursor.get<std::string>());
    // A cursor leading back to a fetched address, or a further page after 100, ends the lookup;
    // otherwise a reply that keeps giving cursors would hold it in the loop.
    if (requested.contains(address) || requested.size() >= kMaxCompletedPages)
      return fail(std::string(errors::kCompletedUnfinished));
  }
}

Result<lib::Item> confirm_task_change(TaskProvider provider, std::string_view access_token, const Json& request) {
  const std::string id = ZARP_TRY(lib::required_task_text(request, "id"));
  const std::string list_id = ZARP_TRY(lib::required_task_text(request, "listId"));
  Result<lib::Item> previous = lib::deserialize_task_item(member_or_null(request, "previous"));
  if (!previous) return fail(std::string(errors::kMissingCheckpoint));
  Json remote;
  if (provider == TaskProvider::todoist) {
    const Json reply = ZARP_TRY(todoist_sync(access_token, "*"));
    const Json& items = member_or_null(reply, "items");
    bool found = false;
    if (items.is_array()) {
      for (const Json& item : items) {
        if (member_or_null(item, "id") == Json(id)) {
          remote = item;
          found = true;
          break;
        }
      }
    }
    // The previous version serves as the time around which the completed tasks are searched.
    if (!found) remote = ZARP_TRY(find_completed_todoist_task(access_token, id, previous->version));
  } else {
    const std::string url = ZARP_TRY(lib::task_item_url(provider, item_base(provider), list_id, id));
    remote = ZARP_TRY(task_http_request(access_token, "GET", url));
  }
  return lib::confirm_remote_task(provider, list_id, remote, *previous, calendar::computer_time_zone());
}

Result<lib::Item> confirm_dida_task_change(std::string_view access_token, const Json& request) {
  const std::string list_id = ZARP_TRY(lib::required_task_text(request, "listId"));
  const std::string id = ZARP_TRY(lib::required_task_text(request, "id"));
  // Fetched before `previous` is decoded, so a deleted task is reported as deleted even when the
  // checkpoint is missing too.
  std::optional<lib::Item> current = ZARP_TRY(fetch_dida_task(access_token, list_id, id));
  if (!current) return fail(std::string(errors::kDidaDeleted));
  Result<lib::Item> previous = lib::deserialize_task_item(member_or_null(request, "previous"));
  if (!previous) return fail(std::string(errors::kMissingDidaCheckpoint));
  const bool same = current->list_id == previous->list_id && current->id == previous->id &&
                    current->version == previous->version && lib::task_fields_equal(current->fields, previous->fields);
  if (!same) return fail(std::string(errors::kDidaChanged));
  return *current;
}

}  // namespace zarp::tasks
