// "save": one reminder created or changed. Only the fields that differ from
// what the front end last read (`previousFields`) are written, so a change
// made elsewhere to another field survives. Every check runs before the
// store is touched.
#include <algorithm>

#include "reminders_internal.h"
#include "zarp/calendar/reminders/reminder_records.h"
#include "zarp/calendar/reminders/reminder_recurrence.h"
#include "zarp/calendar/reminders/reminders_request.h"
#include "zarp/calendar/text/unicode_text.h"

namespace zarp::calendar::reminders {
namespace {

using calendar_store::ReminderChanges;
using calendar_store::StoreCalendar;
using calendar_store::StoreReminder;
using calendar_store::StoreRule;

// Whether a save writes the field: always for a new reminder or without
// `previousFields`; otherwise when the payload's value differs from it.
bool field_changed(const std::optional<StoreReminder>& target, const Json& payload, std::string_view field) {
  // The payload is asked for members only after it is known to be an object, and a missing target
  // settles the answer before anything is compared.
  if (!target || !payload.is_object()) return true;
  const Json* previous = payload_member(payload, "previousFields");
  if (!previous || previous->is_null()) return true;
  const Json* now = payload_member(payload, field);
  const Json* before = payload_member(*previous, field);
  // A member missing on either side counts as null. With "notes" at "x" in `previousFields` and no
  // "notes" in the payload, the field counts as changed and the save writes an empty text; missing
  // on both sides means unchanged.
  return !json_equal(now ? *now : Json(nullptr), before ? *before : Json(nullptr));
}

std::string text_member(const Json& payload, std::string_view key) {
  const Json* value = payload_member(payload, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A non-negative integer; anything else counts as 0.
uint64_t priority_member(const Json& payload) {
  const Json* value = payload_member(payload, "priority");
  return value && value->is_number_unsigned() ? value->get<uint64_t>() : 0;
}

// The answer points into `selected`, so it is valid only while the caller's vector lives and is
// not resized. A list outside the selection fails even if the store has it.
Result<const StoreCalendar*> target_list(const Json& payload, const std::vector<StoreCalendar>& selected) {
  const Json* list_id = payload_member(payload, "listId");
  if (!list_id || !list_id->is_string()) return fail(std::string(errors::kMissingList));
  auto it = std::find_if(selected.begin(), selected.end(),
                         [&](const StoreCalendar& list) { return list.id == list_id->get_ref<const std::string&>(); });
  if (it == selected.end()) return fail(std::string(errors::kListMissing));
  if (!it->writable) return fail(std::string(errors::kListReadOnly));
  return &*it;
}

// Rules that cannot be read count as having no counted rule, so this never reports an error of its
// own.
bool has_counted_rule(const Json& rules) {
  Result<std::vector<Rule>> read = read_rule_records(rules);
  return read.ok() && std::any_of(read->begin(), read->end(),
                                  [](const Rule& rule) { return rule.end && rule.end->kind == End::Kind::count; });
}

}  // namespace

// Works in three stages: check the payload, collect the differing fields in `changes`, then hand
// them to the store in one call. Each failure up to that call returns with nothing written. Title,
// priority and due date are checked even when unchanged, while `remindAt` and the rules are read
// only when they are to be written.
Result<Json> save_reminder(const calendar_store::CalendarStore& store, const Json& payload,
                           const std::vector<StoreCalendar>& selected, const std::optional<StoreReminder>& target) {
  const Json* id = payload_member(payload, "id");
  // `target` is empty here when neither the id nor a `clientId` matched. Going on would create a
  // new reminder in place of the one the caller meant.
  if (id && id->is_string() && !target) return fail(std::string(errors::kMovedOrDeleted));
  const StoreCalendar* list = ZARP_TRY(target_list(payload, selected));

  std::string title(trim_unicode_white_space(text_member(payload, "title")));
  if (title.empty()) return fail(std::string(errors::kEmptyTitle));
  uint64_t priority = priority_member(payload);
  // Only numbers above the range get here as errors: 12 is refused, while -3 or "high" was already
  // read as 0 and passes.
  if (priority > 9) return fail(std::string(errors::kBadPriority));
  std::optional<calendar_store::DateParts> due = ZARP_TRY(parse_due_components(payload_member(payload, "due")));

  const Json* requested_rules = payload_member(payload, "recurrenceRules");
  bool has_rules_now = target && !target->rules.empty();
  // Unset means the stored rules are left alone; an empty vector is a requested change to no
  // rules. A null or missing "recurrenceRules" leaves it unset.
  std::optional<std::vector<StoreRule>> rules;
  if (field_changed(target, payload, "recurrenceRules") && requested_rules && !requested_rules->is_null()) {
    // The stored rules go along so that a rule at the same position, changed at most in its end,
    // can keep what the store holds for it.
    rules = ZARP_TRY(rules_from_records(*requested_rules, target ? &target->rules : nullptr));
    if (!due && !rules->empty()) return fail(std::string(errors::kRepeatNeedsDue));
  } else if (!due && has_rules_now) {
    // Reached when no new rules are written, the stored reminder repeats and the payload has no
    // due date. Sending an empty rule list together with no due date takes the branch above and
    // passes.
    return fail(std::string(errors::kRepeatNeedsDue));
  }

  ReminderChanges changes;
  // An existing reminder stays in its list: `listId` is checked for it but not written.
  if (!target) changes.list_id = list->id;
  // The comparison uses the raw text but the trimmed title is written, so " Rent " against a
  // previous "Rent" writes "Rent".
  if (field_changed(target, payload, "title")) changes.title = title;
  if (field_changed(target, payload, "notes")) changes.notes = text_member(payload, "notes");
  bool due_changed = field_changed(target, payload, "due");
  if (due_changed) changes.due = due;
  if (field_changed(target, payload, "priority")) changes.priority = static_cast<int64_t>(priority);
  // The marker is what `find_target` looks for when no id matches. A repeated save with the same
  // `clientId` can thus find the reminder made by the first one instead of adding another.
  if (const Json* client_id = payload_member(payload, "clientId"); !target && client_id && client_id->is_string()) {
    changes.url = marker_for(client_id->get_ref<const std::string&>());
  }
  if (field_changed(target, payload, "remindAt")) {
    std::optional<tz::Instant> alarm = ZARP_TRY(alarm_from_remind_at(payload_member(payload, "remindAt")));
    // A cleared `remindAt` gives an empty list, which is a change, unlike leaving `alarms` unset.
    // One time replaces the whole alarm list.
    changes.alarms = alarm ? std::vector<tz::Instant>{*alarm} : std::vector<tz::Instant>{};
  }
  // A repeating reminder repeats from its start: it follows a moved due date.
  if (due && due_changed && has_rules_now) changes.start = *due;
  if (rules) {
    bool has_start = target && target->start;
    // Non-empty rules imply a due date, checked above, so `*due` holds a value. An existing start
    // is kept when the due date did not change.
    if (!rules->empty() && (!has_start || due_changed)) changes.start = *due;
    changes.rules = *rules;
  }
  if (field_changed(target, payload, "completed")) {
    const Json* completed = payload_member(payload, "completed");
    bool wanted = completed && completed->is_boolean() && completed->get<bool>();
    // A second comparison, with the stored state: if the front end last read false and now sends
    // true, but the store is already completed, nothing is written. A new reminder sent as not
    // completed leaves the field unset too.
    if (wanted != (target && target->completed)) changes.completed = wanted;
  }

  StoreReminder saved = ZARP_TRY(store.save_reminder(target, changes));

  const Json* completed = payload_member(payload, "completed");
  // Needs an explicit false; a missing "completed" does not count here, although it was read as
  // false above.
  bool set_open = completed && completed->is_boolean() && !completed->get<bool>();
  // `rules` is set only when `requested_rules` points to a value, so the dereference holds. A new
  // reminder skips the check of the counts.
  if (target && rules && set_open && has_counted_rule(*requested_rules)) {
    return check_occurrence_counts(store, *requested_rules, saved.id, list->id);
  }
  return reminder_to_record(saved);
}

}  // namespace zarp::calendar::reminders
