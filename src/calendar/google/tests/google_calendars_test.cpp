/*
 * Checks how calendar lists are read from canned HTTP replies: which entries are kept, how they
 * are ordered, when paging ends and how failures are worded. Two further tests need no server: one
 * for the message that combines failed calendar windows, one for the age limit of cached series
 * rules, driven by time points passed in instead of waiting.
 */
#include "zarp/calendar/google/google_calendars.h"
#include "google_fixture.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_requests.h"
#include "zarp/calendar/repeat/series_rule_cache.h"

namespace zarp::calendar::google {
namespace {

using namespace std::chrono_literals;
using testing::FakeRequest;
using testing::json_reply;

class GoogleCalendarListTest : public testing::GoogleFixture {};

std::string entry(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id + R"(")" + extra + "}";
}

TEST_F(GoogleCalendarListTest, MapsFiltersAndSorts) {
  serve([](const FakeRequest&) {
    // Four entries go in and three come out: the free/busy one is dropped but still supplies the
    // primary id. An entry without a summary takes its id as title.
    return json_reply(
        200,
        R"({"items":[)" +
            entry("w",
                  R"(,"summary":"home","accessRole":"writer","backgroundColor":"#aabbcc","timeZone":"Asia/Shanghai")") +
            "," + entry("busy", R"(,"summary":"Busy","accessRole":"freeBusyReader","primary":true)") + "," +
            entry("none", R"(,"summary":"Work")") + "," + entry("id-only", R"(,"accessRole":"reader")") + "]}");
  });
  auto list = google_list_calendars("tok", *env_);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list->primary_id, "busy");  // primary even though it is not listed
  ASSERT_EQ(list->calendars.size(), 3u);
  EXPECT_EQ(list->calendars[0].title, "Work");  // byte order: upper case first
  EXPECT_FALSE(list->calendars[0].writable);    // no access role
  EXPECT_EQ(list->calendars[1].title, "home");
  EXPECT_TRUE(list->calendars[1].writable);
  EXPECT_EQ(list->calendars[1].color, "#aabbcc");
  EXPECT_EQ(list->calendars[1].timeZone, "Asia/Shanghai");
  EXPECT_EQ(list->calendars[2].title, "id-only");
  EXPECT_EQ(requests().at(0).target, "/calendar/v3/users/me/calendarList?maxResults=250");
}

TEST_F(GoogleCalendarListTest, StopsAfterTenPagesWithoutFailing) {
  serve([](const FakeRequest& q) {
    // "pageToken=p" is 11 characters long, so the number starts at at + 11. Each reply names a
    // further page, so the listing ends only if the client stops by itself.
    auto at = q.target.find("pageToken=p");
    int page = at == std::string::npos ? 1 : std::stoi(q.target.substr(at + 11));
    return json_reply(200, R"({"items":[)" + entry("c" + std::to_string(page)) + R"(],"nextPageToken":"p)" +
                               std::to_string(page + 1) + R"("})");
  });
  auto list = google_list_calendars("tok", *env_);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list->calendars.size(), 10u);
  EXPECT_EQ(requests().size(), 10u);
}

TEST_F(GoogleCalendarListTest, Failures) {
  serve([](const FakeRequest&) { return json_reply(200, R"({"items":[{"summary":"no id"}]})"); });
  // rfind with position 0 is a prefix test: the message may go on after the fixed text.
  EXPECT_EQ(google_list_calendars("tok", *env_).error().rfind(errors::kUnreadableCalendarReply, 0), 0u);
  serve([](const FakeRequest&) { return json_reply(401, R"({"error":{"message":"Invalid Credentials"}})"); });
  EXPECT_EQ(google_list_calendars("tok", *env_).error(), "Google 请求失败（401）：Invalid Credentials");
}

TEST(GoogleWindowFailure, CombinedText) {
  EXPECT_EQ(combined_window_failure({{"a", "A", "first"}}), "Google 日历「A」没有读取完整，暂不更新日程：first");
  // Both titles are listed, but only the first failure's reason is given.
  EXPECT_EQ(combined_window_failure({{"a", "A", "first"}, {"b", "B", "second"}}),
            "Google 日历「A」、「B」没有读取完整，暂不更新日程：first");
}

TEST(SeriesRuleCache, EntriesLiveFifteenMinutes) {
  // The cache outlives a single test, so it starts from empty here.
  series_rule_cache_clear();
  const auto t0 = std::chrono::steady_clock::now();
  const SeriesRuleKey key{"google", "me@example.com", "cal", "s1"};
  SeriesRepeat repeat{RepeatRule{std::string("daily")}, true};
  series_rule_cache_store(key, repeat, t0);
  EXPECT_EQ(series_rule_cache_lookup(key, t0 + 899s), repeat);
  EXPECT_EQ(series_rule_cache_lookup(key, t0 - 1s), repeat);  // clock before the store: still counts
  // The limit is exclusive: an entry aged 899 s is a hit, one aged exactly 900 s a miss.
  EXPECT_FALSE(series_rule_cache_lookup(key, t0 + 900s));
  EXPECT_FALSE(series_rule_cache_lookup(SeriesRuleKey{"outlook", "me@example.com", "cal", "s1"}, t0));

  // A later store drops what has aged out.
  series_rule_cache_store(SeriesRuleKey{"google", "me@example.com", "cal", "s2"}, SeriesRepeat{}, t0 + 900s);
  // This same time was a hit before the later store, so a miss now shows that the entry was
  // removed and not just judged too old.
  EXPECT_FALSE(series_rule_cache_lookup(key, t0 - 1s));
  EXPECT_EQ(series_rule_cache_lookup(SeriesRuleKey{"google", "me@example.com", "cal", "s2"}, t0 + 901s),
            SeriesRepeat{});
}

}  // namespace
}  // namespace zarp::calendar::google
