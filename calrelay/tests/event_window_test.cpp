#include <gtest/gtest.h>

#include <memory>

#include "event_window.h"
#include "relay_errors.h"
#include "zarp/calendar/reminders/instant_text.h"
#include "zarp/calendar_store/fake_calendar_store.h"

namespace zarp::calrelay {
namespace {

namespace tz = calendar::tz;
using calendar_store::Access;
using calendar_store::Colour;
using calendar_store::FakeCalendarStoreState;
using calendar_store::StoreEvent;

tz::Instant at(const char* text) { return *calendar::reminders::read_instant_text(text); }

class EventWindow : public ::testing::Test {
 protected:
  EventWindow()
      : state_(std::make_shared<FakeCalendarStoreState>()), store_(calendar_store::fake_calendar_store(state_)) {
    state_->event_calendars = {{"work", "Work", Colour{0.0, 0.5, 1.0}, std::string("Local"), false},
                               {"blank", "", std::nullopt, std::nullopt, false}};
  }

  StoreEvent& add(const char* id, const char* calendar, const char* start, const char* end) {
    StoreEvent event;
    if (id) event.id = id;
    event.calendar_id = calendar;
    event.title = "Standup";
    event.start = at(start);
    event.end = at(end);
    state_->events.push_back(event);
    return state_->events.back();
  }

  Result<Json> read(const char* request) {
    return read_event_window(store_, *parse_json(request), tz::find_zone("Asia/Shanghai"));
  }
  std::string failure(const char* request) {
    Result<Json> result = read(request);
    return result.ok() ? "succeeded" : result.error();
  }

  std::shared_ptr<FakeCalendarStoreState> state_;
  calendar_store::CalendarStore store_;
};

constexpr const char* kMarch = R"("start":"2025-03-01T00:00:00+08:00","end":"2025-04-01T00:00:00+08:00")";

TEST_F(EventWindow, NothingIsLookedAtWithoutMatchingCalendars) {
  state_->event_access = Access::denied;
  for (const char* request :
       {R"({})", R"({"calendarIds":[]})", R"({"calendarIds":"work"})", R"({"calendarIds":[7]})"}) {
    Result<Json> result = read(request);
    ASSERT_TRUE(result.ok()) << request;
    EXPECT_EQ(*result, Json::array()) << request;
  }
  EXPECT_EQ(failure(R"({"calendarIds":["work"]})"), errors::kNoCalendarAccess);
  state_->event_access = Access::full;
  // Identifiers that match no calendar: no dates are parsed.
  Result<Json> none = read(R"({"calendarIds":["gone"],"start":"bad"})");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, Json::array());
}

TEST_F(EventWindow, DatesMustBeDateTimes) {
  struct Case {
    const char* request;
    std::string expected;
  };
  for (const Case& c :
       {Case{R"({"calendarIds":["work"],"start":"2025-03-01","end":"2025-04-01T00:00:00Z"})",
             "无法解析日期 2025-03-01"},
        Case{R"({"calendarIds":["work"],"end":"2025-04-01T00:00:00Z"})", "无法解析日期 "},
        Case{R"({"calendarIds":["work"],"start":"2025-03-01T00:00:00Z","end":5})", "无法解析日期 "},
        Case{R"({"calendarIds":["work"],"start":"2025-03-01 00:00:00z","end":"2025-04-01t00:00:00.5-01:00"})",
             "succeeded"}}) {
    EXPECT_EQ(failure(c.request), c.expected) << c.request;
  }
}

TEST_F(EventWindow, EventsAsRecordsInTheComputersZone) {
  StoreEvent& timed = add("e1", "work", "2025-03-07T01:30:00.9Z", "2025-03-07T02:00:00Z");
  timed.time_zone = "Europe/Berlin";
  timed.location = "Room 4, https://meet.google.com/abc-defg-hij.";
  timed.notes = "";
  timed.has_recurrence_rules = true;
  StoreEvent& all_day = add(nullptr, "blank", "2025-03-06T16:00:00Z", "2025-03-07T15:59:59Z");
  all_day.all_day = true;
  all_day.title = "   ";
  all_day.location = "   ";
  add("other", "elsewhere", "2025-03-07T01:30:00Z", "2025-03-07T02:00:00Z");

  Result<Json> events = read((std::string(R"({"calendarIds":["work","blank","work"],)") + kMarch + "}").c_str());
  ASSERT_TRUE(events.ok()) << events.error();
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ(
      dump_json((*events)[0]),
      R"({"id":"apple:e1:2025-03-07T09:30:00+08:00","eventId":"e1","provider":"apple","calendarId":"work",)"
      R"("calendarTitle":"Work","title":"Standup","start":"2025-03-07T09:30:00+08:00",)"
      R"("end":"2025-03-07T10:00:00+08:00","allDay":false,"timeZone":"Europe/Berlin",)"
      R"("location":"Room 4, https://meet.google.com/abc-defg-hij.","link":"https://meet.google.com/abc-defg-hij",)"
      R"("description":"","attendees":[],"color":"#0080FF","recurringEventId":null,"originalStartTime":null,)"
      R"("zarpTaskId":null,"zarpBlockId":null,"repeatReadOnly":true})");
  EXPECT_EQ(dump_json((*events)[1]),
            R"({"id":"apple:apple-blank-2025-03-07:2025-03-07","eventId":"apple-blank-2025-03-07","provider":"apple",)"
            R"("calendarId":"blank","calendarTitle":"Apple 日历","title":"（无标题）","start":"2025-03-07",)"
            R"("end":"2025-03-07","allDay":true,"timeZone":null,"location":null,"link":null,"description":null,)"
            R"("attendees":[],"color":null,"recurringEventId":null,"originalStartTime":null,"zarpTaskId":null,)"
            R"("zarpBlockId":null})");
}

TEST_F(EventWindow, ATimedEventWithoutZoneTakesTheComputersZone) {
  add("e1", "work", "2025-03-07T01:30:00Z", "2025-03-07T02:00:00Z");
  Result<Json> events = read((std::string(R"({"calendarIds":["work"],)") + kMarch + "}").c_str());
  ASSERT_TRUE(events.ok());
  EXPECT_EQ((*events)[0]["timeZone"], "Asia/Shanghai");
}

TEST_F(EventWindow, AtMostEightHundredEventsInTheStoresOrder) {
  for (int i = 0; i < 1000; ++i)
    add(("e" + std::to_string(i)).c_str(), "work", "2025-03-07T01:30:00Z", "2025-03-07T02:00:00Z");
  Result<Json> events = read((std::string(R"({"calendarIds":["work"],)") + kMarch + "}").c_str());
  ASSERT_TRUE(events.ok());
  ASSERT_EQ(events->size(), kMaxWindowEvents);
  EXPECT_EQ((*events)[0]["eventId"], "e0");
  EXPECT_EQ((*events)[799]["eventId"], "e799");
}

TEST(LocalTexts, TheDateAndTheOffsetOfTheComputersZone) {
  tz::Zone shanghai = tz::find_zone("Asia/Shanghai");
  EXPECT_EQ(local_date_text(at("2025-03-06T16:00:00Z"), shanghai), "2025-03-07");
  EXPECT_EQ(local_date_time_text(at("2025-03-07T01:30:00.999Z"), shanghai), "2025-03-07T09:30:00+08:00");
  EXPECT_EQ(local_date_time_text(at("2025-03-07T01:30:00Z"), tz::find_zone("UTC")), "2025-03-07T01:30:00+00:00");
  EXPECT_EQ(local_date_time_text(at("2025-07-01T12:00:00Z"), tz::find_zone("America/New_York")),
            "2025-07-01T08:00:00-04:00");
  // Before 1972 Monrovia kept -00:44:30: the text names the instant exactly.
  std::string monrovia = local_date_time_text(at("1971-06-01T12:00:00Z"), tz::find_zone("Africa/Monrovia"));
  EXPECT_EQ(monrovia, "1971-06-01T11:16:00-00:44");
  EXPECT_EQ(calendar::reminders::read_instant_text(monrovia)->seconds, at("1971-06-01T12:00:00Z").seconds);
  EXPECT_EQ(parse_request_instant("2025-03-07T01:30:00.9999Z")->nanos, 999'000'000u);
}

}  // namespace
}  // namespace zarp::calrelay
