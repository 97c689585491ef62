/*
 * Builds a calendar store that works on vectors in memory instead of a system service. Its
 * callbacks share one state object, so whoever keeps that state can set replies, plant failures
 * and read the counters while the store is in use. Saves find or create a reminder in the state
 * and then copy the given changes onto it.
 */
#include "zarp/calendar_store/fake_calendar_store.h"

#include <algorithm>

namespace zarp::calendar_store {
namespace {

// Both ends are inclusive: an event from 9 to 10 is found by a range from 10 to 11.
bool overlaps(const StoreEvent& event, calendar::tz::Instant start, calendar::tz::Instant end) {
  return event.start <= end && event.end >= start;
}

bool contains(const std::vector<std::string>& ids, const std::optional<std::string>& id) {
  return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

// A field missing from the changes keeps its stored value. The list id is not applied here, so
// saving an existing reminder never moves it.
void apply(StoreReminder& r, const ReminderChanges& c) {
  if (c.title) r.title = *c.title;
  if (c.notes) r.notes = *c.notes;
  if (c.due) r.due = *c.due;
  if (c.start) r.start = *c.start;
  if (c.priority) r.priority = *c.priority;
  if (c.url) r.url = *c.url;
  // The given alarms replace the old ones as a whole, so an empty list removes them.
  if (c.alarms) {
    r.alarms.clear();
    for (const auto& at : *c.alarms) r.alarms.push_back(StoreAlarm{at});
  }
  if (c.rules) r.rules = *c.rules;
  if (c.completed) r.completed = *c.completed;
}

}  // namespace

CalendarStore fake_calendar_store(std::shared_ptr<FakeCalendarStoreState> state) {
  CalendarStore store;
  store.access = [state](Entity entity) {
    return entity == Entity::events ? state->event_access : state->reminder_access;
  };
  store.request_access = [state](Entity entity) {
    ++state->access_requests;
    // A refusal leaves the stored access as it was.
    if (state->access_reply.granted)
      (entity == Entity::events ? state->event_access : state->reminder_access) = Access::full;
    return state->access_reply;
  };
  store.calendars = [state](Entity entity) -> Result<std::vector<StoreCalendar>> {
    return entity == Entity::events ? state->event_calendars : state->reminder_lists;
  };
  store.events = [state](const std::vector<std::string>& calendar_ids, calendar::tz::Instant start,
                         calendar::tz::Instant end, size_t limit) -> Result<std::vector<StoreEvent>> {
    std::vector<StoreEvent> found;
    for (const auto& event : state->events) {
      // Checked before adding, so a limit of 0 finds nothing. Events come in stored order, not
      // sorted by time.
      if (found.size() >= limit) break;
      if (contains(calendar_ids, event.calendar_id) && overlaps(event, start, end)) found.push_back(event);
    }
    return found;
  };
  store.reminders = [state](const std::vector<std::string>& list_ids) {
    ++state->fetches;
    ReminderFetch fetch;
    fetch.outcome = state->fetch_outcome;
    if (fetch.outcome != ReminderFetch::Outcome::fetched) return fetch;
    for (const auto& reminder : state->reminders) {
      if (contains(list_ids, reminder.list_id)) fetch.reminders.push_back(reminder);
    }
    return fetch;
  };
  store.save_reminder = [state](const std::optional<StoreReminder>& existing,
                                const ReminderChanges& changes) -> Result<StoreReminder> {
    // Counted before the failure lookup, so a failed save uses up its number too. With the counter
    // at 0, an entry under 2 fails the second save and lets the third through.
    int number = ++state->saves;
    if (auto failing = state->failing_saves.find(number); failing != state->failing_saves.end())
      return fail(failing->second);
    StoreReminder* stored = nullptr;
    if (existing) {
      auto it = std::find_if(state->reminders.begin(), state->reminders.end(),
                             [&](const StoreReminder& r) { return r.id == existing->id; });
      if (it == state->reminders.end()) return fail("The reminder is not in the store.");
      stored = &*it;
    } else {
      StoreReminder fresh;
      fresh.id = "fake-reminder-" + std::to_string(state->next_id++);
      fresh.external_id = fresh.id;
      fresh.list_id = changes.list_id;
      state->reminders.push_back(std::move(fresh));
      // Taken after the push, which may move the vector's elements.
      stored = &state->reminders.back();
    }
    apply(*stored, changes);
    if (state->after_save) state->after_save(*stored);
    return *stored;
  };
  store.remove_reminder = [state](const StoreReminder& reminder) -> Status {
    ++state->removals;
    if (state->remove_failure) return fail(*state->remove_failure);
    // An id that is not stored removes nothing and still succeeds.
    std::erase_if(state->reminders, [&](const StoreReminder& r) { return r.id == reminder.id; });
    return ok();
  };
  return store;
}

}  // namespace zarp::calendar_store
