// Event windows from the fake Graph into the event cache: calendarView per
// calendar with paging, series rules through the shared cache, failures per
// calendar and for the whole fetch.
#include "zarp/calendar/outlook/outlook_window.h"
#include "outlook_fixture.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/cache_keys.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/outlook/graph_address.h"
#include "zarp/calendar/outlook/outlook_graph.h"
#include "zarp/calendar/outlook/outlook_tokens.h"
#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/repeat/series_rule_cache.h"

namespace zarp::calendar::outlook {
namespace {

using testing::FakeGraph;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::graph_event;
using testing::json_reply;
using testing::kEnd;
using testing::kStart;

// Fetches event windows through outlook_fetch_event_window and compares the result, the requests
// the fake recorded and the rows left in the cache. The fixture stores a valid sign-in and two
// calendars; with_graph then adds events, series masters or an intercept, which must happen before
// the fetch. An intercept answers a request itself or returns nullopt to let the fake answer.
// Trouble with a single calendar is listed in failures, whereas a changed sign-in or a competing
// cache write fails the whole fetch.
const std::vector<std::string> kWorkAndTeam{"work", "team"};

// day(2) gives "2026-01-02T09:00:00". The text has no zone suffix, as Graph sends the zone of an
// event time in a separate member.
std::string day(int d, const char* time = "09:00:00") {
  char text[32];
  std::snprintf(text, sizeof text, "2026-01-%02dT%s", d, time);
  return text;
}

// An endless weekly pattern on one weekday. The range starts on 5 January 2026, a Monday, so
// "monday" agrees with it, and the tests expect it to be read as the plain "week" rule.
Json weekly_on(const char* weekday) {
  return parse_json(std::string(R"({"pattern":{"type":"weekly","interval":1,"daysOfWeek":[")") + weekday +
                    R"("],"firstDayOfWeek":"sunday"},"range":{"type":"noEnd","startDate":"2026-01-05"}})")
      .value();
}

class OutlookWindowTest : public testing::OutlookFixture {
 protected:
  OutlookWindowTest() {
    store_credential(valid_credential());
    add_two_calendars();
  }
  // The change runs with the lock held, so a request sees either none of it or the whole of it.
  void with_graph(const std::function<void(FakeGraph::Data&)>& change) {
    auto guard = graph_->lock();
    change(graph_->data());
  }
  Result<CalendarWindowResult> fetch(const std::vector<std::string>& ids = kWorkAndTeam) {
    return outlook_fetch_event_window(kStart, kEnd, ids, std::nullopt, *env_);
  }
  // The account is part of the condition, so rows cached under a different account would not be
  // counted.
  int64_t cached(const std::string& calendar) {
    return provider_env_.db.count("provider='outlook' AND account='me@example.com' AND calendar_id='" + calendar + "'");
  }
};

TEST_F(OutlookWindowTest, EachCalendarsWindowPageByPageIntoTheCache) {
  with_graph([](FakeGraph::Data& g) {
    g.page_size = 3;
    for (int d = 2; d <= 8; ++d)
      g.events["work"].push_back(graph_event("w" + std::to_string(d), day(d), day(d, "10:00:00")));
    // It starts after the window's end on 1 February, so it must show up neither in the result nor
    // in the cache.
    g.events["work"].push_back(graph_event("outside", "2026-02-03T09:00:00", "2026-02-03T10:00:00"));
    Json cancelled = graph_event("cancelled", day(9), day(9, "10:00:00"));
    // By its dates this event belongs to the window, but a cancelled event must be left out: the
    // counts below are seven for "work", not eight.
    cancelled["isCancelled"] = true;
    g.events["work"].push_back(cancelled);
    g.events["team"] = {graph_event("t1", day(20), day(20, "11:00:00"))};
  });
  auto result = fetch();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->failures.empty());
  EXPECT_EQ(result->successfulCalendarIds, kWorkAndTeam);
  // Seven events of "work" and one of "team", in the order the calendars were asked for and,
  // within a calendar, the order Graph served them.
  ASSERT_EQ(result->events.size(), 8u);
  EXPECT_EQ(result->events[0].eventId, "w2");
  EXPECT_EQ(result->events[6].eventId, "w8");
  EXPECT_EQ(result->events[7].eventId, "t1");
  const RemoteEvent& first = result->events[0];
  // The id joins provider, calendar and event id, so equal event ids in two calendars stay apart.
  EXPECT_EQ(first.id, "outlook:work:w2");
  EXPECT_EQ(first.provider, "outlook");
  EXPECT_EQ(first.calendarTitle, "Work");
  EXPECT_EQ(first.start, "2026-01-02T09:00:00+00:00");
  EXPECT_EQ(first.etag, "W/\"w2\"");  // "@odata.etag" copied on the way
  EXPECT_FALSE(first.repeat);

  // Seven events in the window, three a page: three calendarView pages.
  auto views = graph_->graph_requests("/v1.0/me/calendars/work/calendarView");
  ASSERT_EQ(views.size(), 3u);
  // The $expand text is cut out of outlook_restore_id_filter by dropping its first ten characters,
  // "x?$expand=". Both requests must expand the same marks, and this keeps the expectation in step
  // with that function.
  EXPECT_EQ(views[0].target,
            "/v1.0/me/calendars/work/calendarView?startDateTime=2026-01-01T00%3A00%3A00Z"
            "&endDateTime=2026-02-01T00%3A00%3A00Z&$expand=" +
                calendar::outlook_restore_id_filter("x").substr(std::string("x?$expand=").size()));
  // The pages start at 0, 3 and 6, so the third request skips six. Counting the cancelled event as
  // an eighth would not change that.
  EXPECT_TRUE(views[2].target.ends_with("&$skip=6"));
  EXPECT_EQ(cached("work"), 7);
  EXPECT_EQ(cached("team"), 1);

  // The window read back from the cache alone.
  CachedEventsRequest read{kStart, kEnd, {}, {}, {kWorkAndTeam, testing::kAccount}, {}, {}};
  auto back = cached_events_read(read);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->size(), 8u);
}

TEST_F(OutlookWindowTest, ACalendarThatIsGoneFailsAlone) {
  with_graph([](FakeGraph::Data& g) { g.events["work"] = {graph_event("w1", day(2), day(2, "10:00:00"))}; });
  auto result = fetch({"gone", "work"});
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->failures.size(), 1u);
  // The middle member is the calendar's title. No calendar in the list has this id, so the id
  // stands in for it; compare "Team" in the next test.
  EXPECT_EQ(result->failures[0], (CalendarWindowFailure{"gone", "gone", errors::kCalendarGone}));
  EXPECT_EQ(result->successfulCalendarIds, std::vector<std::string>{"work"});
  EXPECT_EQ(cached("work"), 1);

  // The single-window command rejects with the first failure; the other
  // calendar is cached all the same.
  provider_env_.db.exec("DELETE FROM remote_events");
  // The cached rows were deleted just before, so the one row counted afterwards must come from
  // this call, although the call as a whole returns an error.
  EXPECT_EQ(outlook_events_task(kStart, kEnd, {"work", "gone"}, std::nullopt, *env_).error(), errors::kCalendarGone);
  EXPECT_EQ(cached("work"), 1);
  auto events = outlook_events_task(kStart, kEnd, {"work"}, std::nullopt, *env_);
  ASSERT_TRUE(events.ok());
  EXPECT_EQ(events->size(), 1u);
}

TEST_F(OutlookWindowTest, RequestFailuresOfOneCalendar) {
  with_graph([](FakeGraph::Data& g) {
    g.events["work"] = {graph_event("w1", day(2), day(2, "10:00:00"))};
    g.events["team"] = {graph_event("t1", day(3), day(3, "10:00:00"))};
    g.intercept = [](const FakeRequest& r) -> std::optional<FakeResponse> {
      // The trailing slash limits the refusal to requests below "team". The calendar list itself
      // still gets through, which is how the failure can carry the title "Team".
      if (!r.target.starts_with("/v1.0/me/calendars/team/")) return std::nullopt;
      FakeResponse throttled = json_reply(429, "{}");
      throttled.headers.push_back({"Retry-After", "7"});
      return throttled;
    };
  });
  auto result = fetch();
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->failures.size(), 1u);
  // The 7 in the message comes from the Retry-After header, so the user is told how long to wait.
  EXPECT_EQ(result->failures[0], (CalendarWindowFailure{"team", "Team", "Outlook 请求过于频繁，请在 7 秒后重试"}));
  EXPECT_EQ(result->successfulCalendarIds, std::vector<std::string>{"work"});
  EXPECT_EQ(cached("team"), 0);
}

TEST_F(OutlookWindowTest, NoCalendarsStillChecksTheSignIn) {
  auto result = fetch({});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->events.empty());
  EXPECT_TRUE(result->failures.empty());
  // With nothing to fetch, the calendar list is still requested once, so a sign-in that no longer
  // works would not pass as an empty success.
  EXPECT_EQ(graph_->graph_requests("/v1.0/me/calendars").size(), 1u);
}

TEST_F(OutlookWindowTest, SeriesRulesFiftyAtATimeAndRemembered) {
  with_graph([](FakeGraph::Data& g) {
    // Sixty series with two occurrences each make 120 events. A fetch asks for at most fifty
    // masters, one request per series and not per occurrence, so s0 to s49 are asked for now and
    // s50 to s59 have to wait.
    for (int i = 0; i < 60; ++i) {
      const std::string series = "s" + std::to_string(i);
      g.events["work"].push_back(graph_event(series + "-a", day(5), day(5, "10:00:00"), series));
      g.events["work"].push_back(graph_event(series + "-b", day(12), day(12, "10:00:00"), series));
      if (i != 7) g.series[series] = weekly_on("monday");  // s7's master is gone
    }
    g.series["s3"] = Json();  // no recurrence at all
    // Large enough for the 120 events to fit on one page, which keeps paging out of this test.
    g.page_size = 1000;
  });
  auto first = fetch({"work"});
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first->events.size(), 120u);
  EXPECT_EQ(graph_->graph_requests("/v1.0/me/calendars/work/events/").size(), 50u);
  auto event_of = [](const CalendarWindowResult& r, const std::string& id) {
    // The result of the search is dereferenced without a check, so the id must be among the
    // fetched events.
    return *std::find_if(r.events.begin(), r.events.end(), [&](const RemoteEvent& e) { return e.eventId == id; });
  };
  EXPECT_EQ(event_of(*first, "s0-a").repeat, RepeatRule(std::string("week")));
  // With a known rule the event can be repeated and edited. Without one it is marked read-only, so
  // a rule the program could not read is not overwritten.
  EXPECT_FALSE(event_of(*first, "s0-b").repeatReadOnly);
  EXPECT_EQ(event_of(*first, "s0-b").recurringEventId, "s0");
  for (const char* id : {"s7-a", "s3-a", "s55-a"}) {  // gone, none, beyond the fifty
    EXPECT_FALSE(event_of(*first, id).repeat) << id;
    EXPECT_TRUE(event_of(*first, id).repeatReadOnly) << id;
  }
  const FakeRequest one = graph_->graph_requests("/v1.0/me/calendars/work/events/s0?")[0];
  EXPECT_EQ(one.target, "/v1.0/me/calendars/work/events/s0?$select=recurrence");

  // Within 15 minutes the fifty come from the cache (the missing master's
  // answer too) and the other ten are asked for now.
  auto second = fetch({"work"});
  ASSERT_TRUE(second.ok()) << second.error();
  // The count covers both fetches: fifty from the first and ten from the second. Asking again for
  // s3 or s7 would push it above sixty.
  EXPECT_EQ(graph_->graph_requests("/v1.0/me/calendars/work/events/").size(), 60u);
  EXPECT_EQ(event_of(*second, "s55-a").repeat, RepeatRule(std::string("week")));
  EXPECT_TRUE(event_of(*second, "s7-a").repeatReadOnly);
}

TEST_F(OutlookWindowTest, AFailedSeriesRequestIsNotRemembered) {
  std::atomic<int> refused{0};
  with_graph([&refused](FakeGraph::Data& g) {
    g.events["work"] = {graph_event("o1", day(5), day(5, "10:00:00"), "s1")};
    g.series["s1"] = weekly_on("monday");
    g.intercept = [&refused](const FakeRequest& r) -> std::optional<FakeResponse> {
      // The counter goes up just for requests about s1, since the left side of the || is tested
      // first. The first such request sees 0 and gets the 500; the second sees 1 and is passed on
      // to the fake.
      if (r.target.find("/events/s1") == std::string::npos || refused++ > 0) return std::nullopt;
      return json_reply(500, "{}");
    };
  });
  auto first = fetch({"work"});
  ASSERT_TRUE(first.ok()) << first.error();
  // A failed series request does not fail the calendar: the event is kept, but without a rule and
  // read-only.
  EXPECT_TRUE(first->successfulCalendarIds.size() == 1 && first->events[0].repeatReadOnly);
  EXPECT_FALSE(first->events[0].repeat);
  auto second = fetch({"work"});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->events[0].repeat, RepeatRule(std::string("week")));
  // One request per fetch. A remembered failure would have left this at 1, unlike the missing
  // master s7 above, whose answer is remembered.
  EXPECT_EQ(refused.load(), 2);
}

TEST_F(OutlookWindowTest, IdsThatWouldMoveTheAddressAreNeverSent) {
  with_graph([](FakeGraph::Data& g) {
    // The calendar is in the list, so the failure can show its title, and the refusal must come
    // from the id itself, not from the calendar being unknown.
    g.calendars.push_back(testing::graph_calendar("..", "Dots"));
    // In a URL path ".." steps up a level, so this series id would turn the request for the master
    // into one for something else.
    g.events["work"] = {graph_event("o1", day(5), day(5, "10:00:00"), "../../../users/x")};
  });
  auto result = fetch({"..", "work"});
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->failures.size(), 1u);
  EXPECT_EQ(result->failures[0], (CalendarWindowFailure{"..", "Dots", std::string(calendar::errors::kOutlookBadId)}));
  ASSERT_EQ(result->events.size(), 1u);
  EXPECT_TRUE(result->events[0].repeatReadOnly);  // its series could not be asked for
  for (const auto& r : graph_->requests()) EXPECT_EQ(r.target.find(".."), std::string::npos) << r.target;
}

TEST_F(OutlookWindowTest, AReconnectDuringTheFetchFailsTheWholeFetch) {
  with_graph([](FakeGraph::Data& g) {
    g.events["work"] = {graph_event("w1", day(2), day(2, "10:00:00"))};
    g.intercept = [](const FakeRequest& r) -> std::optional<FakeResponse> {
      if (r.target.find("/work/calendarView") != std::string::npos) {
        // The bump comes while the first page of "work" is on its way. The fake still answers
        // normally, so the fetch has to notice the new generation by itself.
        EXPECT_TRUE(bump_calendar_auth_generation(outlook_auth_lock()).ok());  // a connect starts
      }
      return std::nullopt;
    };
  });
  EXPECT_EQ(fetch().error(), errors::kAuthMoved);
  // The page that did arrive is not cached, because it was read under a sign-in that has since
  // changed.
  EXPECT_EQ(cached("work"), 0);
  // "work" comes first in the list, so the absence of requests for "team" shows that the fetch
  // stopped there and did not record one failure and go on.
  EXPECT_TRUE(graph_->graph_requests("/v1.0/me/calendars/team/").empty());
}

TEST_F(OutlookWindowTest, ALocalWriteDuringTheFetchWins) {
  with_graph([this](FakeGraph::Data& g) {
    g.events["work"] = {graph_event("w1", day(2), day(2, "10:00:00"))};
    g.intercept = [this](const FakeRequest& r) -> std::optional<FakeResponse> {
      if (r.target.find("/work/calendarView") != std::string::npos)
        provider_env_.db.bump_revision("outlook", "me@example.com", "work");  // a save lands meanwhile
      return std::nullopt;
    };
  });
  // The page may have been read before the save, so storing it could put older data over the
  // newer. The moved revision makes the fetch give up instead.
  EXPECT_EQ(fetch({"work"}).error(), calendar::errors::kCacheChanged);
  EXPECT_EQ(cached("work"), 0);
}

TEST_F(OutlookWindowTest, AnotherAccountIsRefusedBeforeAnyRequest) {
  EXPECT_EQ(outlook_fetch_event_window(kStart, kEnd, kWorkAndTeam, std::string("other@example.com"), *env_).error(),
            calendar::errors::kAccountChanged);
  // The account is compared before the calendar list is read, so not even that request goes out.
  EXPECT_TRUE(graph_->requests().empty());
}

}  // namespace
}  // namespace zarp::calendar::outlook
