// The Dida365 subscription provider against a local HTTPS fake of the feed
// host (test CA, the real host name sent to the fake by connect-to).
#include <atomic>

#include <gtest/gtest.h>

#include "cache_test_db.h"
#include "fake_http_server.h"
#include "provider_test_env.h"
#include "zarp/calendar/accounts/account_disconnect.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/dida/dida_feed.h"
#include "zarp/calendar/dida/dida_feed_cache.h"
#include "zarp/calendar/dida/dida_provider.h"
#include "zarp/calendar/dida/dida_subscription.h"
#include "zarp/calendar/provider/auth_locks.h"

namespace zarp::calendar {
namespace {

using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;
using testing::answer;

// The host is the real one while the fake answers for it, and the path is what the fake reports as
// the request target.
constexpr const char* kLink = "https://www.dida365.com/pub/calendar/feeds/abc/basic.ics";
constexpr const char* kStart = "2026-03-01T00:00:00Z";
constexpr const char* kEnd = "2026-03-08T00:00:00Z";
const std::vector<std::string> kIds{"dida-subscription"};

// Two events so that the window decides what comes back: task-1 is timed on 2 March, inside kStart
// to kEnd, and task-2 is an all-day event on 20 March with no DTEND, outside it. A fetch of the
// usual window therefore yields one event, and only a window around 20 March yields "Later".
std::string feed(const std::string& title = "Write report") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//dida365//EN\r\nBEGIN:VEVENT\r\nUID:task-1\r\n"
         "DTSTAMP:20260101T000000Z\r\nDTSTART:20260302T090000Z\r\nDTEND:20260302T100000Z\r\nSUMMARY:" +
         title +
         "\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:task-2\r\nDTSTAMP:20260101T000000Z\r\n"
         "DTSTART;VALUE=DATE:20260320\r\nSUMMARY:Later\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

class DidaProvider : public ::testing::Test {
 protected:
  void SetUp() override { env.use_transport(certs.ca_file.string(), {server.connect_to("www.dida365.com")}); }
  // Writes the subscription record straight to the store, so no connect request is made and
  // server.requests() still starts empty.
  void connect_stored() { env.store("dida-calendar", dida_subscription_to_json({kLink, dida_account_label(kLink)})); }
  // The member order matters: certs writes into the folder of env's database and server takes a
  // pointer to certs, so env must be built first and destroyed last.
  testing::ProviderTestEnv env;
  net::testing::TestCertificates certs =
      net::testing::make_test_certificates(env.db.folder.path / "tls", {"www.dida365.com", "dida365.com"});
  // The default answer carries an ETag, which is what lets the provider keep the feed and ask
  // conditionally the next time. Tests that need a feed without validators replace the handler.
  FakeHttpServer server{[](const FakeRequest&) { return answer(200, feed(), {{"ETag", "\"v1\""}}); }, &certs};
};

TEST_F(DidaProvider, ConnectReadsTheFeedAndStoresTheSubscription) {
  // The spaces around the link must not reach the store: the record read back below holds kLink
  // exactly.
  auto connection = dida_connect("  " + std::string(kLink) + " ");
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_EQ(connection->calendars, std::vector<RemoteCalendar>{dida_subscription_calendar()});
  EXPECT_EQ(connection->account, dida_account_label(kLink));
  EXPECT_FALSE(connection->canWrite.has_value());
  auto stored = dida_subscription_from_json(env.stored("dida-calendar"));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->url, kLink);
  EXPECT_EQ(stored->account, dida_account_label(kLink));
  EXPECT_EQ(stored->account.size(), 34u);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/pub/calendar/feeds/abc/basic.ics");
  EXPECT_EQ(server.requests()[0].header("Accept"), "text/calendar");
  EXPECT_FALSE(dida_feed_cache_peek().has_value());  // a connect leaves the feed cache alone
  EXPECT_EQ(dida_calendars(stored->account)->size(), 1u);
  // The label passed in is compared with the stored one, so a caller still holding another
  // subscription's label gets an error and not this subscription's calendar.
  EXPECT_EQ(dida_calendars(std::string("dida-feed:other")).error(), errors::kAccountChanged);
}

TEST_F(DidaProvider, ConditionalDownloadReusesTheCachedFeed) {
  connect_stored();
  std::string label = dida_account_label(kLink);
  auto first = dida_subscription_events(kStart, kEnd, kIds, label);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first->events.size(), 1u);
  EXPECT_EQ(first->events[0].title, "Write report");
  EXPECT_EQ(first->successfulCalendarIds, kIds);

  // Counts full downloads after the first. It stays 0 only if each later request carries the first
  // answer's ETag, since a request without it would also bring the title "Changed".
  std::atomic<int> full{0};
  server.set_handler([&](const FakeRequest& r) {
    if (r.header("If-None-Match") == "\"v1\"") return answer(304);
    ++full;
    return answer(200, feed("Changed"), {{"ETag", "\"v2\""}});
  });
  auto second = dida_subscription_events(kStart, kEnd, kIds, label);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->events, first->events);
  // Another window after a 304: parsed from the cached body.
  auto later = dida_subscription_events("2026-03-15T00:00:00Z", "2026-03-25T00:00:00Z", kIds, label);
  ASSERT_TRUE(later.ok()) << later.error();
  ASSERT_EQ(later->events.size(), 1u);
  EXPECT_EQ(later->events[0].title, "Later");
  EXPECT_EQ(full.load(), 0);
  // The kept parse is stored with the window it was made for, and the last call replaces it: after
  // the second window the key is 15 to 25 March, no longer 1 to 8 March.
  EXPECT_EQ(dida_feed_cache_peek()->parsed->first, *check_dida_window("2026-03-15T00:00:00Z", "2026-03-25T00:00:00Z"));

  // The cache holds the window as the feed gave it.
  CachedEventsRequest request{kStart, kEnd, {}, {}, {}, {}, {}};
  // The read asks for the first window although the last fetch was for 15 to 25 March, so storing
  // one window must leave another window's rows in place.
  request.dida = {kIds, label};
  EXPECT_EQ(testing::event_values(*cached_events_read(request)), first->events);
}

TEST_F(DidaProvider, FeedsWithoutValidatorsAreDownloadedEveryTime) {
  connect_stored();
  // The same checks run for both requests. The second is the telling one: a validator there would
  // mean something was kept from an answer that offered none.
  server.set_handler([](const FakeRequest& r) {
    EXPECT_FALSE(r.header("If-None-Match").has_value());
    EXPECT_FALSE(r.header("If-Modified-Since").has_value());
    return answer(200, feed());
  });
  // With no expected label the stored subscription is used without an account comparison.
  ASSERT_TRUE(dida_subscription_events(kStart, kEnd, kIds, std::nullopt).ok());
  ASSERT_TRUE(dida_subscription_events(kStart, kEnd, kIds, std::nullopt).ok());
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_FALSE(dida_feed_cache_peek().has_value());
}

TEST_F(DidaProvider, DownloadFailuresKeepTheCachedWindow) {
  connect_stored();
  ASSERT_TRUE(dida_subscription_events(kStart, kEnd, kIds, std::nullopt).ok());
  // The fetch above kept the feed with its ETag. Clearing it makes the downloads below
  // unconditional, so the 304 case is an unexpected answer and not a cache hit. The event rows are
  // a separate store and stay.
  clear_dida_feed_cache();
  // Each answer is paired with the message the user gets. The two large bodies sit around 8388608
  // bytes (8 * 1024 * 1024): the first is padded to 8388609, the second to 8388608 plus a
  // three-byte character, so a read that stops at 8388609 bytes ends after the first byte of that
  // character and the text is invalid.
  struct Case {
    FakeResponse response;
    const char* error;
  } cases[] = {
      {answer(404), "滴答清单订阅已过期或被撤销，请重新生成订阅链接"},
      {answer(401), "滴答清单订阅已过期或被撤销，请重新生成订阅链接"},
      {answer(403), "滴答清单订阅已过期或被撤销，请重新生成订阅链接"},
      {answer(500), "无法连接滴答清单订阅，已保留现有日程"},
      {answer(304), "滴答清单订阅返回了意外响应"},  // no validator was sent
      {answer(204), "滴答清单订阅返回了意外响应"},
      {answer(302), "滴答清单订阅重定向无效"},
      {answer(200, "<html>sign in</html>"), "滴答清单返回的日历不完整，已保留现有日程"},
      {answer(200, "BEGIN:VCALENDAR\xff\xfe END:VCALENDAR"), "滴答清单日历响应无效"},
      {answer(200, "BEGIN:VCALENDAR", {{"Content-Length", "100"}}), "滴答清单日历响应无效"},  // body cut
      // One byte over the largest feed is read and refused; a character cut
      // at the read limit is not UTF-8.
      {answer(200, feed() + std::string(8388609 - feed().size(), ' ')), "滴答清单返回的日历不完整，已保留现有日程"},
      {answer(200, feed() + std::string(8388608 - feed().size(), ' ') + "\xe6\x97\xa5"), "滴答清单日历响应无效"},
      {answer(302, "", {{"Location", "https://evil.example/feed.ics"}}), "请使用滴答清单生成的 HTTPS 订阅链接"},
  };
  for (const Case& c : cases) {
    server.set_handler([&](const FakeRequest&) { return c.response; });
    auto result = dida_subscription_events(kStart, kEnd, kIds, std::nullopt);
    ASSERT_FALSE(result.ok()) << c.error;
    EXPECT_EQ(result.error(), c.error);
  }
  // An answer with cut set maps to the unreachable error, whereas the table's body shorter than
  // its Content-Length maps to the invalid-response one.
  FakeResponse cut;
  cut.cut = true;
  server.set_handler([&](const FakeRequest&) { return cut; });
  EXPECT_EQ(dida_subscription_events(kStart, kEnd, kIds, std::nullopt).error(), errors::kDidaUnreachable);

  // After all the failures the window stored by the first fetch still holds task-1: a failed
  // download must not clear or replace rows.
  CachedEventsRequest request{kStart, kEnd, {}, {}, {}, {}, {}};
  request.dida = {kIds, dida_account_label(kLink)};
  EXPECT_EQ(cached_events_read(request)->size(), 1u);
}

TEST_F(DidaProvider, FollowsThreeRedirectsOnTheDomainButNotAFourth) {
  connect_stored();
  // Builds a handler that redirects the given number of times and then serves the feed. With 3 the
  // path is feed, /hop1, /hop2, /hop3, where /hop3 answers 200: four requests. With 4, /hop3
  // redirects once more, and that fourth redirect is refused.
  auto hops = [](int redirects) {
    return [redirects](const FakeRequest& r) {
      // The last character is the hop number only on a /hop path, so both uses below test the
      // prefix first. One digit is read, which limits the helper to nine hops.
      int hop = r.target.back() - '0';
      if (r.target.starts_with("/hop") && hop >= redirects) return answer(200, feed());
      std::string next = "/hop" + std::to_string(r.target.starts_with("/hop") ? hop + 1 : 1);
      return answer(301, "", {{"Location", next}});
    };
  };
  server.set_handler(hops(3));
  ASSERT_TRUE(dida_subscription_events(kStart, kEnd, kIds, std::nullopt).ok());
  EXPECT_EQ(server.requests().size(), 4u);
  server.set_handler(hops(4));
  EXPECT_EQ(dida_subscription_events(kStart, kEnd, kIds, std::nullopt).error(), "滴答清单订阅重定向次数过多");
}

// The refusals are made in turn from one state to the next: nothing stored, a broken record, then
// a valid one with bad arguments. The request list is checked once, after the fetches, so a
// request made by one of them would show there.
TEST_F(DidaProvider, RefusalsBeforeAnyRequest) {
  EXPECT_EQ(dida_subscription_events(kStart, kEnd, kIds, std::nullopt).error(), errors::kDidaUnavailable);
  EXPECT_EQ(dida_calendars(std::nullopt).error(), errors::kDidaUnavailable);
  // The record lacks its account member, so it cannot be read and the user is told to connect
  // again.
  env.store("dida-calendar", R"({"url":"https://www.dida365.com/x.ics"})");
  EXPECT_EQ(dida_subscription_events(kStart, kEnd, kIds, std::nullopt).error(), "保存的滴答清单订阅无效，请重新连接");
  connect_stored();
  EXPECT_EQ(dida_subscription_events(kStart, kEnd, kIds, std::string("dida-feed:000")).error(),
            errors::kAccountChanged);
  EXPECT_EQ(dida_subscription_events(kStart, kEnd, {"other"}, std::nullopt).error(), "未知的滴答清单订阅日历");
  // An empty calendar list is answered before the window is looked at, so even an unreadable start
  // date gives an empty success.
  auto empty = dida_subscription_events("not a date", kEnd, {}, std::nullopt);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->events.empty() && empty->successfulCalendarIds.empty());
  EXPECT_EQ(dida_subscription_events(kEnd, kStart, kIds, std::nullopt).error(), "日期范围无效");
  EXPECT_TRUE(server.requests().empty());
  // The allowed domain is only the front part of this host name, so a check by prefix or substring
  // would let it through.
  EXPECT_EQ(dida_connect("https://dida365.com.evil.example/x.ics").error(), "请使用滴答清单生成的 HTTPS 订阅链接");
  // The array form of a stored subscription reads too.
  env.store("dida-calendar", "[\"" + std::string(kLink) + "\",\"" + dida_account_label(kLink) + "\"]");
  EXPECT_TRUE(dida_calendars(dida_account_label(kLink)).ok());
}

// Each handler changes the stored state while the provider waits for its answer. That places the
// change between the provider's first look at the store and its write, the gap the later check has
// to cover.
TEST_F(DidaProvider, AConnectOrSwitchDuringTheDownloadStoresNothing) {
  // A disconnect while the connect downloads.
  server.set_handler([](const FakeRequest&) {
    EXPECT_TRUE(dida_disconnect_task().ok());
    return answer(200, feed());
  });
  EXPECT_EQ(dida_connect(kLink).error(), "日历授权已变化，请刷新连接后重试。");
  EXPECT_EQ(env.stored("dida-calendar"), "");
  // Two connects: the one that finishes second loses.
  int calls = 0;
  server.set_handler([&](const FakeRequest&) {
    // The outer connect makes call 1, whose handler runs a whole second connect. That one makes
    // call 2, skips this branch and stores its record first, so the outer connect finds the
    // authorization changed and fails.
    if (++calls == 1) {
      EXPECT_TRUE(dida_connect(kLink).ok());
    }
    return answer(200, feed());
  });
  EXPECT_EQ(dida_connect(kLink).error(), errors::kAuthChanged);
  EXPECT_EQ(dida_subscription_from_json(env.stored("dida-calendar"))->url, kLink);

  // The subscription is replaced while a window fetch downloads: the old
  // feed's events are dropped.
  connect_stored();
  // The new link has a different label, so events of the old feed would be filed under an account
  // that is no longer connected. The row count below shows none were written.
  server.set_handler([&](const FakeRequest&) {
    env.store("dida-calendar", dida_subscription_to_json({"https://www.dida365.com/other.ics",
                                                          dida_account_label("https://www.dida365.com/other.ics")}));
    return answer(200, feed());
  });
  EXPECT_EQ(dida_subscription_events(kStart, kEnd, kIds, std::nullopt).error(),
            "同步期间滴答清单订阅已更换，请重新同步");
  EXPECT_EQ(env.db.count(), 0);
}

TEST(DidaSubscriptionRecord, RefusesAMemberGivenTwiceAndIgnoresOthers) {
  // The columns in the duplicate errors point at the closing quote of the repeated name: in the
  // fourth case the second "url" spans columns 26 to 30, and in the fifth the second "account"
  // spans 26 to 34. Unknown members may repeat, also inside their own values.
  struct Case {
    std::string_view text;
    std::string outcome;  // the url read, or the failure
  } cases[] = {
      {R"({"url":"u","account":"a"})", "u"},
      {R"(["u","a"])", "u"},
      {R"({"x":1,"url":"u","x":{"y":1,"y":2},"account":"a"})", "u"},
      {R"({"url":"u","account":"a","url":"v"})", "duplicate field `url` at line 1 column 30"},
      {R"({"url":"u","account":"a","account":"b"})", "duplicate field `account` at line 1 column 34"},
      {R"({"url":"u"})", "missing field `account`"},
  };
  for (const auto& c : cases) {
    auto read = dida_subscription_from_json(c.text);
    EXPECT_EQ(read.ok() ? read->url : read.error(), c.outcome) << c.text;
  }
}

}  // namespace
}  // namespace zarp::calendar
