// The occurrence-count check after a save that reopens a repeating reminder
// with counted rules: the store must hold the counts that were asked for;
// when it does not, the rules are written again once (cleared, then set).
// Should that second write fail, the rules the reminder held before the
// repair are put back; when that fails as well, the failure says so.
#include "reminders_internal.h"
#include "zarp/calendar/reminders/reminder_records.h"
#include "zarp/calendar/reminders/reminder_recurrence.h"
#include "zarp/calendar/reminders/reminders_request.h"

namespace zarp::calendar::reminders {
namespace {

using calendar_store::ReminderChanges;
using calendar_store::StoreReminder;
using calendar_store::StoreRule;

Result<StoreReminder> read_back(const calendar_store::CalendarStore& store, const std::string& reminder_id,
                                const std::string& list_id) {
  std::vector<std::string> lists;
  for (const auto& list : ZARP_TRY(store.calendars(calendar_store::Entity::reminders))) {
    if (list.id == list_id) lists.push_back(list.id);
  }
  for (StoreReminder& r : ZARP_TRY(fetch_reminders(store, lists))) {
    if (r.id == reminder_id) return std::move(r);
  }
  return fail(std::string(errors::kMovedOrDeleted));
}

// True when every counted rule has its count; fails when a counted rule has
// no counted rule to compare with.
Result<bool> counts_held(const std::vector<Rule>& requested, const StoreReminder& reminder) {
  bool all_equal = true;
  for (size_t i = 0; i < requested.size(); ++i) {
    const auto& end = requested[i].end;
    if (!end || end->kind != End::Kind::count) continue;
    if (i >= reminder.rules.size()) return fail(std::string(errors::kCountNotRestored));
    Rule held = rule_to_record(reminder.rules[i]);
    if (!held.end || held.end->kind != End::Kind::count) return fail(std::string(errors::kCountNotRestored));
    all_equal = all_equal && held.end->count == end->count;
  }
  return all_equal;
}

Status rewrite_rules(const calendar_store::CalendarStore& store, const StoreReminder& reminder,
                     const std::vector<StoreRule>& rules) {
  ReminderChanges clear;
  clear.rules = std::vector<StoreRule>{};
  StoreReminder cleared = ZARP_TRY(store.save_reminder(reminder, clear));
  ReminderChanges set;
  set.rules = rules;
  Result<StoreReminder> saved = store.save_reminder(cleared, set);
  if (saved.ok()) return ok();
  ReminderChanges restore;
  restore.rules = reminder.rules;
  Result<StoreReminder> restored = store.save_reminder(cleared, restore);
  if (restored.ok()) return saved.failure();
  // The reminder is left without rules: both failures go to the user.
  Failure both = saved.failure();
  both.text += std::string(errors::kRulesNotRestored) + restored.error();
  return both;
}

}  // namespace

Result<Json> check_occurrence_counts(const calendar_store::CalendarStore& store, const Json& requested_rules,
                                     const std::string& reminder_id, const std::string& list_id) {
  std::vector<Rule> requested = ZARP_TRY(read_rule_records(requested_rules));
  for (int attempt = 0;; ++attempt) {
    StoreReminder reminder = ZARP_TRY(read_back(store, reminder_id, list_id));
    if (ZARP_TRY(counts_held(requested, reminder))) return reminder_to_record(reminder);
    if (attempt == 1) return fail(std::string(errors::kCountNotRestored));
    for (const Rule& rule : requested) {
      if (rule_needs_week_start(rule)) return fail(std::string(errors::kCountNotRestored));
    }
    std::vector<StoreRule> rebuilt = ZARP_TRY(rules_from_records(requested_rules, &reminder.rules));
    ZARP_TRY_STATUS(rewrite_rules(store, reminder, rebuilt));
  }
}

}  // namespace zarp::calendar::reminders
