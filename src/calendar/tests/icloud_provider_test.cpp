// The iCloud provider against a local HTTPS fake of iCloud's CalDAV hosts
// (test CA; the real host names sent to the fake by connect-to), answering
// with the request and reply forms the provider speaks.
#include <atomic>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cache_test_db.h"
#include "fake_http_server.h"
#include "provider_test_env.h"
#include "zarp/calendar/accounts/account_disconnect.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/icloud/icloud_memos.h"
#include "zarp/calendar/icloud/icloud_provider.h"
#include "zarp/calendar/provider/auth_locks.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::calendar {
namespace {

using net::testing::FakeHttpServer;
using net::testing::FakeRequest;
using net::testing::FakeResponse;
using testing::answer;

constexpr const char* kWellKnown = "https://caldav.icloud.com/.well-known/caldav";
constexpr const char* kHome = "https://p01-caldav.icloud.com:443/123/calendars/";
constexpr const char* kCalendar = "https://p01-caldav.icloud.com:443/123/calendars/home/";
constexpr const char* kStart = "2026-03-01T00:00:00Z";
constexpr const char* kEnd = "2026-03-08T00:00:00Z";

std::string multistatus(const std::string& body) {
  return "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
         "xmlns:CS=\"http://calendarserver.org/ns/\" xmlns:I=\"http://apple.com/ns/ical/\">" +
         body + "</multistatus>";
}

std::string response(const std::string& href, const std::string& props) {
  return "<response><href>" + href + "</href><propstat><prop>" + props +
         "</prop><status>HTTP/1.1 200 OK</status></propstat></response>";
}

std::string calendar_data(const std::string& vevents) {
  return "<C:calendar-data>BEGIN:VCALENDAR\nVERSION:2.0\n" + vevents + "END:VCALENDAR\n</C:calendar-data>";
}

// iCloud as the provider meets it: well-known redirect, principal, home,
// calendar list with tags and colours, an expanded calendar-query reply and
// the masters of its series by multiget.
struct FakeIcloud {
  std::atomic<int> ctag{1};
  std::atomic<bool> report_fails{false};
  std::atomic<bool> multiget_fails{false};

  FakeResponse operator()(const FakeRequest& r) const {
    std::string host = r.header("Host").value_or("");
    if (r.target == "/.well-known/caldav") return answer(301, "", {{"Location", "/"}});
    if (r.method == "PROPFIND" && r.target == "/")
      return answer(207, multistatus(response("/",
                                              "<current-user-principal><href>/123/principal/</href>"
                                              "</current-user-principal>")));
    if (r.method == "PROPFIND" && r.target == "/123/principal/")
      return answer(207, multistatus(response("/123/principal/", "<C:calendar-home-set><href>" + std::string(kHome) +
                                                                     "</href></C:calendar-home-set>")));
    if (r.method == "PROPFIND" && r.target == "/123/calendars/") {
      return answer(
          207, multistatus(response("/123/calendars/", "<resourcetype><collection/></resourcetype>") +
                           response("/123/calendars/home/",
                                    "<resourcetype><collection/><C:calendar/></resourcetype><displayname>Home"
                                    "</displayname><I:calendar-color>#1BADF8FF</I:calendar-color><CS:getctag>ctag-" +
                                        std::to_string(ctag.load()) +
                                        "</CS:getctag><current-user-privilege-set><privilege><write/></privilege>"
                                        "</current-user-privilege-set>")));
    }
    if (r.method == "REPORT" && r.target == "/123/calendars/home/") {
      if (r.body.find("calendar-multiget") != std::string::npos) {
        if (multiget_fails) return answer(500, "busy");
        return answer(207,
                      multistatus(response(
                          "/123/calendars/home/weekly.ics",
                          calendar_data("BEGIN:VEVENT\nUID:weekly\nDTSTART:20260302T080000Z\nDTEND:20260302T083000Z\n"
                                        "RRULE:FREQ=WEEKLY\nSUMMARY:Weekly\nEND:VEVENT\n"))));
      }
      if (report_fails) return answer(500, "  internal trouble  ");
      return answer(
          207,
          multistatus(
              "<displayname>Home</displayname>" +
              response("/123/calendars/home/lunch.ics",
                       "<getetag>\"e1\"</getetag>" +
                           calendar_data("BEGIN:VEVENT\nUID:lunch\nDTSTART:20260303T120000Z\nDTEND:20260303T130000Z\n"
                                         "SUMMARY:Lunch\nEND:VEVENT\n")) +
              response(
                  "/123/calendars/home/weekly.ics",
                  calendar_data("BEGIN:VEVENT\nUID:weekly\nRECURRENCE-ID:20260302T080000Z\n"
                                "DTSTART:20260302T080000Z\nDTEND:20260302T083000Z\nSUMMARY:Weekly\nEND:VEVENT\n"))));
    }
    return answer(404, "no route for " + host + r.target);
  }
};

class IcloudProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    env.use_transport(certs.ca_file.string(),
                      {server.connect_to("caldav.icloud.com"), server.connect_to("p01-caldav.icloud.com"),
                       server.connect_to("p02-caldav.icloud.com"), server.connect_to("caldav.icloud.com.cn")});
    env.set_icloud_well_known(kWellKnown);
  }
  void connected() {
    env.store("icloud", credentials::icloud_login_to_json({"me@icloud.com", "abcdefghijklmnop", kHome}));
  }
  size_t count(const std::string& method, const std::string& body_part = "") {
    size_t n = 0;
    for (const FakeRequest& r : server.requests())
      if (r.method == method && r.body.find(body_part) != std::string::npos) ++n;
    return n;
  }

  testing::ProviderTestEnv env;
  net::testing::TestCertificates certs = net::testing::make_test_certificates(
      env.db.folder.path / "tls",
      {"caldav.icloud.com", "p01-caldav.icloud.com", "p02-caldav.icloud.com", "caldav.icloud.com.cn"});
  std::shared_ptr<FakeIcloud> icloud = std::make_shared<FakeIcloud>();
  FakeHttpServer server{[this](const FakeRequest& r) { return (*icloud)(r); }, &certs};
};

TEST_F(IcloudProvider, ConnectDiscoversTheHomeAndStoresTheLogin) {
  auto connection = icloud_connect("  Me@iCloud.com ", "abcd-efgh ijkl\u2013mnop");
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_EQ(connection->account, "Me@iCloud.com");
  ASSERT_EQ(connection->calendars.size(), 1u);
  EXPECT_EQ(connection->calendars[0].id, kCalendar);
  EXPECT_EQ(connection->calendars[0].color, "#1BADF8");
  auto stored = credentials::icloud_login_from_json(env.stored("icloud"));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, (credentials::ICloudLogin{"Me@iCloud.com", "abcdefghijklmnop", kHome}));

  std::vector<FakeRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);  // well-known, its redirect, principal, home listing
  for (const FakeRequest& r : requests) {
    EXPECT_EQ(r.header("Authorization"), "Basic TWVAaUNsb3VkLmNvbTphYmNkZWZnaGlqa2xtbm9w");
    EXPECT_EQ(r.header("User-Agent"), "Mac OS X/10.15.7 (19H15) CalendarAgent/930");
    EXPECT_EQ(r.header("Content-Type"), "text/xml; charset=utf-8");
  }
  EXPECT_EQ(requests[0].header("Depth"), "0");
  EXPECT_EQ(requests[3].header("Depth"), "1");
  auto status = icloud_status();
  EXPECT_EQ(status->account, "Me@iCloud.com");
  EXPECT_TRUE(status->authorized);
}

TEST_F(IcloudProvider, ConnectFailuresAsIcloudGivesThem) {
  EXPECT_EQ(icloud_connect("me.icloud.com", "abcdefghijklmnop").error(), "Apple ID 需要是邮箱地址");
  EXPECT_EQ(icloud_connect("me@icloud.com", "abc-defg").error(), "应用专用密码看起来不对");
  EXPECT_TRUE(server.requests().empty());

  struct Case {
    FakeResponse well_known;
    std::string error;
  } cases[] = {
      {answer(401), std::string(kWellKnown) + ": iCloud 拒绝了这次登录。请确认 Apple ID 和应用专用密码。"},
      {answer(503, "  maintenance  "), std::string(kWellKnown) + ": iCloud 没有返回日历（HTTP 503）：maintenance"},
      {answer(500), std::string(kWellKnown) + ": iCloud 没有返回日历（HTTP 500）"},
      {answer(303, "", {{"Location", "/"}}), "iCloud 拒绝了这次登录。请确认 Apple ID 和应用专用密码。"},
      {answer(301), "iCloud 重定向没有目标"},
      {answer(302, "", {{"Location", "https://evil.example.com/"}}), "iCloud 返回了不安全的日历地址"},
      {answer(302, "", {{"Location", "/.well-known/caldav"}}), "iCloud 重定向太多次"},
      {answer(207, "<multistatus xmlns=\"DAV:\"/>"), "iCloud 没有返回账号地址"},
      {answer(207, "<multistatus", {{"Content-Length", "100"}}), "iCloud 的回复读不出来"},  // body cut
  };
  for (const Case& c : cases) {
    server.set_handler([&](const FakeRequest&) { return c.well_known; });
    EXPECT_EQ(icloud_connect("me@icloud.com", "abcdefghijklmnop").error(), c.error);
  }
  EXPECT_EQ(env.stored("icloud"), "");
}

// iCloud answers the well-known address with a redirect to a partition host
// of its own domain; every host wants the login.
TEST_F(IcloudProvider, CredentialsFollowARedirectOnlyWithinTheIcloudDomainOverHttps) {
  std::string location;
  server.set_handler([this, &location](const FakeRequest& r) {
    if (r.header("Host") == "caldav.icloud.com" && r.target == "/.well-known/caldav")
      return answer(301, "", {{"Location", location}});
    if (!r.header("Authorization")) return answer(401);
    return (*icloud)(r);
  });
  const std::string login = "Basic bWVAaWNsb3VkLmNvbTphYmNkZWZnaGlqa2xtbm9w";

  location = "https://p02-caldav.icloud.com/";
  auto connection = icloud_connect("me@icloud.com", "abcdefghijklmnop");
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_EQ(connection->calendars.size(), 1u);
  std::vector<FakeRequest> requests = server.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Host"), "p02-caldav.icloud.com");
  EXPECT_EQ(requests[1].header("Authorization"), login);

  // Anywhere else the login never goes: iCloud's other domain gets the
  // request without it, a stranger or plain http gets no request at all.
  struct Case {
    std::string location;
    std::string error;
    std::optional<std::string> second_host;
  } cases[] = {
      {"https://caldav.icloud.com.cn/",
       "https://caldav.icloud.com.cn/: iCloud 拒绝了这次登录。请确认 Apple ID 和应用专用密码。",
       "caldav.icloud.com.cn"},
      {"https://evil.example.com/", "iCloud 返回了不安全的日历地址", std::nullopt},
      {"http://p02-caldav.icloud.com/", "iCloud 返回了不安全的日历地址", std::nullopt},
  };
  for (const Case& c : cases) {
    location = c.location;
    size_t before = server.requests().size();
    EXPECT_EQ(icloud_connect("me@icloud.com", "abcdefghijklmnop").error(), c.error);
    requests = server.requests();
    ASSERT_EQ(requests.size() - before, c.second_host ? 2u : 1u) << c.location;
    EXPECT_EQ(requests[before].header("Authorization"), login);
    if (c.second_host) {
      EXPECT_EQ(requests[before + 1].header("Host"), c.second_host);
      EXPECT_FALSE(requests[before + 1].header("Authorization").has_value());
    }
  }
}

TEST_F(IcloudProvider, AConnectThatLostTheGenerationStoresNothing) {
  server.set_handler([this](const FakeRequest& r) {
    if (r.target == "/123/calendars/") {
      EXPECT_TRUE(icloud_disconnect_task().ok());
    }
    return (*icloud)(r);
  });
  EXPECT_EQ(icloud_connect("me@icloud.com", "abcdefghijklmnop").error(), "日历授权已变化，请刷新连接后重试。");
  EXPECT_EQ(env.stored("icloud"), "");
  EXPECT_EQ(icloud_status()->authorized, false);
}

TEST_F(IcloudProvider, WindowFetchUsesTagsSeriesAndColoursAndFillsTheCache) {
  connected();
  auto first = icloud_events_window(kStart, kEnd, {kCalendar}, std::string("ME@icloud.com "));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->failures.empty());
  ASSERT_EQ(first->events.size(), 2u);
  EXPECT_EQ(first->events[0].title, "Lunch");
  EXPECT_EQ(first->events[0].etag, "\"e1\"");
  EXPECT_EQ(first->events[1].title, "Weekly");
  EXPECT_TRUE(first->events[1].repeat.has_value());  // from the master the multiget returned
  for (const RemoteEvent& e : first->events) EXPECT_EQ(e.color, "#1BADF8");
  EXPECT_EQ(count("REPORT", "calendar-query"), 1u);
  EXPECT_EQ(count("REPORT", "calendar-multiget"), 1u);

  CachedEventsRequest request{kStart, kEnd, {}, {}, {}, {}, {}};
  request.apple = {{kCalendar}, std::string("me@icloud.com")};
  // Rows come back in the database's order.
  EXPECT_THAT(testing::event_values(*cached_events_read(request)), ::testing::UnorderedElementsAreArray(first->events));

  // Unchanged tag: only the tag request goes out.
  auto second = icloud_events_window(kStart, kEnd, {kCalendar}, std::nullopt);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->events, first->events);
  EXPECT_EQ(count("REPORT"), 2u);
  // The same instants written differently are another window.
  ASSERT_TRUE(icloud_events_window("2026-03-01", kEnd, {kCalendar}, std::nullopt).ok());
  EXPECT_EQ(count("REPORT", "calendar-query"), 2u);
  // A new tag asks again.
  icloud->ctag = 2;
  ASSERT_TRUE(icloud_events_window(kStart, kEnd, {kCalendar}, std::nullopt).ok());
  EXPECT_EQ(count("REPORT", "calendar-query"), 3u);
}

TEST_F(IcloudProvider, SeriesReadFailureKeepsEventsButSkipsTheMemo) {
  connected();
  icloud->multiget_fails = true;
  auto result = icloud_events_window(kStart, kEnd, {kCalendar}, std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->events.size(), 2u);
  EXPECT_FALSE(result->events[1].repeat.has_value());
  EXPECT_TRUE(result->events[1].repeatReadOnly);
  ASSERT_TRUE(icloud_events_window(kStart, kEnd, {kCalendar}, std::nullopt).ok());
  EXPECT_EQ(count("REPORT", "calendar-query"), 2u);
}

TEST_F(IcloudProvider, PerCalendarAndWholeCallFailures) {
  connected();
  icloud->report_fails = true;
  auto result = icloud_events_window(kStart, kEnd, {kCalendar}, std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->successfulCalendarIds.empty());
  ASSERT_EQ(result->failures.size(), 1u);
  EXPECT_EQ(result->failures[0],
            (CalendarWindowFailure{kCalendar, "Home",
                                   std::string(kCalendar) + ": iCloud 没有返回日历（HTTP 500）：internal trouble"}));

  EXPECT_EQ(icloud_events_window(kStart, kEnd, {"https://evil.example.com/cal/"}, std::nullopt).error(),
            "无效的 iCloud 日历地址");
  EXPECT_EQ(icloud_events_window(kStart, kEnd, {kCalendar}, std::string("other@icloud.com")).error(),
            errors::kAccountChanged);
  // An empty list still checks the login and sends the tag request.
  size_t before = server.requests().size();
  auto empty = icloud_events_window(kStart, kEnd, {}, std::nullopt);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(IcloudProvider, DotAndRelativeCalendarIdsNeverBecomeAddresses) {
  connected();
  for (const char* id : {".", "..", "home/", "../home/", "/123/calendars/home/"})
    EXPECT_EQ(icloud_events_window(kStart, kEnd, {kCalendar, id}, std::nullopt).error(), "无效的 iCloud 日历地址")
        << id;
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(IcloudProvider, LoginIsPinnedInsideAnAuditedWrite) {
  connected();
  AuditAccountScope scope(std::string("someone-else@icloud.com"));
  EXPECT_EQ(icloud_events_window(kStart, kEnd, {kCalendar}, std::nullopt).error(), errors::kAccountChanged);
}

TEST(IcloudPassword, Normalisation) {
  EXPECT_EQ(normalize_app_password(" abcd-efgh\u2010ijkl\u2011mnop\u2014qr\u3000"), "abcdefghijklmnopqr");
  EXPECT_EQ(normalize_app_password("ab\u2012cd"), "ab\u2012cd");
}

TEST(IcloudWithoutLogin, StatusSaysNotAuthorized) {
  testing::ProviderTestEnv env;
  auto status = icloud_status();
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(status->account.has_value());
  EXPECT_TRUE(status->available);
  EXPECT_FALSE(status->authorized);
  EXPECT_EQ(icloud_events_window(kStart, kEnd, {}, std::nullopt).error(), "还没有连接 iCloud");
}

// Only a missing login is "not connected"; a login that cannot be used is a
// failure the caller shows.
TEST(IcloudWithoutLogin, StatusTellsAMissingLoginFromADamagedOne) {
  testing::ProviderTestEnv env;  // one per process: the cases run in turn on its store
  const struct {
    const char* name;
    std::optional<std::string> stored;  // written before the case; none: removed
    bool authorized;
    std::string failure;  // empty: a status comes back
  } cases[] = {
      {"none", std::nullopt, false, ""},
      {"damaged", R"({"apple_id":"x"})", false, "iCloud 登录已损坏"},
      {"usable", credentials::icloud_login_to_json({"me@icloud.com", "abcdefghijklmnop", kHome}), true, ""},
      {"disconnected", std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) env.store("icloud", *c.stored);
    else ASSERT_TRUE(icloud_disconnect_task().ok());
    auto status = icloud_status();
    if (!c.failure.empty()) {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error(), c.failure);
      continue;
    }
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_TRUE(status->available);
    EXPECT_EQ(status->authorized, c.authorized);
    EXPECT_EQ(status->account.has_value(), c.authorized);
  }
}

}  // namespace
}  // namespace zarp::calendar
