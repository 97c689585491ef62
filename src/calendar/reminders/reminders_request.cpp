/*
 * Answers the reminders operations named by a text: status, connect, read, save and delete. A
 * request passes through fixed stages, and the first failure ends it: access, then the store's
 * lists, then the selected lists, then the reminders in them. Status returns before the access
 * check and connect before the selection. Save and delete share one search for the target among
 * the fetched reminders, and save goes on in `save_reminder`. No state is kept between requests;
 * the store is asked anew each time.
 */
#include "zarp/calendar/reminders/reminders_request.h"

#include <algorithm>

#include "reminders_internal.h"
#include "zarp/calendar/reminders/reminder_records.h"

namespace zarp::calendar::reminders {
namespace {

using calendar_store::Access;
using calendar_store::Entity;
using calendar_store::StoreCalendar;
using calendar_store::StoreReminder;

// "authorized" and "denied" can both be false, for an access that is neither full, restricted nor
// denied.
Json status_object(Access access) {
  return Json{
      {"available", true},
      {"authorized", access == Access::full},
      {"denied", access == Access::restricted || access == Access::denied},
      {"capabilities", Json{{"subtasks", false}, {"tags", false}, {"smartLists", false}, {"recurrence", true}}}};
}

Json list_entries(const std::vector<StoreCalendar>& lists) {
  Json entries = Json::array();
  for (const auto& list : lists) {
    entries.push_back(Json{{"id", list.id},
                           {"title", list.title},
                           {"writable", list.writable},
                           {"source", list.source ? Json(*list.source) : Json(nullptr)}});
  }
  return entries;
}

Status ensure_access(const calendar_store::CalendarStore& store) {
  calendar_store::AccessReply reply = store.request_access(Entity::reminders);
  if (reply.granted) return ok();
  // The store's own error text wins; the general advice is used only when it gives none.
  return fail(reply.error ? *reply.error : std::string(errors::kAllowInSettings));
}

// `listIds` as texts; anything else, or any element that is no text, is empty.
std::vector<std::string> requested_list_ids(const Json& payload) {
  const Json* ids = payload_member(payload, "listIds");
  std::vector<std::string> out;
  if (!ids || !ids->is_array()) return out;
  for (const Json& id : *ids) {
    // One bad element drops the ids already collected, so `select_lists` answers with
    // `kChooseList` instead of working on part of the selection.
    if (!id.is_string()) return {};
    out.push_back(id.get<std::string>());
  }
  return out;
}

Result<std::vector<StoreCalendar>> select_lists(const std::vector<StoreCalendar>& lists,
                                                const std::vector<std::string>& ids) {
  std::vector<StoreCalendar> selected;
  for (const auto& list : lists) {
    // The result follows the order of `lists`, not that of the requested ids.
    if (std::find(ids.begin(), ids.end(), list.id) != ids.end()) selected.push_back(list);
  }
  // Fewer matches than ids means that some id names no list. A repeated id fails as well: "a" and
  // "a" select one list against two ids. No ids at all gives 0 against 0 and falls to the next
  // check.
  if (selected.size() != ids.size()) return fail(std::string(errors::kSelectionGone));
  if (ids.empty()) return fail(std::string(errors::kChooseList));
  return selected;
}

std::vector<std::string> ids_of(const std::vector<StoreCalendar>& lists) {
  std::vector<std::string> ids;
  for (const auto& list : lists) ids.push_back(list.id);
  return ids;
}

// By `id` first; else by the marker link of `clientId`, which must be unique.
Result<std::optional<StoreReminder>> find_target(const std::vector<StoreReminder>& fetched, const Json& payload) {
  // An id that matches nothing is no failure yet; the search goes on with `clientId`.
  if (const Json* id = payload_member(payload, "id"); id && id->is_string()) {
    for (const auto& r : fetched) {
      if (r.id == id->get_ref<const std::string&>()) return std::optional<StoreReminder>{r};
    }
  }
  const Json* client_id = payload_member(payload, "clientId");
  if (!client_id || !client_id->is_string()) return std::optional<StoreReminder>{};
  std::string marker = marker_for(client_id->get_ref<const std::string&>());
  std::optional<StoreReminder> match;
  for (const auto& r : fetched) {
    if (!r.url || *r.url != marker) continue;
    // Two reminders with the same marker leave no way to tell which one is meant, so neither is
    // changed or deleted.
    if (match) return fail(std::string(errors::kMovedOrDeleted));
    match = r;
  }
  return match;
}

}  // namespace

const Json* payload_member(const Json& payload, std::string_view key) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  // Points into the payload and lives no longer than it. A member that is present with a null
  // value gives a pointer to that null, not nullptr.
  return it == payload.end() ? nullptr : &*it;
}

Result<std::vector<StoreReminder>> fetch_reminders(const calendar_store::CalendarStore& store,
                                                   const std::vector<std::string>& list_ids) {
  calendar_store::ReminderFetch fetch = store.reminders(list_ids);
  switch (fetch.outcome) {
    case calendar_store::ReminderFetch::Outcome::fetched: return std::move(fetch.reminders);
    case calendar_store::ReminderFetch::Outcome::timed_out: return fail(std::string(errors::kTimedOut));
    // Leaves the switch for the general read failure below, so an empty result is not mistaken for
    // lists without reminders.
    case calendar_store::ReminderFetch::Outcome::no_answer: break;
  }
  return fail(std::string(errors::kReadFailed));
}

Result<Json> run_reminders_request(const calendar_store::CalendarStore& store, std::string_view operation,
                                   const Json& payload) {
  if (operation == "status") return status_object(store.access(Entity::reminders));
  if (operation == "save") {
    for (std::string_view key : {"parentId", "tags", "smartListId"}) {
      // Presence alone refuses the save, even with a null value, because `payload_member` finds
      // the key. This comes before access is looked at.
      if (payload_member(payload, key)) return fail(std::string(errors::kUnsupportedWrite));
    }
  }
  // Only connect may ask for access; the other operations just fail without it. The next line
  // reads the access again, so a granted request that still left less than full access fails
  // there.
  if (operation == "connect" && store.access(Entity::reminders) != Access::full) ZARP_TRY_STATUS(ensure_access(store));
  if (store.access(Entity::reminders) != Access::full) return fail(std::string(errors::kNoAccess));

  std::vector<StoreCalendar> lists = ZARP_TRY(store.calendars(Entity::reminders));
  if (operation == "connect") return Json{{"lists", list_entries(lists)}};

  std::vector<StoreCalendar> selected = ZARP_TRY(select_lists(lists, requested_list_ids(payload)));
  // Read fetches from all lists, yet its `listIds` must still pass the selection above. The other
  // operations see only reminders in the selected lists.
  std::vector<StoreReminder> fetched = ZARP_TRY(fetch_reminders(store, ids_of(operation == "read" ? lists : selected)));
  if (operation == "read") {
    Json records = Json::array();
    for (const auto& r : fetched) records.push_back(reminder_to_record(r));
    return records;
  }

  std::optional<StoreReminder> target = ZARP_TRY(find_target(fetched, payload));
  if (operation == "delete") {
    if (target) ZARP_TRY_STATUS(store.remove_reminder(*target));
    // Deleting a reminder that was not found succeeds with the same null, so a repeated delete
    // does no harm.
    return Json(nullptr);
  }
  if (operation == "save") return save_reminder(store, payload, selected, target);
  // An unknown operation gets this answer only once access, selection and fetch have succeeded;
  // otherwise it gets their failure.
  return fail(std::string(errors::kUnknownOperation));
}

}  // namespace zarp::calendar::reminders
