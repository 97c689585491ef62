// Todoist items, Microsoft To Do and Google Tasks tasks to Items.
#include <date/tz.h>

#include "task_json_values.h"
#include "zarp/calendar/tasks/task_item.h"
#include "zarp/calendar/tasks/task_mapping.h"
#include "zarp/calendar/tz/zones.h"
#include "zarp/calendar/winzones/windows_zones.h"

namespace zarp::calendar::tasks {
namespace {

// The change tag shared by the services: the first string of these members.
std::string shared_version(const Json& task) {
  // The order decides which tag wins when a task carries several: an entity tag is taken before a
  // modification time. A member that is not a string is skipped, and a task with none of the four
  // gets an empty version instead of a failure.
  for (const char* key : {"etag", "@odata.etag", "lastModifiedDateTime", "updated_at"}) {
    const Json& member = member_or_null(task, key);
    if (member.is_string()) return member.get<std::string>();
  }
  return "";
}

bool shared_deleted(const Json& task) {
  return is_true(member_or_null(task, "deleted")) || is_true(member_or_null(task, "is_deleted"));
}

// Two shapes count as recurring: a `recurrence` object on the task itself, or `is_recurring` set
// to true inside `due`. The nested lookup is sound without a `due`, because member_or_null gives
// null for absent members and non-objects alike.
bool shared_recurring(const Json& task) {
  return member_or_null(task, "recurrence").is_object() ||
         is_true(member_or_null(member_or_null(task, "due"), "is_recurring"));
}

// Sets the notes and the linked app task id together, so that the link text never stays in the
// notes the person sees. Notes that are not text are read as empty.
void apply_notes(Item& item, const Json& notes) {
  auto [text, link] = split_task_backlink(text_or_empty(notes));
  item.fields.notes = std::move(text);
  item.client_id = std::move(link);
}

Result<Item> map_todoist_item(const Json& task) {
  Item item;
  item.fields.title = text_or_empty(member_or_null(task, "content"));
  apply_notes(item, member_or_null(task, "description"));
  item.fields.due = optional_task_text(member_or_null(member_or_null(task, "due"), "date"));
  const Json& priority = member_or_null(task, "priority");
  if (priority.is_number_integer()) {
    const auto value = priority.get<int64_t>();
    item.fields.priority = value == 4 ? 1 : value == 3 ? 5 : value == 2 ? 9 : 0;
  }
  item.fields.completed = is_true(member_or_null(task, "checked"));
  item.id = ZARP_TRY(required_task_text(task, "id"));
  if (const Json& parent = member_or_null(task, "parent_id"); parent.is_string()) item.parent_id = parent;
  if (const Json& section = member_or_null(task, "section_id"); section.is_string()) item.section_id = section;
  if (is_true(member_or_null(task, "is_deleted"))) {
    item.list_id = text_or_empty(member_or_null(task, "project_id"));
  } else {
    item.list_id = ZARP_TRY(required_task_text(task, "project_id"));
  }
  item.version = shared_version(task);
  item.deleted = shared_deleted(task);
  item.recurring = shared_recurring(task);
  // Keeps the service's whole `due` object beside the plain date, because Fields has no place for
  // its other members, such as the recurrence flag.
  if (const Json* due = find_member(task, "due")) item.native_due = *due;
  return item;
}

// "%Y-%m-%dT%H:%M:%S%.f": a wall time without offset, any number of fraction digits.
std::optional<tz::LocalSeconds> parse_wall_time(std::string_view text) {
  // Reads exactly `n` ASCII digits at a fixed position. A sign, a space or a text that ends too
  // early gives nothing.
  auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    if (at + n > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  // The length test must come first, as it makes the fixed indexes after it valid. 19 is the
  // length of "2026-11-05T23:00:00".
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  const auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (text.size() > 19) {
    // After the seconds only a point with at least one digit may follow. "23:00:00." fails, and so
    // does a trailing "Z" or offset, which would make the text more than a wall time.
    if (text[19] != '.' || text.size() == 20) return std::nullopt;
    for (char c : text.substr(20))
      if (c < '0' || c > '9') return std::nullopt;
  }
  const date::year_month_day ymd{date::year(*year), date::month(static_cast<unsigned>(*month)),
                                 date::day(static_cast<unsigned>(*day))};
  // ok() rejects dates the calendar lacks, such as 30 February. A second of 60 is refused too.
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return date::local_days(ymd) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
         std::chrono::seconds(*second);
}

// The local text's fraction as nanoseconds (digits past the ninth dropped).
uint32_t wall_fraction(std::string_view text) {
  // Expects a text that parse_wall_time has accepted, so everything from index 20 on is a digit. A
  // text of 19 characters has no fraction.
  if (text.size() <= 20) return 0;
  uint32_t nanos = 0;
  std::size_t used = 0;
  for (char c : text.substr(20)) {
    if (used == 9) break;
    nanos = nanos * 10 + static_cast<uint32_t>(c - '0');
    ++used;
  }
  // Pads to nine digits so the number counts nanoseconds: ".25" is read as 25 and then multiplied
  // by 10 seven times, giving 250000000.
  for (; used < 9; ++used) nanos *= 10;
  return nanos;
}

// The zone of a To Do date-time object: its `timeZone` (UTC when that is no
// text), an IANA name or a Windows one; nullptr when neither names a zone.
tz::Zone todo_zone(const Json& date_time) {
  const Json& zone_member = member_or_null(date_time, "timeZone");
  const std::string zone_name = zone_member.is_string() ? zone_member.get<std::string>() : "UTC";
  // The IANA lookup goes first, and the Windows table is asked only when it finds nothing. Callers
  // must test the result for nullptr: a reminder then fails, while a due date falls back to its
  // own text.
  tz::Zone zone = tz::find_zone(zone_name);
  if (!zone) {
    if (std::optional<std::string> iana = windows_zone_to_iana(zone_name)) zone = tz::find_zone(*iana);
  }
  return zone;
}

// The instant of a To Do wall time in its zone: it must read, and name
// exactly one instant there (not a time in a daylight-saving gap or overlap).
Result<tz::Instant> todo_instant(std::string_view local, tz::Zone zone) {
  const std::optional<tz::LocalSeconds> wall = parse_wall_time(local);
  if (!wall) return fail(std::string(errors::kTodoReminderTime));
  const date::local_info info = zone->get_info(*wall);
  // Only a unique result has a single offset to subtract. In a gap the wall time never occurs and
  // in an overlap it occurs twice, so picking one would be a guess.
  if (info.result != date::local_info::unique) return fail(std::string(errors::kTodoReminderAmbiguous));
  // Subtracting the offset turns local time into UTC: 00:00 on 6 November in Berlin, at +1 hour,
  // becomes 23:00 on 5 November. The fraction is added separately because the wall time holds
  // whole seconds.
  return tz::Instant{tz::UtcSeconds((*wall - info.first.offset).time_since_epoch()), wall_fraction(local)};
}

Result<std::optional<std::string>> todo_reminder(const Json& task) {
  // A reminder that is switched off is a success without a value, and any `reminderDateTime` left
  // on the task is not read. Once it is on, a missing or unreadable time fails the whole task.
  if (!is_true(member_or_null(task, "isReminderOn"))) return std::optional<std::string>{};
  const Json& reminder = member_or_null(task, "reminderDateTime");
  const std::string local = ZARP_TRY(required_task_text(reminder, "dateTime"));
  // A text that carries its own offset is already an instant, so `timeZone` is consulted only when
  // this parse fails.
  if (std::optional<tz::Instant> instant = tz::parse_rfc3339(local))
    return std::optional<std::string>(tz::utc_to_rfc3339(*instant));
  const tz::Zone zone = todo_zone(reminder);
  if (!zone) return fail(std::string(errors::kTodoReminderZone));
  return std::optional<std::string>(tz::utc_to_rfc3339(ZARP_TRY(todo_instant(local, zone))));
}

std::optional<std::string> date_prefix(const Json& value) {
  std::optional<std::string> text = optional_task_text(value);
  if (!text) return std::nullopt;
  // Cuts the text without checking that it is a date: "2026-11-06T00:00:00.000Z" gives
  // "2026-11-06", with no shift between zones.
  return take_chars(*text, 10);
}

// To Do keeps a due date as the person's local midnight written in its
// `timeZone` (UTC from the To Do apps): 6 November in Berlin arrives as
// 2026-11-05T23:00:00 UTC.
std::optional<std::string> todo_due(const Json& due, tz::Zone person_zone) {
  std::optional<std::string> local = optional_task_text(member_or_null(due, "dateTime"));
  if (!local) return std::nullopt;
  // Unlike a reminder, a due that cannot be read as an instant does not fail the task. The instant
  // stays empty and service_due_date then uses the date written in the text.
  std::optional<tz::Instant> instant;
  if (const tz::Zone zone = todo_zone(due)) {
    if (Result<tz::Instant> read = todo_instant(*local, zone); read.ok()) instant = *read;
  }
  return service_due_date(*local, instant, person_zone);
}

Result<Item> map_todo_task(std::string_view list_id, const Json& task, tz::Zone person_zone) {
  Item item;
  apply_notes(item, member_or_null(member_or_null(task, "body"), "content"));
  item.fields.title = text_or_empty(member_or_null(task, "title"));
  item.fields.due = todo_due(member_or_null(task, "dueDateTime"), person_zone);
  const Json& importance = member_or_null(task, "importance");
  // An absent or unknown importance matches none of these and leaves the priority at 0.
  if (importance == "low") item.fields.priority = 9;
  else if (importance == "normal") item.fields.priority = 5;
  else if (importance == "high") item.fields.priority = 1;
  item.fields.completed = member_or_null(task, "status") == "completed";
  item.fields.remind_at = ZARP_TRY(todo_reminder(task));
  item.id = ZARP_TRY(required_task_text(task, "id"));
  // The task's list comes from the caller, who knows which list was requested, and not from the
  // task object.
  item.list_id = std::string(list_id);
  item.version = shared_version(task);
  item.deleted = shared_deleted(task);
  item.recurring = shared_recurring(task);
  if (const Json* recurrence = find_member(task, "recurrence")) item.native_recurrence = *recurrence;
  return item;
}

Result<Item> map_google_task(std::string_view list_id, const Json& task) {
  Item item;
  apply_notes(item, member_or_null(task, "notes"));
  item.fields.title = text_or_empty(member_or_null(task, "title"));
  // Only the date part is kept, so the person's zone plays no role here. Priority and reminder
  // keep their defaults, as nothing is read for them.
  item.fields.due = date_prefix(member_or_null(task, "due"));
  item.fields.completed = member_or_null(task, "status") == "completed";
  item.id = ZARP_TRY(required_task_text(task, "id"));
  item.list_id = std::string(list_id);
  item.version = shared_version(task);
  item.deleted = shared_deleted(task);
  item.recurring = shared_recurring(task);
  return item;
}

}  // namespace

Result<Item> map_provider_task(TaskProvider provider, std::string_view list_id, const Json& task,
                               tz::Zone person_zone) {
  switch (provider) {
    case TaskProvider::microsoft_todo: return map_todo_task(list_id, task, person_zone);
    case TaskProvider::google_tasks: return map_google_task(list_id, task);
    case TaskProvider::todoist:
    case TaskProvider::dida: break;
  }
  return map_todoist_item(task);
}

Result<std::vector<Item>> map_task_page(const Json& tasks, TaskProvider provider, std::string_view list_id,
                                        tz::Zone person_zone) {
  std::vector<Item> items;
  // Anything but an array counts as an empty page, not as a failure. In an array, one task that
  // cannot be mapped ends the call and drops those already mapped.
  if (!tasks.is_array()) return items;
  items.reserve(tasks.size());
  for (const Json& task : tasks) items.push_back(ZARP_TRY(map_provider_task(provider, list_id, task, person_zone)));
  return items;
}

Result<std::vector<Item>> map_todoist_items(const Json& items) {
  return map_task_page(items, TaskProvider::todoist, "", nullptr);
}

Json todoist_sync_request(std::string_view sync_token, const Json* commands) {
  Json request = Json::object();
  request["sync_token"] = sync_token;
  request["resource_types"] = Json::array({"items", "projects", "sections"});
  if (commands) request["commands"] = *commands;
  return request;
}

Result<Json> todoist_write_receipt(const Json& response, std::string_view task_id, const Json& request,
                                   const Item* previous) {
  // Parsed before the reply is searched, so an invalid request fails even when the reply holds the
  // written item.
  const TaskChange change = ZARP_TRY(parse_task_change(request));
  const Json& items = member_or_null(response, "items");
  if (items.is_array()) {
    for (const Json& candidate : items) {
      const Json& id = member_or_null(candidate, "id");
      // The service's own copy is preferred to one built from the request, since it carries the
      // real version and placement. Ids are compared only as strings.
      if (candidate.is_object() && id.is_string() && id.get_ref<const std::string&>() == task_id)
        return task_item_to_json(ZARP_TRY(map_todoist_item(candidate)));
    }
  }
  // Completing a recurring task moves it to its next occurrence, whose date only the service
  // knows. A receipt built from the request would hold the old due, so this case fails.
  if (previous && previous->recurring) return fail(std::string(errors::kRecurringReceiptMissing));
  auto optional_json = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  Json receipt = Json::object();
  receipt["id"] = task_id;
  receipt["listId"] = change.list_id;
  // Parent and section come from the item as last seen, or else from the kept copy being restored.
  // With neither, both are null.
  const Item* placement = previous ? previous : (change.restore ? &*change.restore : nullptr);
  receipt["parentId"] = placement ? optional_json(placement->parent_id) : Json(nullptr);
  receipt["sectionId"] = placement ? optional_json(placement->section_id) : Json(nullptr);
  receipt["clientId"] = optional_json(receipt_client_id(request, previous));
  // Without the service's item there is no modification time to report, so the version stays
  // empty.
  receipt["version"] = "";
  receipt["recurring"] = previous ? previous->recurring : false;
  receipt["deleted"] = false;
  receipt["title"] = change.fields.title;
  receipt["notes"] = change.fields.notes;
  receipt["due"] = optional_json(change.fields.due);
  receipt["priority"] = change.fields.priority;
  receipt["completed"] = change.fields.completed;
  receipt["remindAt"] = nullptr;
  return receipt;
}

}  // namespace zarp::calendar::tasks
