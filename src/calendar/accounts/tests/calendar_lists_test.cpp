// The calendar lists of every provider against local fakes: the Outlook fake
// Graph, a Google Calendar API fake and a CalDAV server fake, all on the one
// test CA.
#include "zarp/calendar/accounts/calendar_lists.h"
#include "accounts_fixture.h"
#include "zarp/calendar/accounts/account_disconnect.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/generic_caldav/caldav_connection.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/calendar/google/google_tokens.h"
#include "zarp/calendar/outlook/outlook_tokens.h"
#include "zarp/credentials/calendar_credentials.h"
#include "zarp/net/net_settings.h"

namespace zarp::calendar {
namespace {

using outlook::testing::FakeRequest;
using outlook::testing::FakeResponse;
using outlook::testing::host_of;
using outlook::testing::json_reply;

constexpr const char* kGoogleCalendars = R"({"items":[
  {"id":"me@gmail.com","summary":"Me","accessRole":"owner","primary":true},
  {"id":"team","summary":"Team","accessRole":"writer"}]})";

constexpr const char* kCaldavList =
    R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)"
    R"(<d:response><d:href>/alice/work/</d:href><d:propstat><d:prop><d:displayname>Work</d:displayname>)"
    R"(<d:resourcetype><d:collection/><c:calendar/></d:resourcetype></d:prop>)"
    R"(<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>)";

class CalendarListsTest : public testing::AccountsFixture {
 protected:
  CalendarListsTest() {
    other_ = std::make_unique<net::testing::FakeHttpServer>(
        [this](const FakeRequest& r) {
          if (on_request_) on_request_(r);
          if (r.target.starts_with("/calendar/v3/users/me/calendarList")) return json_reply(200, kGoogleCalendars);
          if (r.method == "PROPFIND") {
            FakeResponse multistatus = json_reply(207, kCaldavList);
            multistatus.headers = {{"Content-Type", "application/xml"}};
            return multistatus;
          }
          return json_reply(404, "{}");
        },
        &certs_);
    provider_env_.use_transport(certs_.ca_file.string(), {graph_->connect_to_graph(), graph_->connect_to_login(),
                                                          other_->connect_to(host_of(google_calendar_api_base()))});
  }
  ~CalendarListsTest() override { other_.reset(); }

  void store_google(const std::string& scope) {
    provider_env_.store(
        credentials::kGoogleAccount,
        credentials::google_secret_to_json({"at", "rt", now_s() + 3600, "me@gmail.com", "cid", "cs", scope}));
  }
  std::string caldav_server() const { return "https://127.0.0.1:" + std::to_string(other_->port()) + "/"; }

  std::function<void(const FakeRequest&)> on_request_;
  std::unique_ptr<net::testing::FakeHttpServer> other_;
};

TEST_F(CalendarListsTest, Outlook) {
  add_two_calendars();
  store_credential(valid_credential());
  EXPECT_EQ(outlook_calendars_blocking(std::string("other@example.com"), *env_).error(), errors::kAccountChanged);
  EXPECT_TRUE(graph_->requests().empty());

  auto calendars = outlook_calendars_blocking(std::string("Me@Example.com"), *env_);
  ASSERT_TRUE(calendars.ok()) << calendars.error();
  ASSERT_EQ(calendars->size(), 2u);
  EXPECT_EQ((*calendars)[0].id, "work");
  EXPECT_TRUE((*calendars)[0].writable);

  {
    auto guard = graph_->lock();
    graph_->data().intercept = [](const FakeRequest&) -> std::optional<FakeResponse> {
      EXPECT_TRUE(bump_calendar_auth_generation(outlook::outlook_auth_lock()).ok());  // a reconnect
      return std::nullopt;
    };
  }
  EXPECT_EQ(outlook_calendars_blocking(std::nullopt, *env_).error(), outlook::errors::kAuthMoved);
}

TEST_F(CalendarListsTest, GoogleReadOnlyGrantMakesEveryCalendarReadOnly) {
  store_google("https://www.googleapis.com/auth/calendar.events");
  auto writable = google_calendars_blocking(std::nullopt, google_env());
  ASSERT_TRUE(writable.ok()) << writable.error();
  ASSERT_EQ(writable->size(), 2u);
  EXPECT_TRUE((*writable)[0].writable && (*writable)[1].writable);

  store_google("https://www.googleapis.com/auth/calendar.calendarlist.readonly");
  auto read_only = google_calendars_blocking(std::string("ME@gmail.com"), google_env());
  ASSERT_TRUE(read_only.ok()) << read_only.error();
  for (const auto& calendar : *read_only) EXPECT_FALSE(calendar.writable) << calendar.id;

  EXPECT_EQ(google_calendars_blocking(std::string("other@gmail.com"), google_env()).error(), errors::kAccountChanged);

  on_request_ = [](const FakeRequest&) {
    EXPECT_TRUE(bump_calendar_auth_generation(google::google_auth_lock()).ok());  // a connect starts
  };
  EXPECT_EQ(google_calendars_blocking(std::nullopt, google_env()).error(), errors::kAuthChanged);
}

TEST_F(CalendarListsTest, CaldavDisconnectedWhileListing) {
  const CaldavConnection connection{caldav_server(), "Alice", "pw", caldav_server() + "alice/", false};
  provider_env_.store(kCaldavCredentialAccount, caldav_connection_to_json(connection));
  const std::string label = caldav_account_label(connection);

  auto calendars = caldav_calendars_blocking(label);
  ASSERT_TRUE(calendars.ok()) << calendars.error();
  ASSERT_EQ(calendars->size(), 1u);
  EXPECT_EQ((*calendars)[0].title, "Work");
  // Names with " @ " keep their case: another case is another account.
  EXPECT_EQ(caldav_calendars_blocking("alice @ " + caldav_server()).error(), errors::kAccountChanged);

  on_request_ = [](const FakeRequest&) { EXPECT_TRUE(caldav_disconnect_task().ok()); };
  EXPECT_EQ(caldav_calendars_blocking(std::nullopt).error(), errors::kAuthChanged);
  EXPECT_EQ(caldav_calendars_blocking(std::nullopt).error(), errors::kCaldavNotConnected);
}

TEST_F(CalendarListsTest, IcloudOfAnotherAppleIdListsNothing) {
  EXPECT_EQ(icloud_calendars_task(std::nullopt).error(), credentials::errors::kICloudNotConnected);
  provider_env_.store(credentials::kICloudAccount,
                      credentials::icloud_login_to_json(
                          {"me@icloud.com", "abcd-efgh-ijkl-mnop", "https://p01-caldav.icloud.com/1/calendars/"}));
  EXPECT_EQ(icloud_calendars_task(std::string("other@icloud.com")).error(), errors::kAccountChanged);
  EXPECT_TRUE(other_->requests().empty());
}

}  // namespace
}  // namespace zarp::calendar
