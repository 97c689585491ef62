/*
 * Converts tasks between the program's JSON and Item, checks incoming change requests, and holds
 * the date and note rules that the service mappings share. Reading stops at the first bad member
 * and returns its error, while writing puts out every key, with null for an absent value. A task's
 * link to its local counterpart travels inside the notes: append_task_backlink adds it before a
 * write and split_task_backlink takes it off again. Apart from one constant null, nothing is
 * shared between calls.
 */
#include "zarp/calendar/tasks/task_item.h"

#include <algorithm>

#include "zarp/base/json_read.h"
#include "zarp/base/utf8.h"

namespace zarp::calendar::tasks {
namespace {

Json optional_text_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// A native value: null counts as absent.
Result<std::optional<Json>> native_member(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (!member || member->is_null()) return std::optional<Json>{};
  return std::optional<Json>(*member);
}

// Fields and Item keep these members flat in their own object, so both readers call this on the
// same value they were given. On an error the fields are left partly filled, and the callers drop
// them.
Status read_fields_into(const Json& value, Fields& fields) {
  fields.title = ZARP_TRY(get_string(value, "title"));
  fields.notes = ZARP_TRY(get_string(value, "notes"));
  fields.due = ZARP_TRY(get_optional<std::string>(value, "due"));
  fields.priority = ZARP_TRY(get_u64(value, "priority"));
  fields.completed = ZARP_TRY(get_bool(value, "completed"));
  fields.remind_at = ZARP_TRY(get_optional<std::string>(value, "remindAt"));
  return ok();
}

// Accepts 1 to 100 ASCII letters, digits, hyphens and underscores. The limit keeps a marker
// followed by ordinary prose from being taken for a link.
bool is_link_id(std::string_view id) {
  if (id.empty() || id.size() > 100) return false;
  for (char c : id) {
    const bool allowed =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// Looks at ASCII white space only; empty text counts as blank.
bool is_blank(std::string_view text) {
  for (unsigned char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  return true;
}

}  // namespace

// A miss returns one static null that lives as long as the program. A hit points into value, so
// the reference must not outlive it and value must not be a temporary.
const Json& member_or_null(const Json& value, std::string_view key) {
  static const Json null_value;
  const Json* member = find_member(value, key);
  return member ? *member : null_value;
}

Result<Fields> deserialize_task_fields(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct Fields"));
  Fields fields;
  ZARP_TRY_STATUS(read_fields_into(value, fields));
  return fields;
}

Result<Item> deserialize_task_item(const Json& value) {
  ZARP_TRY_STATUS(expect_object(value, "struct Item"));
  Item item;
  item.id = ZARP_TRY(get_string(value, "id"));
  item.parent_id = ZARP_TRY(get_optional<std::string>(value, "parentId"));
  item.section_id = ZARP_TRY(get_optional<std::string>(value, "sectionId"));
  item.list_id = ZARP_TRY(get_string(value, "listId"));
  ZARP_TRY_STATUS(read_fields_into(value, item.fields));
  item.client_id = ZARP_TRY(get_optional<std::string>(value, "clientId"));
  item.version = ZARP_TRY(get_string(value, "version"));
  // The two flags may be missing and then read as false, unlike id, listId and version, whose
  // absence fails the whole item.
  item.deleted = ZARP_TRY(get_or<bool>(value, "deleted", false));
  item.recurring = ZARP_TRY(get_or<bool>(value, "recurring", false));
  item.native_due = ZARP_TRY(native_member(value, "nativeDue"));
  item.native_recurrence = ZARP_TRY(native_member(value, "nativeRecurrence"));
  item.native_data = ZARP_TRY(native_member(value, "nativeData"));
  return item;
}

Json task_item_to_json(const Item& item) {
  Json out = Json::object();
  out["id"] = item.id;
  out["parentId"] = optional_text_json(item.parent_id);
  out["sectionId"] = optional_text_json(item.section_id);
  out["listId"] = item.list_id;
  out["title"] = item.fields.title;
  out["notes"] = item.fields.notes;
  out["due"] = optional_text_json(item.fields.due);
  out["priority"] = item.fields.priority;
  out["completed"] = item.fields.completed;
  out["remindAt"] = optional_text_json(item.fields.remind_at);
  out["clientId"] = optional_text_json(item.client_id);
  out["version"] = item.version;
  out["deleted"] = item.deleted;
  out["recurring"] = item.recurring;
  // An absent native value is written as null, which native_member reads back as absent, so a
  // round trip keeps the difference from a real value.
  out["nativeDue"] = item.native_due.value_or(nullptr);
  out["nativeRecurrence"] = item.native_recurrence.value_or(nullptr);
  out["nativeData"] = item.native_data.value_or(nullptr);
  return out;
}

// Checks a request in a fixed order: list id, presence and shape of the value, then limits. The
// detailed reason for unreadable fields is replaced by kInvalidFields, so callers see one error
// for all of them.
Result<TaskChange> parse_task_change(const Json& request) {
  TaskChange change;
  change.list_id = ZARP_TRY(required_task_text(request, "listId"));
  const Json* value = find_member(request, "value");
  if (!value) return fail(std::string(errors::kInvalidFields));
  Result<Fields> fields = deserialize_task_fields(*value);
  if (!fields) return fail(std::string(errors::kInvalidFields));
  change.fields = std::move(fields).value();
  // The limits count bytes, not characters: a Chinese character in UTF-8 takes three. A title of
  // exactly kTitleLimitBytes still passes.
  if (is_blank(change.fields.title) || change.fields.title.size() > kTitleLimitBytes ||
      change.fields.notes.size() > kNotesLimitBytes)
    return fail(std::string(errors::kOverLimits));
  if (const Json* restore = find_member(request, "restore")) {
    // A restore item that can't be read is dropped and the change goes on without it. This also
    // covers the null that attach_retired_item stores when there is no retired item.
    Result<Item> item = deserialize_task_item(*restore);
    if (item) change.restore = std::move(item).value();
  }
  const Json& id = member_or_null(request, "id");
  // An empty id counts as no remote id, the same as a missing one.
  change.has_remote_id = id.is_string() && !id.get_ref<const std::string&>().empty();
  return change;
}

Result<std::string> required_task_text(const Json& value, std::string_view key) {
  const Json& member = member_or_null(value, key);
  // The error text ends with the key, as in "Task response missing title". Requests read through
  // this function get the same wording as service responses.
  if (!member.is_string() || member.get_ref<const std::string&>().empty())
    return fail(std::string(errors::kResponseMissing) + std::string(key));
  return member.get<std::string>();
}

std::optional<std::string> optional_task_text(const Json& value) {
  // An empty string is treated as absent, so callers don't have to tell the two apart.
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
  return value.get<std::string>();
}

std::string take_chars(std::string_view text, std::size_t count) { return first_scalars(text, count); }

namespace {

// 00:00:00, with no fraction or one of zeros only.
bool at_midnight(std::string_view text) {
  // Needs at least 19 characters, the length of a date with a time to the second; the caller
  // checks this first, since substr throws when its start lies past the end.
  if (text.substr(10, 9) != "T00:00:00") return false;
  if (text.size() == 19 || text[19] != '.') return true;
  // For 2026-11-06T00:00:00.0000000 the digits run from index 20 to the end and are all zeros, so
  // it is midnight; a fraction of .5 is not. Anything after the digits, such as Z, is left out of
  // the test.
  const std::size_t digits_end = std::min(text.find_first_not_of("0123456789", 20), text.size());
  return text.substr(20, digits_end - 20).find_first_not_of('0') == std::string_view::npos;
}

}  // namespace

std::string service_due_date(std::string_view text, const std::optional<tz::Instant>& instant, tz::Zone zone) {
  // A midnight time stands for a plain date and keeps the date as written, because converting it
  // could move it to the day before in zones west of UTC. Text without a full time, a missing
  // instant or a missing zone also falls back to the first ten characters.
  if (text.size() < 19 || at_midnight(text) || !instant || zone == nullptr) return take_chars(text, 10);
  // The day is cut after the shift to local time: 2026-11-05T23:00 UTC is 00:00 on 6 November in
  // Berlin, so the result is 2026-11-06.
  const auto local_day = date::floor<date::days>(tz::to_local(zone, instant->seconds));
  // The local day is only relabelled as a system day to suit format_date; no second zone shift
  // takes place.
  return tz::format_date(date::sys_days{local_day.time_since_epoch()});
}

std::pair<std::string, std::optional<std::string>> split_task_backlink(std::string_view notes) {
  // The last marker is the one that counts, and the id must run to the very end of the notes. If
  // text was typed after the link, the notes come back whole and no id is reported.
  const std::size_t at = notes.rfind(kTaskBacklinkMarker);
  if (at == std::string_view::npos) return {std::string(notes), std::nullopt};
  const std::string_view rest = notes.substr(at + kTaskBacklinkMarker.size());
  if (!is_link_id(rest)) return {std::string(notes), std::nullopt};
  return {std::string(notes.substr(0, at)), std::string(rest)};
}

std::string append_task_backlink(std::string_view notes, const std::optional<std::string>& id) {
  if (!id) return std::string(notes);
  // Undoes the split for an id that is_link_id accepts; any other id would stay in the notes at
  // the next split.
  return std::string(notes) + std::string(kTaskBacklinkMarker) + *id;
}

std::optional<std::string> receipt_client_id(const Json& request, const Item* previous) {
  // An id already known from the previous item wins over the one in the request, so a write can't
  // relink an existing task.
  if (previous && previous->client_id) return previous->client_id;
  const Json& member = member_or_null(request, "clientId");
  if (member.is_string()) return member.get<std::string>();
  return std::nullopt;
}

bool task_fields_equal(const Fields& a, const Fields& b) { return a == b; }

}  // namespace zarp::calendar::tasks
