// The generic CalDAV provider against a real server (Radicale): discovery
// from the server address, the calendar list, and windows of plain, all-day,
// recurring (with an override and an EXDATE) and cancelled events filled
// into the event cache.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "cache_test_db.h"
#include "provider_test_env.h"
#include "radicale_server.h"
#include "zarp/calendar/accounts/calendar_lists.h"
#include "zarp/calendar/audit/account_guard.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/caldav/dav_xml.h"
#include "zarp/calendar/generic_caldav/caldav_provider.h"
#include "zarp/calendar/generic_caldav/caldav_request.h"

namespace zarp::calendar {
namespace {

// Drives connecting, calendar listing and event windows of the generic CalDAV provider against a
// Radicale account that the fixture fills with two calendars and six resources. A test that
// fetches first runs caldav_connect_flow, because the window and list calls work from the
// connection it leaves in the test store. Fetched events are compared with the expected ones and
// then with what the event cache gives back. The tests after the fixture need no server: they
// compare the request bodies and the errors for an absent or damaged stored connection.
constexpr const char* kStart = "2026-03-01T00:00:00Z";
constexpr const char* kEnd = "2026-03-08T00:00:00Z";

// The body is spliced in unchanged, so it must consist of whole components that each end in CRLF.
// Two vevent() texts joined with "+" land in one resource, which is how a series and its override
// travel together.
std::string vcalendar(const std::string& body) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zarp tests//EN\r\n" + body + "END:VCALENDAR\r\n";
  return text;
}

// The last property line must end in CRLF too, or END:VEVENT would run into it. DTSTAMP is added
// here because iCalendar requires it in each event.
std::string vevent(const std::string& lines) {
  return "BEGIN:VEVENT\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

// GoogleTest builds a new fixture object for each test, so a test may delete a resource or store a
// connection without disturbing the next one.
class CaldavRadicale : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the first request: the provider takes HTTPS addresses, and the transport
    // needs the test server's CA file to accept its certificate.
    env.use_transport(server.ca_file().string());
    // The colour is set with eight digits and read back as "#FF8800", so the connect test also
    // covers dropping the last two.
    work = server.add_calendar("work", "Work", "#FF8800FF");
    personal = server.add_calendar("personal", "Personal");
    server.put_resource("work", "standup.ics",
                        vcalendar(vevent("UID:standup\r\nDTSTART:20260302T090000Z\r\nDTEND:20260302T093000Z\r\n"
                                         "SUMMARY:Standup\r\nLOCATION:Room 1\r\n")));
    // DTEND of a date-only event is exclusive: 3 to 4 March is the single day 3 March.
    server.put_resource("work", "holiday.ics",
                        vcalendar(vevent("UID:holiday\r\nDTSTART;VALUE=DATE:20260303\r\nDTEND;VALUE=DATE:20260304\r\n"
                                         "SUMMARY:Holiday\r\n")));
    // Twenty daily occurrences run from 1 to 20 March, and seven of them fall on 1 to 7 March. The
    // EXDATE removes 4 March and the override moves 5 March from 18:00 to 19:30, so the window
    // should give five "Gym" events and one "Gym (late)".
    server.put_resource("work", "gym.ics",
                        vcalendar(vevent("UID:gym\r\nDTSTART:20260301T180000Z\r\nDTEND:20260301T190000Z\r\n"
                                         "RRULE:FREQ=DAILY;COUNT=20\r\nEXDATE:20260304T180000Z\r\nSUMMARY:Gym\r\n") +
                                  vevent("UID:gym\r\nRECURRENCE-ID:20260305T180000Z\r\nDTSTART:20260305T193000Z\r\n"
                                         "DTEND:20260305T203000Z\r\nSUMMARY:Gym (late)\r\n")));
    // Lies inside the window on purpose: its absence from the expected list must come from its
    // status, not from its date.
    server.put_resource("work", "cancelled.ics",
                        vcalendar(vevent("UID:cancelled\r\nDTSTART:20260306T100000Z\r\nDTEND:20260306T110000Z\r\n"
                                         "STATUS:CANCELLED\r\nSUMMARY:Cancelled\r\n")));
    // Starts after kEnd, so it must not show up in any window these tests fetch.
    server.put_resource("work", "later.ics",
                        vcalendar(vevent("UID:later\r\nDTSTART:20260401T100000Z\r\nDTEND:20260401T110000Z\r\n"
                                         "SUMMARY:Later\r\n")));
    server.put_resource("personal", "dentist.ics",
                        vcalendar(vevent("UID:dentist\r\nDTSTART:20260304T140000Z\r\nDTEND:20260304T150000Z\r\n"
                                         "SUMMARY:Dentist\r\n")));
  }

  // Has to equal the account text that connecting returns, including the "/" that ends the server
  // address, because the provider compares it with the stored account.
  std::string label() const { return "alice @ " + server.url(); }

  // Reads the test window back from the cache for the given calendars. A failed read is recorded
  // as a test failure and gives an empty list, so the caller carries on to its own checks.
  std::vector<RemoteEvent> cached(const std::vector<std::string>& ids) {
    CachedEventsRequest request{kStart, kEnd, {}, {}, {}, {}, {}};
    request.caldav = {ids, label()};
    auto events = cached_events_read(request);
    EXPECT_TRUE(events.ok()) << events.error();
    return events.ok() ? testing::event_values(*events) : std::vector<RemoteEvent>{};
  }

  testing::RadicaleServer server{"alice", "correct horse"};
  testing::ProviderTestEnv env;
  // The addresses returned by add_calendar; the provider uses the same texts as calendar ids.
  std::string work, personal;
};

// Turns each event into one line of text, so lists can be sorted and a mismatch is easy to read.
// Colour, calendar and provider are left out and need checks of their own.
std::vector<std::string> summary(const std::vector<RemoteEvent>& events) {
  std::vector<std::string> out;
  for (const RemoteEvent& e : events)
    out.push_back(e.title + " " + e.start + " " + e.end + (e.allDay ? " all-day" : ""));
  return out;
}

TEST_F(CaldavRadicale, ConnectDiscoversTheHomeAndListsCalendars) {
  // The blanks around the address and the user name must be trimmed, or the account below would
  // not equal label().
  auto connection = caldav_connect_flow("  " + server.url() + " ", " alice ", "correct horse");
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_EQ(connection->account, label());
  // Write access stays unset after connecting, which is different from a stored false.
  EXPECT_FALSE(connection->canWrite.has_value());
  ASSERT_EQ(connection->calendars.size(), 2u);
  // "Personal" comes first although "Work" was added first, so the list does not follow the order
  // of creation.
  EXPECT_EQ(connection->calendars[0].title, "Personal");
  EXPECT_EQ(connection->calendars[0].id, personal);
  EXPECT_EQ(connection->calendars[1].title, "Work");
  EXPECT_EQ(connection->calendars[1].id, work);
  EXPECT_EQ(connection->calendars[1].color, "#FF8800");

  auto stored = caldav_connection_from_json(env.stored("caldav"));
  ASSERT_TRUE(stored.ok());
  // The members are server, user name, password, calendar home and the direct flag. The flag is
  // false here because the calendars were found through the home.
  EXPECT_EQ(*stored, (CaldavConnection{server.url(), "alice", "correct horse", server.url() + "alice/", false}));
  EXPECT_EQ(caldav_calendars_blocking(label())->size(), 2u);
  // Same server but another user: the label must match as a whole, or the call stops with the
  // account-changed error.
  EXPECT_EQ(caldav_calendars_blocking(std::string("bob @ " + server.url())).error(), errors::kAccountChanged);
}

TEST_F(CaldavRadicale, ConnectRefusals) {
  EXPECT_EQ(caldav_connect_flow(server.url(), "alice", "wrong").error(),
            "CalDAV 登录失败，请检查用户名、密码和读取权限");
  // Uses the port of the running server, so the refusal is about the scheme and not about an
  // unreachable address.
  std::string http = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  EXPECT_EQ(caldav_connect_flow(http, "alice", "correct horse").error(), "请填写有效的 HTTPS CalDAV 地址");
  EXPECT_EQ(caldav_connect_flow(server.url(), "", "correct horse").error(), "请填写有效的 CalDAV 用户名和密码");
  EXPECT_EQ(env.stored("caldav"), "");  // nothing stored by a failed connect
  // A calendar address as the server address: the calendar itself, listed with depth 0.
  auto direct = caldav_connect_flow(work, "alice", "correct horse");
  ASSERT_TRUE(direct.ok()) << direct.error();
  ASSERT_EQ(direct->calendars.size(), 1u);
  // The counterpart of the false flag in the discovery test: the stored record remembers that its
  // address is itself a calendar.
  EXPECT_EQ(caldav_connection_from_json(env.stored("caldav"))->direct, true);
}

TEST_F(CaldavRadicale, WindowFillsTheCacheWithWhatTheServerHolds) {
  ASSERT_TRUE(caldav_connect_flow(server.url(), "alice", "correct horse").ok());
  auto result = caldav_events_window(kStart, kEnd, {work, personal}, label());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->failures.empty());
  // Successful ids come back in the order they were asked for, not in the order of the calendar
  // list.
  EXPECT_EQ(result->successfulCalendarIds, (std::vector<std::string>{work, personal}));

  // Single events keep the server's own time texts; occurrences of the
  // expanded series are written with "+00:00".
  std::vector<std::string> expected{
      "Standup 2026-03-02T09:00:00Z 2026-03-02T09:30:00Z",
      "Holiday 2026-03-03 2026-03-04 all-day",
      "Gym 2026-03-01T18:00:00+00:00 2026-03-01T19:00:00+00:00",
      "Gym 2026-03-02T18:00:00+00:00 2026-03-02T19:00:00+00:00",
      "Gym 2026-03-03T18:00:00+00:00 2026-03-03T19:00:00+00:00",
      "Gym (late) 2026-03-05T19:30:00Z 2026-03-05T20:30:00Z",
      "Gym 2026-03-06T18:00:00+00:00 2026-03-06T19:00:00+00:00",
      "Gym 2026-03-07T18:00:00+00:00 2026-03-07T19:00:00+00:00",
      "Dentist 2026-03-04T14:00:00Z 2026-03-04T15:00:00Z",
  };
  // Both sides are sorted before comparing, so this check says nothing about the order of events.
  std::vector<std::string> got = summary(result->events);
  std::vector<std::string> sorted_expected = expected;
  std::sort(got.begin(), got.end());
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(got, sorted_expected);
  for (const RemoteEvent& e : result->events) {
    EXPECT_EQ(e.provider, "caldav");
    // "Personal" was created without a colour, so a fixed colour can be expected for "Work" alone.
    if (e.calendarId == work) {
      EXPECT_EQ(e.color, "#FF8800");
    }
  }

  // The cache holds exactly the fetched events, per calendar in server order.
  std::vector<RemoteEvent> from_cache = cached({work, personal});
  std::vector<std::string> cached_summary = summary(from_cache);
  std::sort(cached_summary.begin(), cached_summary.end());
  EXPECT_EQ(cached_summary, sorted_expected);
  // The summaries cover just title and times; this looks for each fetched event in the cache with
  // full equality.
  for (const RemoteEvent& e : result->events)
    EXPECT_NE(std::find(from_cache.begin(), from_cache.end(), e), from_cache.end()) << e.title << " " << e.start;

  // The server drops an event: the next fetch replaces the window.
  std::filesystem::remove(server.folder() / "collections" / "collection-root" / "alice" / "work" / "standup.ics");
  ASSERT_TRUE(caldav_events_window(kStart, kEnd, {work}, label()).ok());
  // "Work" had eight events in the window: Standup, Holiday and six of Gym. Without Standup seven
  // remain, so the stale row must have gone from the cache.
  EXPECT_EQ(cached({work}).size(), 7u);
}

TEST_F(CaldavRadicale, PerCalendarAndWholeCallFailures) {
  ASSERT_TRUE(caldav_connect_flow(server.url(), "alice", "correct horse").ok());
  std::string missing = server.url() + "alice/missing/";
  // Without a label no account is expected, and the window is fetched for the stored connection.
  auto result = caldav_events_window(kStart, kEnd, {missing, personal}, std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error();
  // One bad calendar does not fail the call: it moves to the failures while the other one is still
  // fetched.
  EXPECT_EQ(result->successfulCalendarIds, std::vector<std::string>{personal});
  ASSERT_EQ(result->failures.size(), 1u);
  EXPECT_EQ(result->failures[0], (CalendarWindowFailure{missing, "CalDAV", "CalDAV 日历已不存在或没有读取权限"}));
  // The single-window command fails with that text; the batch keeps the rest.
  EXPECT_EQ(events_or_first_failure(*result).error(), "CalDAV 日历已不存在或没有读取权限");
  // Differs from the listed address only by its trailing "/".
  std::string no_slash = personal.substr(0, personal.size() - 1);
  // Ids are matched as exact text, so even a missing final "/" makes the calendar unknown.
  EXPECT_EQ(caldav_events_window(kStart, kEnd, {no_slash}, std::nullopt)->failures.at(0).error,
            errors::kCaldavCalendarMissing);

  // From here on the result itself is the error, with no entry per calendar.
  EXPECT_EQ(caldav_events_window(kStart, kEnd, {work}, std::string("bob @ " + server.url())).error(),
            errors::kAccountChanged);
  // An empty range, where start equals end, is refused just like the reversed one below.
  EXPECT_EQ(caldav_events_window(kStart, kStart, {work}, std::nullopt).error(), "日程时间范围不正确");
  EXPECT_EQ(caldav_events_window(kEnd, kStart, {work}, std::nullopt).error(), "日程时间范围不正确");
}

TEST(CaldavBodies, AreTheDocumentedRequests) {
  // Compared character by character, so a change of spacing, prefix or property order in the
  // request fails here.
  EXPECT_EQ(caldav_discovery_body(),
            R"(<d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><d:current-user-principal/>)"
            R"(<c:calendar-home-set/><d:resourcetype/><d:displayname/></d:prop></d:propfind>)");
  EXPECT_EQ(caldav_calendar_list_body(),
            R"(<d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav" xmlns:a=")" + std::string(kIcalNs) +
                R"("><d:prop><d:displayname/><d:resourcetype/><c:supported-calendar-component-set/>)"
                R"(<a:calendar-color/></d:prop></d:propfind>)");
}

TEST(CaldavWithoutConnection, SaysSo) {
  testing::ProviderTestEnv env;
  // The calendar list is empty, yet the call still fails: a missing connection is reported even
  // with nothing to fetch.
  EXPECT_EQ(caldav_events_window(kStart, kEnd, {}, std::nullopt).error(), "还没有连接 CalDAV");
  // Valid JSON with members missing counts as a damaged connection, which has its own text apart
  // from "not connected".
  env.store("caldav", R"({"server":"https://x/"})");
  EXPECT_EQ(caldav_events_window(kStart, kEnd, {}, std::nullopt).error(), "CalDAV 连接信息损坏，请重新连接");
  // The record may also be an array, read by position: server, user name, password, home, direct
  // flag.
  env.store("caldav", R"(["https://x/","me","pw","https://x/me/",false])");
  EXPECT_EQ(caldav_load_connection()->username, "me");
}

}  // namespace
}  // namespace zarp::calendar
