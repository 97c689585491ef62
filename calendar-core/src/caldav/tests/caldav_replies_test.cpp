/*
 * Feeds hand-written WebDAV replies to the CalDAV reply readers and pins their results, down to
 * the exact error texts. The small builders nest: calendar text goes into a property, properties
 * into a response, responses into a multistatus whose root binds the prefixes used inside. From
 * there the tests cover event reports, calendar lists, address and login checks, and the discovery
 * steps. A rule that recurs is all or nothing: one broken resource in a report, or one foreign
 * address in a calendar list, fails the whole reply.
 */
#include "zarp/calendar/caldav/caldav_replies.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

// Binds D, C and A on the root, so the fragments passed in can use these prefixes undeclared but
// are not well-formed XML on their own.
std::string multistatus(const std::string& responses) {
  return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
         "xmlns:A=\"http://apple.com/ns/ical/\">" +
         responses + "</D:multistatus>";
}

// The properties share a single propstat and its status. `extra` lands between href and propstat,
// as a child of the response itself, which is how a test adds a response-level status that
// contradicts the propstat one.
std::string response(const std::string& href, const std::string& props, const std::string& status = "HTTP/1.1 200 OK",
                     const std::string& extra = "") {
  return "<D:response><D:href>" + href + "</D:href>" + extra + "<D:propstat><D:prop>" + props + "</D:prop><D:status>" +
         status + "</D:status></D:propstat></D:response>";
}

// CDATA lets the calendar text stand without XML escaping. END:VCALENDAR is glued straight on, so
// `vevents` must end with its own CRLF.
std::string calendar_data(const std::string& vevents) {
  return "<C:calendar-data><![CDATA[BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + vevents +
         "END:VCALENDAR\r\n]]></C:calendar-data>";
}

// The task id line is bait: the report test expects the CalDAV reader to leave zarpTaskId empty in
// spite of it.
const std::string kPlain =
    "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:A\r\nDTSTART:20240301T090000Z\r\nX-ZARP-TASK-ID:t\r\nEND:VEVENT\r\n";
// Its path, /cal/, is what the calendar's own response names in the last test; changing it here
// would turn that response into an ordinary resource without data.
const CaldavCalendarRef kCalendar{"https://dav.example.com/cal/", "Home", std::string("#112233")};
// Spans 366 days, so the events dated 2024 below fall inside it and none is lost to the window.
const CaldavWindow kWindow{{tz::UtcSeconds{std::chrono::seconds{1704067200}}, 0},   // 2024-01-01
                           {tz::UtcSeconds{std::chrono::seconds{1735689600}}, 0}};  // 2025-01-01

TEST(CaldavMultistatus, RefusesNonXmlAndOtherRoots) {
  // Covers text that is no XML, the right root name in a foreign namespace, the same name in no
  // namespace, and an empty reply.
  for (std::string reply : {"not xml", "<a:multistatus xmlns:a=\"urn:other\"/>", "<multistatus/>", ""}) {
    auto parsed = caldav_parse_multistatus(reply);
    ASSERT_FALSE(parsed.ok()) << reply;
    EXPECT_EQ(parsed.error(), "CalDAV 服务器没有返回有效的日历数据");
  }
  // The prefix does not matter, the namespace does (default namespace included).
  EXPECT_TRUE(caldav_parse_multistatus("<multistatus xmlns=\"DAV:\"/>").ok());
}

TEST(CaldavEventsFromReport, ReadsEventsWithEtagAndCalendar) {
  // Three VEVENTs go in and two come out: the cancelled one is dropped although its property name
  // and value are in lower case. The second resource has no getetag, so event b must end up
  // without an etag rather than with that of a.ics.
  std::string reply = multistatus(
      response("/cal/a.ics", "<D:getetag>\"e1\"</D:getetag>" + calendar_data(kPlain)) +
      response("/cal/b.ics", calendar_data("BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20240302T090000Z\r\nEND:VEVENT\r\n"
                                           "BEGIN:VEVENT\r\nUID:c\r\nstatus:cancelled\r\nDTSTART:20240303T090000Z\r\n"
                                           "END:VEVENT\r\n")));
  auto events = caldav_events_from_report(reply, kCalendar, kWindow);
  ASSERT_TRUE(events.ok()) << events.error();
  ASSERT_EQ(events->size(), 2u);
  const RemoteEvent& a = (*events)[0];
  // The id joins provider, calendar address, UID and start with colons, so two occurrences of a
  // series, sharing a UID, still get different ids.
  EXPECT_EQ(a.id, "caldav:https://dav.example.com/cal/:a:2024-03-01T09:00:00Z");
  EXPECT_EQ(a.provider, "caldav");
  EXPECT_EQ(a.etag, "\"e1\"");
  EXPECT_EQ(a.color, "#112233");
  EXPECT_EQ(a.zarpTaskId, std::nullopt);
  EXPECT_EQ((*events)[1].eventId, "b");
  EXPECT_EQ((*events)[1].etag, std::nullopt);
}

TEST(CaldavEventsFromReport, RecurringSeriesGoToExpansion) {
  // A daily rule with COUNT=3 from 1 January gives 1, 2 and 3 January, all within the window,
  // hence three events from a single VEVENT.
  std::string reply = multistatus(response(
      "/cal/r.ics", calendar_data("BEGIN:VEVENT\r\nUID:r\r\nDTSTART:20240101T090000Z\r\nDTEND:20240101T100000Z\r\n"
                                  "RRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n")));
  auto events = caldav_events_from_report(reply, kCalendar, kWindow);
  ASSERT_TRUE(events.ok()) << events.error();
  ASSERT_EQ(events->size(), 3u);
  // Occurrences made by expansion must carry the calendar's provider and colour just as single
  // events do.
  for (const auto& e : *events) {
    EXPECT_EQ(e.provider, "caldav");
    EXPECT_EQ(e.color, "#112233");
  }
}

TEST(CaldavEventsFromReport, IncompleteReplies) {
  // Each entry spoils one thing: the propstat status, the form of the status line, a
  // response-level status, missing calendar data, data that is no VCALENDAR, an unclosed VEVENT,
  // or a missing UID.
  const std::string replies[] = {
      multistatus(response("/cal/a.ics", calendar_data(kPlain), "HTTP/1.1 404 Not Found")),
      multistatus(response("/cal/a.ics", calendar_data(kPlain), "200")),  // one word is not a status
      multistatus(response("/cal/a.ics", calendar_data(kPlain), "HTTP/1.1 200 OK",
                           "<D:status>HTTP/1.1 404 Not Found</D:status>")),
      multistatus(response("/cal/a.ics", "<D:getetag>x</D:getetag>")),
      multistatus(response("/cal/a.ics", "<C:calendar-data>BEGIN:VEVENT</C:calendar-data>")),
      multistatus(response("/cal/a.ics", calendar_data("BEGIN:VEVENT\r\nUID:a\r\n"))),
      multistatus(response("/cal/a.ics", calendar_data("BEGIN:VEVENT\r\nSUMMARY:no uid\r\nEND:VEVENT\r\n"))),
  };
  for (const auto& reply : replies) {
    auto events = caldav_events_from_report(reply, kCalendar, kWindow);
    ASSERT_FALSE(events.ok()) << reply;
    EXPECT_EQ(events.error(), "CalDAV 返回的日程不完整，请重新同步");
  }
  // No responses at all is a complete answer for an empty calendar and must not be confused with
  // the failures above.
  auto empty = caldav_events_from_report(multistatus(""), kCalendar, kWindow);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(CaldavCalendarList, FiltersResolvesDeduplicatesAndSorts) {
  const std::string cal = "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype>";
  // Seven responses leave three calendars. The home collection is no calendar, tasks holds only
  // VTODO, and gone answers 404. The relative "work/" resolves against the home address to
  // /home/work/, the same address as the absolute duplicate, and the first one seen keeps its
  // title.
  std::string reply = multistatus(
      response("/home/", "<D:resourcetype><D:collection/></D:resourcetype><D:displayname>Home</D:displayname>") +
      response("work/", cal + "<D:displayname>  Work  </D:displayname><A:calendar-color>#FF0000FF</A:calendar-color>") +
      response("/home/tasks/", cal + "<C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
                                     "</C:supported-calendar-component-set><D:displayname>Tasks</D:displayname>") +
      response("/home/events/", cal + "<C:supported-calendar-component-set><C:comp name=\"VEVENT\"/>"
                                      "</C:supported-calendar-component-set><D:displayname></D:displayname>"
                                      "<A:calendar-color>#F00</A:calendar-color>") +
      response("https://dav.example.com/home/work/", cal + "<D:displayname>Duplicate</D:displayname>") +
      response("/home/gone/", cal + "<D:displayname>Gone</D:displayname>", "HTTP/1.1 404 Not Found") +
      response("/home/alpha/", cal + "<D:displayname>Alpha</D:displayname>"));
  auto list = caldav_calendar_list(reply, "https://dav.example.com/", "https://dav.example.com/home/");
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].title, "  Work  ");  // a leading space sorts first; the title is not trimmed
  EXPECT_EQ((*list)[0].id, "https://dav.example.com/home/work/");
  // The eight-digit colour loses its last two digits: #FF0000FF becomes #FF0000.
  EXPECT_EQ((*list)[0].color, "#FF0000");
  EXPECT_EQ((*list)[0].source, "CalDAV");
  EXPECT_FALSE((*list)[0].writable);
  EXPECT_EQ((*list)[1].title, "Alpha");
  // An empty displayname falls back to "CalDAV", and the entry is sorted under that title, after
  // "Alpha".
  EXPECT_EQ((*list)[2].title, "CalDAV");
  // The three-digit form #F00 is not expanded; the calendar simply has no colour.
  EXPECT_EQ((*list)[2].color, std::nullopt);

  // A calendar on another host fails the whole list instead of being skipped.
  auto other = caldav_calendar_list(multistatus(response("https://evil.example.net/cal/", cal)),
                                    "https://dav.example.com/", "https://dav.example.com/home/");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "CalDAV 返回了其他服务器地址，请使用最终服务器地址重新连接");
  // Written out by hand because response() cannot leave out the href.
  auto no_href =
      caldav_calendar_list(multistatus("<D:response><D:propstat><D:prop>" + cal +
                                       "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"),
                           "https://dav.example.com/", "https://dav.example.com/");
  ASSERT_FALSE(no_href.ok());
  EXPECT_EQ(no_href.error(), "CalDAV 返回了无效地址");
}

TEST(CaldavAddresses, ServerUrlLoginAndResolution) {
  // In turn: plain http, a user name, a query, a fragment, no URL at all, and a password with an
  // empty user name.
  for (std::string bad : {"http://dav.example.com/", "https://user@dav.example.com/", "https://dav.example.com/?q=1",
                          "https://dav.example.com/#f", "not a url", "https://:pw@dav.example.com/"}) {
    auto url = caldav_server_url(bad);
    ASSERT_FALSE(url.ok()) << bad;
    EXPECT_EQ(url.error(), "请填写有效的 HTTPS CalDAV 地址");
  }
  EXPECT_TRUE(caldav_server_url("  https://127.0.0.1:8443/dav/ ").ok());

  EXPECT_EQ(*caldav_check_login("  me  ", "pw"), "me");
  // The limits are 512 bytes for the name and 4096 for the password, so 513 and 4097 are just
  // over. A colon is refused because HTTP Basic authentication splits name from password at the
  // first one. A name of blanks is empty once trimmed.
  for (auto [user, password] : std::vector<std::pair<std::string, std::string>>{
           {std::string(513, 'u'), "pw"}, {"a:b", "pw"}, {"   ", "pw"}, {"me", ""}, {"me", std::string(4097, 'p')}}) {
    auto login = caldav_check_login(user, password);
    ASSERT_FALSE(login.ok()) << user.size() << " " << password.size();
    EXPECT_EQ(login.error(), "请填写有效的 CalDAV 用户名和密码");
  }
  EXPECT_TRUE(caldav_check_login(std::string(512, 'u'), std::string(4096, 'p')).ok());

  const std::string server = "https://dav.example.com/";
  // The second argument is the base for relative addresses; the first is the server whose origin
  // the result must share.
  EXPECT_EQ(caldav_resolve_server_href(server, "https://dav.example.com/a/b/", "c/")->href(),
            "https://dav.example.com/a/b/c/");
  auto other_port = caldav_resolve_server_href(server, server, "https://dav.example.com:8443/x/");
  ASSERT_FALSE(other_port.ok());
  EXPECT_EQ(other_port.error(), "CalDAV 返回了其他服务器地址，请使用最终服务器地址重新连接");
  // The scheme fails with the address error, not the other-server error that a different port
  // gives.
  auto plain_http = caldav_resolve_server_href(server, server, "http://dav.example.com/x/");
  ASSERT_FALSE(plain_http.ok());
  EXPECT_EQ(plain_http.error(), "请填写有效的 HTTPS CalDAV 地址");

  // Plain resolution makes no origin check, so the http address on another host passes through. A
  // base that is no URL is joined with a slash.
  EXPECT_EQ(caldav_resolve_href("https://h.example/a/b/", "x.ics"), "https://h.example/a/b/x.ics");
  EXPECT_EQ(caldav_resolve_href("https://h.example/a/b", "/c/d"), "https://h.example/c/d");
  EXPECT_EQ(caldav_resolve_href("https://h.example/a/b", "http://o.example/"), "http://o.example/");
  EXPECT_EQ(caldav_resolve_href("base", "x"), "base/x");
}

TEST(CaldavDiscovery, Steps) {
  const std::string server = "https://dav.example.com/";
  auto principal = caldav_discover_step(
      server,
      multistatus(response("/", "<D:current-user-principal><D:href>/p/me/</D:href></D:current-user-principal>")));
  ASSERT_TRUE(principal.ok()) << principal.error();
  EXPECT_EQ(principal->kind, CaldavDiscovery::Kind::principal);
  EXPECT_EQ(principal->address, "https://dav.example.com/p/me/");

  // With both properties present the calendar home wins, which spares the principal step. Blanks
  // around the href are trimmed.
  auto home = caldav_discover_step(
      server, multistatus(response("/",
                                   "<C:calendar-home-set><D:href> /cals/me/ </D:href></C:calendar-home-set>"
                                   "<D:current-user-principal><D:href>/p/me/</D:href></D:current-user-principal>")));
  ASSERT_TRUE(home.ok());
  EXPECT_EQ(home->kind, CaldavDiscovery::Kind::calendar_home);
  EXPECT_EQ(home->address, "https://dav.example.com/cals/me/");
  EXPECT_FALSE(home->server_lists_calendars);

  // Neither property is there, but the reply itself lists a calendar, so the server address is
  // used as it stands.
  auto lists =
      caldav_discover_step(server, multistatus(response("/cal/", "<D:resourcetype><C:calendar/></D:resourcetype>")));
  ASSERT_TRUE(lists.ok());
  EXPECT_TRUE(lists->server_lists_calendars);
  EXPECT_EQ(lists->address, server);

  // "cals/" resolves against the principal's address, giving /p/me/cals/, not against the server
  // root. Without a home set, the server address is the fallback.
  auto from_principal = caldav_home_from_principal(
      server, "https://dav.example.com/p/me/",
      multistatus(response("/p/me/", "<C:calendar-home-set><D:href>cals/</D:href></C:calendar-home-set>")));
  ASSERT_TRUE(from_principal.ok());
  EXPECT_EQ(*from_principal, "https://dav.example.com/p/me/cals/");
  EXPECT_EQ(*caldav_home_from_principal(server, "https://dav.example.com/p/me/", multistatus("")), server);
}

TEST(CaldavEventsFromReport, PassesOverTheCalendarsOwnResponseWithoutData) {
  const std::string own_404 = response("/cal/", "<C:calendar-data/>", "HTTP/1.1 404 Not Found");
  // A file's own zone with its rules, a floating event and a plain one.
  const std::string events = calendar_data(
      "BEGIN:VTIMEZONE\r\nTZID:Office Standard\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nUID:o\r\nDTSTART;TZID=Office Standard:20240322T090000\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:f\r\nDTSTART:20240322T090000\r\nEND:VEVENT\r\n" +
      kPlain);
  struct Case {
    const char* name;
    std::string reply;
    std::vector<std::string> starts;
  };
  // The wall time 09:00 gets +03:00 from the file's own VTIMEZONE and +08:00 from the reader's
  // zone when floating. The last case puts the calendar's own response second, so its position
  // must not matter.
  const Case cases[] = {
      {"empty calendar", multistatus(own_404), {}},
      {"one resource beside it",
       multistatus(own_404 + response("/cal/e.ics", calendar_data(kPlain))),
       {"2024-03-01T09:00:00Z"}},
      {"zones of the resource, floating time in the reader's zone",
       multistatus(response("/cal/e.ics", events) + own_404),
       {"2024-03-22T09:00:00+03:00", "2024-03-22T09:00:00+08:00", "2024-03-01T09:00:00Z"}},
  };
  for (const Case& c : cases) {
    auto read = caldav_events_from_report(c.reply, kCalendar, kWindow, "Asia/Shanghai");
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
    std::vector<std::string> starts;
    // The expected order is that of the reply, not of time: the 22 March events come before the
    // one on 1 March.
    for (const RemoteEvent& e : *read) starts.push_back(e.start);
    EXPECT_EQ(starts, c.starts) << c.name;
  }
  // Another resource without data still refuses the whole reply.
  auto gone = caldav_events_from_report(
      multistatus(own_404 + response("/cal/gone.ics", "<C:calendar-data/>", "HTTP/1.1 404 Not Found")), kCalendar,
      kWindow);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "CalDAV 返回的日程不完整，请重新同步");
}

}  // namespace
}  // namespace zarp::calendar
