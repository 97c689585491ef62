// The Google Calendar commands against the Google fake over HTTPS (its
// certificate names Google's hosts; connect-to entries send them here): the
// browser sign-in with its progress stages, status, calendar list, windows
// in both forms, cached reads, saves, occurrence and series deletes, reads of
// deleted events, and disconnect, each through the dispatcher.
#include <stdlib.h>

#include <ctime>
#include <mutex>

#include "calendar_command_fixture.h"
#include "fake_google_oauth.h"
#include "recording_channel.h"
#include "zarp/calendar/google/event_mapping.h"
#include "zarp/checkout/paths.h"
#include "zarp/credentials/calendar_credentials.h"

namespace zarp::commands::testing {
namespace {

using calendar::google::testing::FakeGoogle;
using calendar::google::testing::FakeGoogleCalendar;
using calendar::testing::WriteRows;
using dispatch::testing::RecordingChannel;
using net::testing::host_of;

constexpr const char* kAccount = "tester@example.com";
constexpr const char* kWindowStart = "2026-03-01T00:00:00Z";
constexpr const char* kWindowEnd = "2026-03-08T00:00:00Z";

// Fixture with one fake Google behind two servers: an HTTPS one that the API and token hosts are
// routed to, and a plain one for the consent page. SetUp seeds the calendars and the connection
// row but no credentials, so a test first calls store_sign_in() or goes through the browser flow.
class GoogleCommands : public CalendarCommands {
 protected:
  // The order matters: the certificates need the host names, the HTTPS server needs the
  // certificates, and the transport entries and the authorize address need the running servers.
  void SetUp() override {
    const std::string api_host = host_of(calendar::google_calendar_api_base());
    const std::string token_host = host_of(net::build_net_settings().services.google_oauth_token);
    certs = net::testing::make_test_certificates(env.db.folder.path / "tls", {api_host, token_host});
    https = std::make_unique<net::testing::FakeHttpServer>(handler(), &certs);
    consent = std::make_unique<net::testing::FakeHttpServer>(handler());
    env.use_transport(certs.ca_file.string(), {https->connect_to(api_host), https->connect_to(token_host)});
    net::NetSettings settings = net::net_settings();
    settings.services.google_oauth_authorize = consent->url("/o/oauth2/v2/auth");
    net::set_net_settings(settings);

    api.set_primary(kAccount);
    api.add_calendar("work");
    // Starts at 10:00 on 2 March, between the first and the second "Standup", so the expected
    // order of ids also checks that occurrences and single events are sorted together.
    api.put("work", Json::parse(R"({"id":"single","summary":"Review","start":{"dateTime":"2026-03-02T10:00:00Z"},
                                   "end":{"dateTime":"2026-03-02T11:00:00Z"}})"));
    // Three daily occurrences at 09:00 UTC on 2, 3 and 4 March; each is addressed by the series id
    // plus its original start, such as s1_20260303T090000Z.
    api.put("work", Json::parse(R"({"id":"s1","summary":"Standup","start":{"dateTime":"2026-03-02T09:00:00Z",
                                   "timeZone":"UTC"},"end":{"dateTime":"2026-03-02T09:30:00Z","timeZone":"UTC"},
                                   "recurrence":["RRULE:FREQ=DAILY;COUNT=3"]})"));
    Json connections = Json::object();
    connections["google"] = WriteRows::provider_entry(kAccount, "work");
    rows.connections(connections);
  }

  // Both servers call the same FakeGoogle, so what happens on the consent page is known when the
  // token host is asked for the exchange.
  net::testing::FakeHandler handler() {
    return [this](const net::testing::FakeRequest& r) { return google(r); };
  }
  // Signed in as the fake's account, without the browser.
  void store_sign_in() {
    // The expiry is one hour ahead of the clock, so the access token is still current while the
    // test runs.
    env.store(credentials::kGoogleAccount,
              credentials::google_secret_to_json({"at-1", "fake-refresh", std::time(nullptr) + 3600, kAccount, "cid",
                                                  "csecret", calendar::google_default_scope()}));
  }
  // Reads built here send the account with spaces and capitals, so each one also exercises the
  // normalised comparison.
  Json window(const std::vector<std::string>& ids) {
    return Json{{"start", kWindowStart},
                {"end", kWindowEnd},
                {"calendarIds", ids},
                {"expectedAccount", "  Tester@Example.com "}};
  }
  // A timed event in "work" without an eventId, which a save treats as new; a test adds eventId,
  // and where needed etag or recurrence, to turn it into an edit.
  Json input(const std::string& title, const std::string& start, const std::string& end) {
    return Json{{"provider", "google"}, {"calendarId", "work"}, {"title", title},
                {"start", start},       {"end", end},           {"allDay", false}};
  }
  // Asks the fake directly instead of the commands, so an expectation sees what Google holds and
  // not a cached row. An occurrence kept as cancelled reads "Standup (cancelled)"; an unknown id
  // reads "(none)".
  std::string summary(const std::string& id) {
    auto event = api.get("work", id);
    if (!event) return "(none)";
    const std::string status = event->value("status", "");
    return event->value("summary", "") + (status == "cancelled" ? " (cancelled)" : "");
  }

  // Declared before google, which is built from it, and before the servers: members are destroyed
  // in reverse order, so the servers go before the fake that their handlers call.
  FakeGoogleCalendar api;
  FakeGoogle google{api};
  net::testing::TestCertificates certs;
  std::unique_ptr<net::testing::FakeHttpServer> https;
  std::unique_ptr<net::testing::FakeHttpServer> consent;
};

#ifdef ZARP_SERVICE_TEST_HOOKS
// Needs the test hooks because the client id, the secret and the browser program are supplied
// through ZARP_TEST_ONLY_ variables.
TEST_F(GoogleCommands, TheBrowserSignInReportsItsStagesAndStoresTheConnection) {
  ::setenv("ZARP_TEST_ONLY_GOOGLE_OAUTH_CLIENT_ID", "fake-client", 1);
  ::setenv("ZARP_TEST_ONLY_GOOGLE_OAUTH_CLIENT_SECRET", "fake-secret", 1);
  ::setenv("ZARP_TEST_ONLY_BROWSER", zarp::checkout::source_path(ZARP_TEST_BROWSER).c_str(), 1);
  auto channel = std::make_shared<RecordingChannel>();
  harness.open_channel = [channel](const std::string& reference) -> std::shared_ptr<shell::Channel> {
    return reference == "__CHANNEL__:7" ? channel : nullptr;
  };

  const Json connection =
      resolved("google_connect", Json{{"locale", "en"}, {"theme", nullptr}, {"onProgress", "__CHANNEL__:7"}});
  EXPECT_EQ(connection["account"], kAccount);
  EXPECT_EQ(connection["canWrite"], true);
  EXPECT_EQ(connection["calendars"].size(), 2u);
  // The whole list is compared, so a missing, repeated or reordered stage fails.
  EXPECT_EQ(channel->messages(), (std::vector<Json>{"browser_opened", "authorization_returned", "credentials_verified",
                                                    "calendars_loaded"}));
  EXPECT_EQ(resolved("google_status", Json::object()).dump(),
            R"({"connected":true,"email":"tester@example.com","hasClient":true,"canWrite":true})");

  // Without a channel the sign-in is the same and reports nothing.
  EXPECT_EQ(resolved("google_connect", Json::object())["account"], kAccount);
  EXPECT_EQ(channel->messages().size(), 4u);
}
#endif

// The order of the steps counts: the cached reads at the end find only what the window reads
// before them stored.
TEST_F(GoogleCommands, WindowsListsAndCachedReads) {
  store_sign_in();
  const Json calendars = resolved("google_calendars", Json{{"expectedAccount", kAccount}});
  ASSERT_EQ(calendars.size(), 2u);
  EXPECT_EQ(calendars[0].size(), 7u);
  EXPECT_EQ(rejected("google_calendars", Json{{"expectedAccount", "other@example.com"}}),
            "日历账户已变化，请连接原账户后再写入或撤回。");

  // The account is compared trimmed and in lower case.
  const Json events = resolved("google_events", window({"work"}));
  // The single event plus three occurrences; the series itself isn't listed.
  ASSERT_EQ(events.size(), 4u);
  std::vector<std::string> ids;
  for (const Json& e : events) ids.push_back(e["eventId"].get<std::string>());
  EXPECT_EQ(ids,
            (std::vector<std::string>{"s1_20260302T090000Z", "single", "s1_20260303T090000Z", "s1_20260304T090000Z"}));

  // The batch form keeps what it could read: "work" delivers its four events, while the two
  // calendars that the fake doesn't have become failures, in the order asked, with the id standing
  // in as the title.
  const Json batch = resolved("google_events_batch", window({"work", "gone", "lost"}));
  EXPECT_EQ(batch["events"].size(), 4u);
  EXPECT_EQ(batch["successfulCalendarIds"], Json::array({"work"}));
  EXPECT_EQ(batch["failures"].dump(),
            R"([{"calendarId":"gone","title":"gone","error":"Google 日历已不可用，请刷新日历列表"},)"
            R"({"calendarId":"lost","title":"lost","error":"Google 日历已不可用，请刷新日历列表"}])");
  // The plain form is all or nothing: with the same ids it rejects the whole read and names both
  // failed calendars in one message.
  EXPECT_EQ(rejected("google_events", window({"work", "gone", "lost"})),
            "Google 日历「gone」、「lost」没有读取完整，暂不更新日程：Google 日历已不可用，请刷新日历列表");

  // What the windows stored, read back without the network.
  auto cached = [&](const Json& account) {
    return resolved("cached_events", Json{{"start", "2026-03-01"},
                                          {"end", "2026-03-08"},
                                          {"appleIds", Json::array()},
                                          {"googleIds", {"work"}},
                                          {"accounts", {{"google", account}}}});
  };
  EXPECT_EQ(cached("Tester@Example.com").size(), 4u);
  EXPECT_EQ(cached("other@example.com"), Json::array());
}

// One long sequence in which most steps use the state left by earlier ones, so moving a step
// changes what the later ones must expect.
TEST_F(GoogleCommands, SavesDeletesOfOneOccurrenceAndOfTheSeriesAndDisconnect) {
  store_sign_in();
  Json focus = input("Focus", "2026-03-03T13:00:00Z", "2026-03-03T14:00:00Z");
  // The client's id becomes the event's id at Google, which lets the test look the event up by a
  // known value.
  focus["clientId"] = "0123456789abcdef0123456789abcdef";
  const Json created = resolved("calendar_save_event", Json{{"input", focus}, {"expectedAccount", kAccount}});
  ASSERT_TRUE(created.is_object());
  EXPECT_EQ(created["eventId"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(summary("0123456789abcdef0123456789abcdef"), "Focus");

  Json moved = input("Focus (moved)", "2026-03-03T15:00:00Z", "2026-03-03T16:00:00Z");
  moved["eventId"] = created["eventId"];
  moved["etag"] = created["etag"];
  // This save gives the event a new version at Google, while moved still holds the etag from the
  // creation; the next save is therefore the stale one.
  EXPECT_EQ(resolved("calendar_save_event", Json{{"input", moved}})["title"], "Focus (moved)");
  EXPECT_EQ(summary("0123456789abcdef0123456789abcdef"), "Focus (moved)");
  // An edit from a stale version is refused.
  moved["title"] = "Stale";
  EXPECT_EQ(rejected("calendar_save_event", Json{{"input", moved}}), "日程已在其他设备修改，请同步后重试");

  // One occurrence: cancelled at Google, the others stay.
  const Json occurrence{{"scope", "this"}, {"seriesId", "s1"}, {"originalStartTime", "2026-03-03T09:00:00+00:00"}};
  EXPECT_EQ(resolved("calendar_delete_event", Json{{"provider", "google"},
                                                   {"calendarId", "work"},
                                                   {"eventId", "s1_20260303T090000Z"},
                                                   {"recurrence", occurrence}}),
            Json(nullptr));
  EXPECT_EQ(summary("s1_20260303T090000Z"), "Standup (cancelled)");
  EXPECT_EQ(api.instances("work", "s1").size(), 2u);

  // One occurrence changed, then the whole series removed.
  Json retitled = input("Standup (late)", "2026-03-04T10:00:00Z", "2026-03-04T10:30:00Z");
  // The id keeps the original 09:00 start although the occurrence moves to 10:00;
  // originalStartTime likewise names the slot in the series and not the new time.
  retitled["eventId"] = "s1_20260304T090000Z";
  retitled["recurrence"] =
      Json{{"scope", "this"}, {"seriesId", "s1"}, {"originalStartTime", "2026-03-04T09:00:00+00:00"}};
  EXPECT_EQ(resolved("calendar_save_event", Json{{"input", retitled}})["title"], "Standup (late)");
  EXPECT_EQ(summary("s1_20260304T090000Z"), "Standup (late)");
  // Scope "all" acts on seriesId: the first occurrence is named as the event, yet the changed one
  // of 4 March goes too.
  const Json series{{"scope", "all"}, {"seriesId", "s1"}, {"originalStartTime", "2026-03-02T09:00:00+00:00"}};
  EXPECT_EQ(resolved("calendar_delete_event", Json{{"provider", "google"},
                                                   {"calendarId", "work"},
                                                   {"eventId", "s1_20260302T090000Z"},
                                                   {"recurrence", series}}),
            Json(nullptr));
  EXPECT_TRUE(api.instances("work", "s1").empty());
  EXPECT_EQ(resolved("calendar_get_event", Json{{"provider", "google"}, {"calendarId", "work"}, {"eventId", "s1"}}),
            Json(nullptr));
  EXPECT_EQ(resolved("calendar_get_event", Json{{"provider", "google"},
                                                {"calendarId", "work"},
                                                {"eventId", "single"},
                                                {"expectedAccount", kAccount}})["title"],
            "Review");

  // After this the status has neither email nor client, and a window read is refused instead of
  // returning an empty list.
  EXPECT_EQ(resolved("google_disconnect", Json::object()), Json(nullptr));
  EXPECT_EQ(resolved("google_status", Json::object()).dump(),
            R"({"connected":false,"email":null,"hasClient":false,"canWrite":false})");
  EXPECT_EQ(rejected("google_events", window({"work"})), "还没有连接 Google 日历");
}

// The scope dialog's "Notify participants" choice arrives as the input's
// sendUpdates: Google mails the guests exactly when it was chosen, once, with
// the change's last write (a split of the series tells them only when the new
// series is complete; its earlier writes stay silent).
TEST_F(GoogleCommands, TheNotifyChoiceReachesGoogleWithTheLastWriteOfASeriesChange) {
  store_sign_in();
  struct Case {
    const char* scope;
    bool notify;
    const char* expected;  // the sendUpdates value of the change's last write
  };
  const Case cases[] = {
      {"this", true, "all"},        {"this", false, "none"}, {"following", true, "all"},
      {"following", false, "none"}, {"all", true, "all"},    {"all", false, "none"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh series for each case, guests1 to guests6, so that no case edits a series already
    // changed by another.
    const std::string series = "guests" + std::to_string(++n);
    Json stored = Json::parse(R"({"summary":"Planning","start":{"dateTime":"2026-03-02T09:00:00Z","timeZone":"UTC"},
                                 "end":{"dateTime":"2026-03-02T09:30:00Z","timeZone":"UTC"},
                                 "attendees":[{"email":"ann@example.com"}],"recurrence":["RRULE:FREQ=DAILY;COUNT=3"]})");
    stored["id"] = series;
    api.put("work", stored);
    // Moves the second of three occurrences, so "following" has an earlier part to keep and a
    // later part to change.
    Json change = input("Planning (moved)", "2026-03-03T10:00:00Z", "2026-03-03T10:30:00Z");
    change["eventId"] = series + "_20260303T090000Z";
    change["recurrence"] =
        Json{{"scope", c.scope}, {"seriesId", series}, {"originalStartTime", "2026-03-03T09:00:00+00:00"}};
    change["attendees"] = Json::parse(R"([{"email":"ann@example.com"},{"email":"bo@example.com","optional":true}])");
    change["sendUpdates"] = c.notify;
    const size_t before = api.writes().size();
    const Json saved = resolved("calendar_save_event", Json{{"input", change}, {"expectedAccount", kAccount}});
    EXPECT_EQ(saved["title"], "Planning (moved)") << c.scope;
    const std::vector<net::testing::FakeRequest> writes = api.writes();
    // Without a new write the loop below would check nothing and the case would pass.
    ASSERT_GT(writes.size(), before) << c.scope;
    // If a split made two writes after five earlier ones, index 5 must end in sendUpdates=none and
    // index 6, where i + 1 equals the size 7, in the chosen value. ends_with also requires the
    // parameter to come last in the target.
    for (size_t i = before; i < writes.size(); ++i) {
      const std::string wanted = std::string("sendUpdates=") + (i + 1 == writes.size() ? c.expected : "none");
      EXPECT_TRUE(writes[i].target.ends_with(wanted))
          << c.scope << " " << c.notify << ": " << writes[i].method << " " << writes[i].target;
    }
  }
}

}  // namespace
}  // namespace zarp::commands::testing
