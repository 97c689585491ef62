// An in-memory calendar store for tests. It applies saves the way the real
// store does (only the members a save sets change; a rule that carries the
// store's own text keeps it with its new end) and can be told to fail.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calendar_store {

struct FakeCalendarStoreState {
  Access event_access = Access::full;
  Access reminder_access = Access::full;
  // What an access request answers; a granted request also sets the access.
  AccessReply access_reply{true, std::nullopt};
  int access_requests = 0;

  std::vector<StoreCalendar> event_calendars;
  std::vector<StoreCalendar> reminder_lists;
  std::vector<StoreEvent> events;
  std::vector<StoreReminder> reminders;

  ReminderFetch::Outcome fetch_outcome = ReminderFetch::Outcome::fetched;
  int fetches = 0;

  // Saves are counted from 1; each save whose number is listed fails with
  // its text and changes nothing.
  int saves = 0;
  std::map<int, std::string> failing_saves;
  // The text a test usually gives a failing save.
  static constexpr const char* kSaveFailure = "The store refused the change.";
  // Runs on the stored reminder after each successful save (a store that
  // alters what it was given).
  std::function<void(StoreReminder&)> after_save;

  int removals = 0;
  std::optional<std::string> remove_failure;

  int next_id = 1;
};

// A store over `state`; the state outlives every copy of the store.
CalendarStore fake_calendar_store(std::shared_ptr<FakeCalendarStoreState> state);

}  // namespace zarp::calendar_store
