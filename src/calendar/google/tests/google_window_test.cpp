/*
 * Checks how the events of a time window are read: the calendar list first, then the event pages
 * of the requested calendars, then the rules of the repeating series found in them, with the
 * events kept in a cache database. serve_calendars() tells these kinds of request apart by path,
 * and small helpers build the JSON replies. A calendar that fails is reported beside the events of
 * the others, whereas google_events turns such a failure into an error for the whole call. The
 * fixture's valid token keeps token requests out of the way.
 */
#include <atomic>
#include <map>
#include <mutex>

#include "cache_test_db.h"
#include "google_fixture.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_calendars.h"
#include "zarp/calendar/repeat/series_rule_cache.h"

namespace zarp::calendar::google {
namespace {

using testing::FakeRequest;
using testing::FakeResponse;
using testing::json_reply;

constexpr const char* kStart = "2026-01-01T00:00:00Z";
constexpr const char* kEnd = "2026-02-01T00:00:00Z";
// Only these two ids are listed, so a request for "gone" meets a calendar the account does not
// have.
constexpr const char* kList = R"({"items":[
  {"id":"work","summary":"Work","accessRole":"owner","primary":true,"timeZone":"UTC"},
  {"id":"team","summary":"Team","accessRole":"reader","timeZone":"UTC"}]})";

std::string event_json(const std::string& id, int day, const std::string& series = "") {
  char date[16];
  // The day wraps into 1 to 28, so a loop index gives a valid date: 0 becomes 01, 27 becomes 28
  // and 30 becomes 03.
  std::snprintf(date, sizeof date, "2026-01-%02d", 1 + day % 28);
  std::string e = R"({"id":")" + id + R"(","summary":"E )" + id + R"(","start":{"dateTime":")" + date +
                  R"(T09:00:00Z"},"end":{"dateTime":")" + date + R"(T10:00:00Z"})";
  // With a series the event is one occurrence of it, and its original start equals its start, so
  // it has not been moved.
  if (!series.empty())
    e += R"(,"recurringEventId":")" + series + R"(","originalStartTime":{"dateTime":")" + date + R"(T09:00:00Z"})";
  return e + "}";
}

std::string page(const std::vector<std::string>& events, const std::string& next = "") {
  std::string body = R"({"items":[)";
  for (std::size_t i = 0; i < events.size(); ++i) body += (i ? "," : "") + events[i];
  body += "]";
  // Leaving the token out is what marks the last page.
  if (!next.empty()) body += R"(,"nextPageToken":")" + next + R"(")";
  return body + "}";
}

std::string page_token_of(const std::string& target) {
  auto at = target.find("pageToken=");
  // The 10 is the length of "pageToken=". Parameters after the token are returned with it;
  // std::stoi in the caller stops at the first character that is not a digit.
  return at == std::string::npos ? "" : target.substr(at + 10);
}

class GoogleWindowTest : public testing::GoogleFixture {
 protected:
  GoogleWindowTest() { store_secret(valid_secret()); }

  // The calendar list, the given events handler per calendar, series answers.
  void serve_calendars(std::function<FakeResponse(const std::string& calendar, const FakeRequest&)> events,
                       std::function<FakeResponse(const std::string& series)> series = nullptr) {
    // The handlers are captured by value because requests arrive after this function has returned.
    serve([events, series](const FakeRequest& q) {
      const std::string prefix = "/calendar/v3/calendars/";
      if (q.target.starts_with("/calendar/v3/users/me/calendarList")) return json_reply(200, kList);
      if (!q.target.starts_with(prefix)) return json_reply(404, "{}");
      std::string rest = q.target.substr(prefix.size());
      std::string calendar = rest.substr(0, rest.find('/'));
      // The closing slash matters: a list request continues with "/events?" and goes to the events
      // handler, a single series with "/events/s1?...". Without a series handler both kinds go to
      // the events handler.
      auto events_at = rest.find("/events/");
      if (events_at != std::string::npos && series) {
        // Skips the 8 characters of "/events/", then cuts the query off: "s1?fields=..." becomes
        // "s1".
        std::string id = rest.substr(events_at + 8);
        return series(id.substr(0, id.find('?')));
      }
      return events(calendar, q);
    });
  }

  std::size_t series_requests() const {
    std::size_t n = 0;
    // Series lookups are recognised by their exact query text, so a change in the requested fields
    // or their order makes this count zero.
    for (const auto& r : requests())
      if (r.target.find("?fields=recurrence,start") != std::string::npos) ++n;
    return n;
  }

  calendar::testing::CacheTestDb db_;
};

TEST_F(GoogleWindowTest, StoresEachCalendarAndReportsTheOnesThatFailed) {
  serve_calendars([](const std::string& calendar, const FakeRequest& q) {
    if (calendar == "team") return json_reply(500, "oops");
    EXPECT_NE(q.target.find("singleEvents=true&orderBy=startTime&maxResults=250&timeMin=2026-01-01T00%3A00%3A00Z"
                            "&timeMax=2026-02-01T00%3A00%3A00Z"),
              std::string::npos)
        << q.target;
    return json_reply(200, page({event_json("a", 1), event_json("b", 2)}));
  });
  auto result = google_events_window(kStart, kEnd, {"work", "gone", "team"}, std::nullopt, *env_);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->successfulCalendarIds, std::vector<std::string>{"work"});
  ASSERT_EQ(result->events.size(), 2u);
  EXPECT_EQ(result->events[0].calendarTitle, "Work");
  ASSERT_EQ(result->failures.size(), 2u);
  // An id missing from the list has no title, so the id stands in for it. Failures keep the order
  // in which the calendars were requested.
  EXPECT_EQ(result->failures[0], (CalendarWindowFailure{"gone", "gone", errors::kCalendarGone}));
  EXPECT_EQ(result->failures[1], (CalendarWindowFailure{"team", "Team", "Google 请求失败（500）"}));
  // The two failures must not keep the good calendar from being stored.
  EXPECT_EQ(db_.count("provider = 'google' AND calendar_id = 'work'"), 2);

  // The same window read as all or nothing: the message names both failed calendars but gives only
  // the first one's reason.
  EXPECT_EQ(google_events(kStart, kEnd, {"work", "gone", "team"}, std::nullopt, *env_).error(),
            std::string("Google 日历「gone」、「Team」没有读取完整，暂不更新日程：") + errors::kCalendarGone);
}

TEST_F(GoogleWindowTest, IdsThatWouldMoveTheAddressAreNeverSent) {
  // As a path segment ".." would be folded away and the request would land on another address. The
  // series id "x/y" brings a slash of its own into the path.
  serve([](const FakeRequest& q) {
    if (q.target.starts_with("/calendar/v3/users/me/calendarList"))
      return json_reply(200, R"({"items":[{"id":"..","summary":"Dots","accessRole":"owner"},)"
                             R"({"id":"work","summary":"Work","accessRole":"owner"}]})");
    return json_reply(200, page({event_json("a", 1, "x/y")}));
  });
  auto result = google_events_window(kStart, kEnd, {"..", "work"}, std::nullopt, *env_);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->failures.size(), 1u);
  EXPECT_EQ(result->failures[0],
            (CalendarWindowFailure{"..", "Dots", std::string(calendar::errors::kGoogleBadAddress)}));
  ASSERT_EQ(result->events.size(), 1u);
  EXPECT_TRUE(result->events[0].repeatReadOnly);  // its series could not be asked for
  for (const auto& r : requests()) {
    EXPECT_EQ(r.target.find("/calendars/../"), std::string::npos) << r.target;
    // The slash must not go out percent-encoded either; the series is not asked for at all.
    EXPECT_EQ(r.target.find("x%2Fy"), std::string::npos) << r.target;
  }
}

TEST_F(GoogleWindowTest, NothingRequestedNothingDone) {
  // With the credential gone, a token lookup would fail with an error, so an ok result shows that
  // the empty request returns before it.
  ASSERT_TRUE(credentials::credential_delete(*store_, env_->places.service, credentials::kGoogleAccount).ok());
  auto result = google_events_window(kStart, kEnd, {}, std::nullopt, *env_);
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->events.empty() && result->failures.empty());
  EXPECT_TRUE(requests().empty());
}

TEST_F(GoogleWindowTest, FiveThousandEventsAreTheLimit) {
  for (bool one_more : {false, true}) {
    serve_calendars([one_more](const std::string&, const FakeRequest& q) {
      std::string token = page_token_of(q.target);
      int number = token.empty() ? 1 : std::stoi(token);
      std::vector<std::string> events;
      // Ids run from p1e0 to p20e249. They have to differ across pages for the total to come out
      // at 5000.
      for (int i = 0; i < 250; ++i)
        events.push_back(event_json("p" + std::to_string(number) + "e" + std::to_string(i), i));
      // Twenty pages of 250 make exactly 5000, and page 20 then names no successor. In the second
      // round every page names another one, so the fake never runs out and the reader has to stop
      // by itself.
      std::string next = number < 20 || one_more ? std::to_string(number + 1) : "";
      return json_reply(200, page(events, next));
    });
    auto result = google_events_window(kStart, kEnd, {"work"}, std::nullopt, *env_);
    ASSERT_TRUE(result.ok()) << result.error();
    if (one_more) {
      ASSERT_EQ(result->failures.size(), 1u);
      EXPECT_EQ(result->failures[0].error, "这段时间的日程超过 5000 条，请缩小查看范围");
    } else {
      EXPECT_EQ(result->events.size(), 5000u);
    }
  }
}

TEST_F(GoogleWindowTest, SeriesRulesAreFetchedOnceAndCached) {
  std::atomic<int> concurrent{0}, most{0};
  serve_calendars(
      [](const std::string&, const FakeRequest&) {
        std::vector<std::string> events;
        // Sixty series with two occurrences each, plus one single event, make the 121 events
        // expected below.
        for (int s = 0; s < 60; ++s) {
          events.push_back(event_json("s" + std::to_string(s) + "_1", s, "s" + std::to_string(s)));
          events.push_back(event_json("s" + std::to_string(s) + "_2", s + 7, "s" + std::to_string(s)));
        }
        events.push_back(event_json("single", 3));
        return json_reply(200, page(events));
      },
      [&](const std::string& series) {
        int now = ++concurrent;
        // Raises the recorded peak to now. A failed exchange reloads seen, so the loop also ends
        // once another thread has stored a value at least as high.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
        FakeResponse r;
        if (series == "s1") {
          r = json_reply(404, R"({"error":{"message":"Not Found"}})");
        } else {
          // s2 alone carries an EXDATE line, and s1 was answered with 404 above; the other series
          // have a plain weekly rule.
          std::string lines =
              series == "s2" ? R"(["RRULE:FREQ=WEEKLY","EXDATE:20260108T090000Z"])" : R"(["RRULE:FREQ=WEEKLY"])";
          r = json_reply(
              200, R"({"recurrence":)" + lines + R"(,"start":{"dateTime":"2026-01-01T09:00:00Z","timeZone":"UTC"}})");
        }
        r.delay = std::chrono::milliseconds(20);
        --concurrent;
        return r;
      });

  auto first = google_events_window(kStart, kEnd, {"work"}, std::nullopt, *env_);
  ASSERT_TRUE(first.ok()) << first.error();
  // There are 60 different series but at most 50 lookups per call, taken in order of appearance,
  // so s50 to s59 go without a rule.
  EXPECT_EQ(series_requests(), 50u);
  EXPECT_LE(most.load(), 6);
  // The map points into first->events, so that result must stay unchanged while the map is used.
  std::map<std::string, const RemoteEvent*> by_id;
  for (const auto& e : first->events) by_id[e.eventId] = &e;
  ASSERT_EQ(by_id.size(), 121u);
  EXPECT_TRUE(by_id["s0_1"]->repeat.has_value());
  EXPECT_EQ(by_id["s0_1"]->repeat, by_id["s0_2"]->repeat);  // one request served both
  EXPECT_FALSE(by_id["s0_1"]->repeatReadOnly);
  EXPECT_TRUE(by_id["s2_1"]->repeat.has_value());  // EXDATE: a rule, but read-only
  EXPECT_TRUE(by_id["s2_1"]->repeatReadOnly);
  EXPECT_FALSE(by_id["s1_1"]->repeat.has_value());  // the failed series
  EXPECT_TRUE(by_id["s1_1"]->repeatReadOnly);
  EXPECT_FALSE(by_id["s55_1"]->repeat.has_value());  // beyond the 50
  // An occurrence whose rule is unknown is marked read-only, whether its lookup failed or was
  // never made.
  EXPECT_TRUE(by_id["s55_1"]->repeatReadOnly);
  EXPECT_FALSE(by_id["single"]->repeatReadOnly);
  EXPECT_FALSE(by_id["single"]->repeat.has_value());

  // Within 15 minutes: the 49 cached, the failed one and the 10 left over are fetched.
  auto second = google_events_window(kStart, kEnd, {"work"}, std::nullopt, *env_);
  ASSERT_TRUE(second.ok()) << second.error();
  // 49 of the 50 lookups gave a rule to cache, which leaves 60 - 49 = 11. A failed lookup is not
  // remembered, so s1 is asked for again.
  EXPECT_EQ(series_requests(), 50u + 11u);
}

TEST_F(GoogleWindowTest, LocalWriteDuringTheFetchWins) {
  serve_calendars([this](const std::string&, const FakeRequest&) {
    // The revision moves after the read has begun and before its answer arrives, so the page may
    // be older than the local change.
    db_.bump_revision("google", "me@example.com", "work");  // the write layer changed the calendar
    return json_reply(200, page({event_json("a", 1)}));
  });
  auto result = google_events_window(kStart, kEnd, {"work"}, std::nullopt, *env_);
  // Unlike a calendar that cannot be read, this fails the whole call instead of adding an entry to
  // failures, and no event of the outdated page may reach the cache.
  EXPECT_EQ(result.error(), calendar::errors::kCacheChanged);
  EXPECT_EQ(db_.count("provider = 'google'"), 0);
}

}  // namespace
}  // namespace zarp::calendar::google
