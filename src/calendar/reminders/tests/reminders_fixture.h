// A fake store with three reminder lists for the reminders tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zarp/calendar/reminders/reminder_records.h"
#include "zarp/calendar/reminders/reminders_request.h"
#include "zarp/calendar_store/fake_calendar_store.h"

namespace zarp::calendar::reminders::testing {

// Date parts of a day, and of a clock time of that day without a zone.
inline calendar_store::DateParts day_parts(int64_t year, int64_t month, int64_t day) {
  // Hour and minute keep their defaults, which is what sets a day apart from a clock time.
  calendar_store::DateParts parts;
  parts.year = year;
  parts.month = month;
  parts.day = day;
  return parts;
}
inline calendar_store::DateParts clock_parts(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  calendar_store::DateParts parts = day_parts(year, month, day);
  parts.hour = hour;
  parts.minute = minute;
  return parts;
}

// Gives each test its own state, shared with the store, so a test can seed reminders or failures
// through state_ and inspect the results there.
class RemindersTest : public ::testing::Test {
 protected:
  RemindersTest() : state_(std::make_shared<calendar_store::FakeCalendarStoreState>()) {
    // The last value is the writable flag: "shared" is the read-only list, and also the one
    // without a source.
    state_->reminder_lists = {{"work", "Work", std::nullopt, std::string("On This Computer"), true},
                              {"shared", "Shared", std::nullopt, std::nullopt, false},
                              {"home", "Home", std::nullopt, std::string("On This Computer"), true}};
    store_ = calendar_store::fake_calendar_store(state_);
  }

  // Use the returned reference before adding another reminder, since growing the container may
  // move its elements.
  calendar_store::StoreReminder& add(std::string id, std::string list, std::string title) {
    calendar_store::StoreReminder r;
    r.id = std::move(id);
    // Copied from r.id because the parameter has already been moved from.
    r.external_id = r.id;
    r.list_id = std::move(list);
    r.title = std::move(title);
    state_->reminders.push_back(std::move(r));
    return state_->reminders.back();
  }

  // Gives null when no reminder has the id, which is how tests see a deletion. Look it up again
  // after a request instead of keeping the pointer.
  calendar_store::StoreReminder* stored(const std::string& id) {
    for (auto& r : state_->reminders) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }

  Result<Json> run(std::string_view operation, const char* payload) {
    // The parse result is dereferenced unchecked, so payloads must be valid JSON.
    return run_reminders_request(store_, operation, *parse_json(payload));
  }

  // An unexpected success comes back as text, so a failed comparison prints the answer.
  std::string failure(std::string_view operation, const char* payload) {
    Result<Json> result = run(operation, payload);
    return result.ok() ? "succeeded: " + dump_json(*result) : result.error();
  }

  std::shared_ptr<calendar_store::FakeCalendarStoreState> state_;
  calendar_store::CalendarStore store_;
};

}  // namespace zarp::calendar::reminders::testing
