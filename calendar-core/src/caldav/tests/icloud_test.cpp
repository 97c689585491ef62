/*
 * Checks the iCloud side of CalDAV: the request bodies sent, the address rules that guard them,
 * and the readers for the replies. Replies are built from small helpers under a root where DAV: is
 * the default namespace, and hrefs in them are mostly paths that the readers resolve against the
 * calendar address. Event and calendar readers refuse a doubtful reply outright, the UID index
 * instead marks itself incomplete, and property lookups just come back empty. Series data is read
 * in a separate pass and then applied to events already parsed.
 */
#include <gtest/gtest.h>

#include "zarp/calendar/caldav/dav_xml.h"
#include "zarp/calendar/caldav/icloud_replies.h"
#include "zarp/calendar/caldav/icloud_requests.h"
#include "zarp/calendar/caldav/utc_stamp.h"

namespace zarp::calendar {
namespace {

// Expected addresses are formed by appending a file name to this, so the trailing slash is needed.
const std::string kCal = "https://p01-caldav.icloud.com/1/calendars/home/";

std::string icloud_multistatus(const std::string& body) {
  return "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
         "xmlns:I=\"http://apple.com/ns/ical/\">" +
         body + "</multistatus>";
}

std::string icloud_response(const std::string& href, const std::string& props,
                            const std::string& status = "HTTP/1.1 200 OK") {
  return "<response><href>" + href + "</href><propstat><prop>" + props + "</prop><status>" + status +
         "</status></propstat></response>";
}

// No CDATA here, so the text must hold no bare "&" or "<". Lines end in a lone LF, which the
// readers have to accept as well as CRLF.
std::string icloud_calendar_data(const std::string& vevents) {
  return "<C:calendar-data>BEGIN:VCALENDAR\nVERSION:2.0\n" + vevents + "END:VCALENDAR\n</C:calendar-data>";
}

TEST(CaldavUtcStamp, Forms) {
  EXPECT_EQ(*caldav_utc_stamp("2024-03-05"), "20240305T000000Z");
  // 08:30 at +08:00 is 00:30 UTC on the same day. The refused forms below lack the T, begin with a
  // blank, or use one-digit month and day.
  EXPECT_EQ(*caldav_utc_stamp("2024-03-05T08:30:00+08:00"), "20240305T003000Z");
  for (std::string bad : {"2024-03-05 08:30", " 2024-03-05", "2024-3-5"}) {
    auto stamp = caldav_utc_stamp(bad);
    ASSERT_FALSE(stamp.ok()) << bad;
    EXPECT_EQ(stamp.error(), "日期范围无效");
  }
}

TEST(IcloudBodies, ExactTextsAndParsableXml) {
  // The byte counts pin the bodies: adding or removing even one blank breaks these lines, so a
  // deliberate edit of a body must update its count.
  EXPECT_EQ(icloud_ctag_propfind_body().size(), 205u);
  EXPECT_EQ(icloud_calendars_propfind_body().size(), 273u);
  EXPECT_EQ(icloud_principal_propfind_body().size(), 123u);
  EXPECT_EQ(icloud_home_propfind_body().size(), 158u);
  std::string query = caldav_calendar_query_body("20240101T000000Z", "20240201T000000Z");
  // Ten line breaks make eleven lines, the last one without a break of its own.
  EXPECT_EQ(std::count(query.begin(), query.end(), '\n'), 10);
  EXPECT_FALSE(query.ends_with('\n'));
  EXPECT_NE(query.find("<c:time-range start=\"20240101T000000Z\" end=\"20240201T000000Z\"/>"), std::string::npos);
  for (const auto& body : {icloud_ctag_propfind_body(), icloud_calendars_propfind_body(), query}) {
    auto doc = read_xml(body);
    ASSERT_TRUE(doc) << body;
  }
  // Being well-formed is not enough: the same local name under another namespace asks for another
  // property, so both are looked up by namespace.
  auto calendars = read_xml(icloud_calendars_propfind_body());
  EXPECT_TRUE(first_descendant_named(calendars->root(), kIcalNs, "calendar-color"));
  EXPECT_TRUE(first_descendant_named(calendars->root(), kCalendarServerNs, "getctag"));

  // Only the path goes into the body. Host, query and fragment are cut off, "&" is escaped for
  // XML, and the existing %20 is kept as it is rather than encoded again.
  auto multiget = icloud_multiget_body({"https://h.icloud.com/a&b/c.ics?x=1#f", "https://h.icloud.com/d%20e.ics"});
  ASSERT_TRUE(multiget.ok());
  EXPECT_TRUE(multiget->ends_with("<d:href>/a&amp;b/c.ics</d:href><d:href>/d%20e.ics</d:href></c:calendar-multiget>"));
  // An empty list is not an error: the result is the 150-byte opening followed directly by the
  // closing tag.
  EXPECT_EQ(icloud_multiget_body({})->size(), 150u + std::string("</c:calendar-multiget>").size());
  // A bare path is refused even though a path is what the body would hold; the input has to be an
  // absolute address.
  auto relative = icloud_multiget_body({"/a/b.ics"});
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error(), "iCloud 返回了无效的日程地址");
}

TEST(IcloudAddresses, HostAndCalendarChecks) {
  // Both trailing slashes go before the one separator is added. The blank and "?" are encoded, "ü"
  // becomes its two UTF-8 bytes C3 BC, and "~" and "." stay.
  EXPECT_EQ(icloud_event_url("https://h/cal//", "a b?ü~.x").value(), "https://h/cal/a%20b%3F%C3%BC~.x.ics");
  // Ids that would leave the collection or name it never become a segment.
  for (std::string_view name : {".", "..", "a/b", "/", "../other/x"}) {
    EXPECT_EQ(icloud_event_url("https://h/cal/", name).error(), "日程编号不能是“.”或“..”，也不能包含“/”") << name;
    EXPECT_FALSE(caldav_check_path_segment(name).ok()) << name;
  }
  // Dots are refused only when they are the whole name, and a literal "%2F" contains no slash
  // character, so all of these pass.
  for (std::string_view name : {"...", ".a", "a..b", "%2F", "x@zarp-calendar"})
    EXPECT_TRUE(caldav_check_path_segment(name).ok()) << name;
  struct HostCase {
    std::string address;
    bool icloud;
  };
  // A host under a domain must be separated by a dot: evilicloud.com ends in the right letters but
  // is a different domain. Case is ignored and an explicit port 443 equals none.
  const HostCase hosts[] = {
      {"https://icloud.com/", true},
      {"https://p01-caldav.icloud.com/", true},
      {"https://caldav.ICLOUD.com.cn:443/", true},
      {"https://evilicloud.com/", false},
      {"https://u@icloud.com/", false},
      {"https://icloud.com:8443/", false},
      {"http://icloud.com/", false},
      {"icloud.com", false},
  };
  for (const auto& c : hosts) EXPECT_EQ(is_icloud_host(c.address), c.icloud) << c.address;
  EXPECT_EQ(icloud_domain_of("https://p01-caldav.icloud.com/x"), std::optional<std::string_view>("icloud.com"));
  // The answer is the configured constant in lower case, not the host as the address spells it.
  EXPECT_EQ(icloud_domain_of("https://caldav.ICLOUD.com.cn:443/"), std::optional<std::string_view>("icloud.com.cn"));
  EXPECT_EQ(icloud_domain_of("http://p01-caldav.icloud.com/"), std::nullopt);
  // The domain must be the end of the host; standing at its front counts for nothing.
  EXPECT_EQ(icloud_domain_of("https://icloud.com.evil.example/"), std::nullopt);
  struct InCase {
    std::string href;
    bool inside;
  };
  // The calendar itself is not inside itself, "homework" shares only the letters of "home" and not
  // the path segment, and another iCloud host or scheme is another origin.
  const InCase inside[] = {
      {"https://p01-caldav.icloud.com/1/calendars/home/x.ics", true},
      {"https://p01-caldav.icloud.com/1/calendars/home", false},
      {"https://p01-caldav.icloud.com/1/calendars/homework/x.ics", false},
      {"https://p02-caldav.icloud.com/1/calendars/home/x.ics", false},
      {"http://p01-caldav.icloud.com/1/calendars/home/x.ics", false},
  };
  for (const auto& c : inside) EXPECT_EQ(icloud_href_in_calendar(kCal, c.href), c.inside) << c.href;
  EXPECT_TRUE(caldav_same_collection("https://a/x/y//", "https://b/x/y"));
  // Hosts are not compared, but both sides must still be absolute addresses: a bare path does not
  // match.
  EXPECT_FALSE(caldav_same_collection("https://a/x/y", "/x/y"));
}

TEST(IcloudParseReport, EventsAndIntegrity) {
  // The two responses name the same href, yet the etag of the first is not lent to the event of
  // the second. The cancelled event is dropped, and one with only an EXRULE passes as a single
  // event.
  std::string ok = icloud_multistatus(
      icloud_response(
          "/1/calendars/home/a.ics",
          "<getetag>\"t1\"</getetag>" +
              icloud_calendar_data("BEGIN:VEVENT\nUID:a\nDTSTART:20240101T090000Z\nEND:VEVENT\n"
                                   "BEGIN:VEVENT\nUID:x\nstatus:cancelled\nDTSTART:20240102T090000Z\nEND:VEVENT\n"
                                   "BEGIN:VEVENT\nUID:b\nEXRULE:FREQ=DAILY\nDTSTART:20240103T090000Z\nEND:VEVENT\n")) +
      icloud_response("/1/calendars/home/a.ics",
                      icloud_calendar_data("BEGIN:VEVENT\nUID:c\nDTSTART:20240104T090000Z\nEND:VEVENT\n")));
  // This calendar id is no address, so no response here can be matched as the calendar's own; the
  // last test passes a real one for that.
  auto events = icloud_parse_report(ok, "cal", "Home");
  ASSERT_TRUE(events.ok()) << events.error();
  ASSERT_EQ(events->size(), 3u);
  EXPECT_EQ((*events)[0].etag, "\"t1\"");
  EXPECT_EQ((*events)[0].provider, "apple");
  EXPECT_EQ((*events)[1].eventId, "b");
  EXPECT_EQ((*events)[2].etag, std::nullopt);
  EXPECT_TRUE(icloud_parse_report(icloud_multistatus(""), "cal", "Home")->empty());

  // The RRULE case matters because the query asks the server to expand series, so a rule left in
  // the data means that was not done. Its parameter makes sure the check reads the property name
  // and not just the text "RRULE:". Calendar data without a VEVENT is refused too.
  const std::pair<std::string, std::string_view> failures[] = {
      {"<html/>", errors::kIcloudBadReply},
      {icloud_multistatus("<response><href>/x</href><status>HTTP/1.1 404 Not Found</status></response>"),
       errors::kIcloudIncompleteEvents},
      {icloud_multistatus(icloud_response(
           "/x", icloud_calendar_data("BEGIN:VEVENT\nUID:a\nDTSTART:20240101T090000Z\nBEGIN:VEVENT\nEND:VEVENT\n"))),
       errors::kIcloudIncompleteEvents},
      {icloud_multistatus(icloud_response(
           "/x", icloud_calendar_data(
                     "BEGIN:VEVENT\nUID:a\nDTSTART:20240101T090000Z\nRRULE;X-P=1:FREQ=DAILY\nEND:VEVENT\n"))),
       errors::kIcloudIncompleteEvents},
      {icloud_multistatus(icloud_response("/x", icloud_calendar_data("BEGIN:VEVENT\nSUMMARY:no uid\nEND:VEVENT\n"))),
       errors::kIcloudIncompleteEvents},
      {icloud_multistatus(icloud_response("/x", icloud_calendar_data(""))), errors::kIcloudIncompleteEvents},
      {icloud_multistatus(
           icloud_response("/x", icloud_calendar_data("BEGIN:VEVENT\nUID:a\nDTSTART:20240101T090000Z\nEND:VEVENT\n"),
                           "HTTP/1.1 404 Not Found")),
       errors::kIcloudIncompleteEvents},
  };
  for (const auto& [reply, text] : failures) {
    auto result = icloud_parse_report(reply, "cal", "Home");
    ASSERT_FALSE(result.ok()) << reply;
    EXPECT_EQ(result.error(), text) << reply;
  }
}

TEST(IcloudSeries, HrefsRulesAndApplying) {
  // A master with one moved occurrence: the second VEVENT shifts 2 January from 09:00 to 10:00.
  std::string series =
      "BEGIN:VEVENT\nUID:s\nDTSTART:20240101T090000Z\nRRULE:FREQ=DAILY\nEND:VEVENT\n"
      "BEGIN:VEVENT\nUID:s\nRECURRENCE-ID:20240102T090000Z\nDTSTART:20240102T100000Z\nEND:VEVENT\n";
  std::string with_exdate =
      "BEGIN:VEVENT\nUID:e\nDTSTART:20240101T090000Z\nRRULE:FREQ=WEEKLY\n"
      "EXDATE:20240108T090000Z\nEND:VEVENT\n";
  // Only s.ics should be listed, once in spite of its two responses. The copy on another host is
  // left out, and so is e.ics, which has a rule and an EXDATE but no RECURRENCE-ID.
  std::string reply = icloud_multistatus(
      icloud_response("s.ics", icloud_calendar_data(series)) + icloud_response("s.ics", icloud_calendar_data(series)) +
      icloud_response("https://evil.example.com/s.ics", icloud_calendar_data(series)) +
      icloud_response("e.ics", icloud_calendar_data(with_exdate)));
  EXPECT_EQ(icloud_series_hrefs(reply, kCal), std::vector<std::string>{kCal + "s.ics"});

  auto repeats = icloud_parse_series(reply);
  // Entries are keyed by UID, so the three copies of the first series collapse into one beside
  // "e".
  ASSERT_EQ(repeats.size(), 2u);
  EXPECT_EQ(repeats["s"].repeat, std::optional<RepeatRule>{RepeatRule{std::string("day")}});
  EXPECT_FALSE(repeats["s"].has_exdate);
  EXPECT_TRUE(repeats["e"].has_exdate);

  // One event for each situation: a series with a usable rule, one with an EXDATE, one whose
  // series was not in the reply, and an event that does not repeat.
  std::vector<RemoteEvent> events(4);
  events[0].recurringEventId = "s", events[0].eventId = "s";
  events[1].recurringEventId = "e", events[1].eventId = "e";
  events[2].recurringEventId = "gone", events[2].eventId = "gone";
  events[3].eventId = "single";
  icloud_apply_series(events, repeats);
  EXPECT_FALSE(events[0].repeatReadOnly);
  EXPECT_TRUE(events[0].repeat);
  // Excluded dates make the repeat read-only. An unknown series is read-only as well and has no
  // rule to show, while the single event stays untouched.
  EXPECT_TRUE(events[1].repeatReadOnly);
  EXPECT_TRUE(events[2].repeatReadOnly);
  EXPECT_FALSE(events[2].repeat);
  EXPECT_FALSE(events[3].repeatReadOnly);
  EXPECT_FALSE(events[3].repeat);
}

TEST(IcloudProperties, DisplaynameMapsAndColors) {
  // The D prefix is never declared and the tag is in mixed case, so this lookup must not depend on
  // namespaces or case. The text is unescaped and trimmed, and a blank name counts as none.
  EXPECT_EQ(icloud_report_displayname("<x><D:DisplayName> Work &amp; Home </D:DisplayName></x>"), "Work & Home");
  EXPECT_EQ(icloud_report_displayname("<x/>"), std::nullopt);
  EXPECT_EQ(icloud_report_displayname("<displayname>  </displayname>"), std::nullopt);

  // The later response for /1/a/ replaces the earlier one, and its doubled "#" is reduced to one.
  // "red" is no hex colour and the 404 property does not exist, so b and c are missing from the
  // map.
  std::string reply = icloud_multistatus(
      icloud_response("/1/a/", "<I:calendar-color>#FF0000FF</I:calendar-color>") +
      icloud_response("/1/b/", "<I:calendar-color>red</I:calendar-color>") +
      icloud_response("/1/a/", "<I:calendar-color>##00ff00</I:calendar-color>") +
      icloud_response("/1/c/", "<I:calendar-color>#0000FF</I:calendar-color>", "HTTP/1.1 404 Not Found"));
  auto colors = icloud_calendar_colors(reply, "https://h.icloud.com/1/");
  std::map<std::string, std::string> expected = {{"https://h.icloud.com/1/a/", "#00ff00"}};
  EXPECT_EQ(colors, expected);
  // Unparsable text gives an empty map, so a caller cannot tell it from a reply without the
  // property.
  EXPECT_TRUE(caldav_property_map("garbage", "https://h/", kDavNs, "x").empty());

  // The href comes back trimmed but unresolved; making it absolute is left to the caller.
  EXPECT_EQ(caldav_find_href_property(
                icloud_multistatus(icloud_response(
                    "/", "<current-user-principal><href> /123/principal/ </href></current-user-principal>")),
                kDavNs, "current-user-principal"),
            "/123/principal/");
  EXPECT_EQ(caldav_find_href_property("<", kDavNs, "current-user-principal"), std::nullopt);
}

TEST(IcloudParseCalendars, ListRules) {
  const std::string cal = "<resourcetype><collection/><C:calendar/></resourcetype>";
  // The plain collection and the scheduling inbox are skipped because neither has the calendar
  // resource type. Of the two left, only work lists the write privilege, which decides `writable`.
  std::string reply = icloud_multistatus(
      icloud_response("/1/calendars/", "<resourcetype><collection/></resourcetype>") +
      icloud_response("/1/calendars/inbox/", "<resourcetype><collection/><C:schedule-inbox/></resourcetype>") +
      icloud_response("/1/calendars/work/",
                      cal + "<displayname>Work</displayname><I:calendar-color>#AABBCCFF</I:calendar-color>"
                            "<current-user-privilege-set><privilege><read/></privilege><privilege><write/>"
                            "</privilege></current-user-privilege-set>") +
      icloud_response("/1/calendars/shared/", cal +
                                                  "<displayname>  </displayname><current-user-privilege-set><privilege>"
                                                  "<read/></privilege></current-user-privilege-set>"));
  auto list = icloud_parse_calendars(reply, "https://p01-caldav.icloud.com/1/calendars");
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].title, "Work");
  EXPECT_EQ((*list)[0].id, "https://p01-caldav.icloud.com/1/calendars/work/");
  EXPECT_EQ((*list)[0].color, "#AABBCC");
  EXPECT_TRUE((*list)[0].writable);
  EXPECT_EQ((*list)[0].source, "iCloud");
  // A displayname of blanks falls back to "iCloud".
  EXPECT_EQ((*list)[1].title, "iCloud");
  EXPECT_FALSE((*list)[1].writable);

  // The second reply is readable but contains no calendar, and that is refused instead of being
  // returned as an empty list. A calendar on a foreign host fails the whole list.
  for (std::string bad :
       {std::string("nope"), icloud_multistatus(icloud_response("/1/x/", "<displayname>x</displayname>")),
        icloud_multistatus(icloud_response("https://evil.example.com/x/", cal))}) {
    auto result = icloud_parse_calendars(bad, "https://p01-caldav.icloud.com/1/calendars/");
    ASSERT_FALSE(result.ok()) << bad;
    EXPECT_EQ(result.error(), "iCloud 返回的日历列表不完整，请重新同步");
  }
}

TEST(IcloudListings, IndexListingAndLookup) {
  auto vevent = [](const std::string& uid) {
    return icloud_calendar_data("BEGIN:VEVENT\nUID:" + uid + "\nDTSTART:20240101T090000Z\nEND:VEVENT\n");
  };
  // Two resources share the UID u1, and the later one wins in the index. The VTODO has no VEVENT
  // to index but still counts as an address and leaves the listing complete; the calendar itself
  // is not counted, hence three addresses.
  std::string reply = icloud_multistatus(
      icloud_response("/1/calendars/home/", "<resourcetype/>") +
      icloud_response("/1/calendars/home/a.ics", vevent("u1")) +
      icloud_response("/1/calendars/home/b.ics", vevent("u1")) +
      icloud_response("/1/calendars/home/todo.ics", icloud_calendar_data("BEGIN:VTODO\nUID:t\nEND:VTODO\n")));
  auto index = icloud_uid_index(reply, kCal);
  ASSERT_TRUE(index.ok()) << index.error();
  EXPECT_TRUE(index->complete);
  EXPECT_EQ(index->by_uid.at("u1"), kCal + "b.ics");
  EXPECT_EQ(index->addresses.size(), 3u);
  // With a complete index a missing UID is a definite answer, so the lookup succeeds with nothing.
  EXPECT_EQ(*icloud_index_lookup(index->by_uid, index->complete, "missing"), std::nullopt);

  // The calendar's own response reports a 500, and c.ics has an etag but no calendar data, so its
  // UID stays unknown.
  std::string doubtful =
      icloud_multistatus(icloud_response("/1/calendars/home/", "<resourcetype/>", "HTTP/1.1 500 Oops") +
                         icloud_response("/1/calendars/home/c.ics", "<getetag>x</getetag>"));
  auto partial = icloud_uid_index(doubtful, kCal);
  ASSERT_TRUE(partial.ok());
  EXPECT_FALSE(partial->complete);
  // The event might be in a resource that could not be read, so absence from a partial index is an
  // error. Treating it as "not there" could lead a caller to create a second copy.
  auto lookup = icloud_index_lookup(partial->by_uid, partial->complete, "u9");
  ASSERT_FALSE(lookup.ok());
  EXPECT_EQ(lookup.error(), "iCloud 未能完整读取日程，暂不更新任务排期。");

  auto listing = icloud_href_listing(reply, kCal);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->addresses.size(), 3u);
  EXPECT_TRUE(listing->complete);

  // The right host is not enough: an href in a sibling calendar fails both readers, complete or
  // not.
  std::string outside = icloud_multistatus(icloud_response("/1/calendars/other/x.ics", vevent("u2")));
  EXPECT_EQ(icloud_uid_index(outside, kCal).error(), "iCloud 返回了其他日历的地址");
  EXPECT_EQ(icloud_href_listing(outside, kCal).error(), "iCloud 返回了其他日历的地址");
  // The two readers tell an unparsable reply apart by their own error texts.
  EXPECT_EQ(icloud_uid_index("<", kCal).error(), "iCloud 日程查询解析失败");
  EXPECT_EQ(icloud_href_listing("<", kCal).error(), "iCloud 日程列表解析失败");
}

// iCloud lists the calendar itself in a calendar-query reply, its
// calendar-data answered 404 (an empty calendar answers nothing else).
TEST(IcloudParseReport, PassesOverTheCalendarsOwnResponseWithoutData) {
  const std::string own_404 =
      "<response><href>/1/calendars/home/</href><propstat><prop><C:calendar-data/></prop>"
      "<status>HTTP/1.1 404 Not Found</status></propstat></response>";
  // A Windows-zone event of an Outlook invitation beside a plain one.
  const std::string events = icloud_calendar_data(
      "BEGIN:VEVENT\nUID:w\nDTSTART;TZID=W. Europe Standard Time:20270322T090000\nEND:VEVENT\n"
      "BEGIN:VEVENT\nUID:p\nDTSTART:20270322T120000Z\nEND:VEVENT\n");
  struct Case {
    const char* name;
    std::string reply;
    std::vector<std::string> starts;
  };
  // The Windows zone name has to be mapped to real rules: on 22 March 2027 central Europe is still
  // on winter time, hence +01:00. The absolute form of the calendar's address must be recognised
  // just like the bare path.
  const Case cases[] = {
      {"empty calendar", icloud_multistatus(own_404), {}},
      {"the calendar's address written absolute",
       icloud_multistatus("<response><href>" + kCal +
                          "</href><propstat><prop><C:calendar-data/></prop>"
                          "<status>HTTP/1.1 404 Not Found</status></propstat></response>"),
       {}},
      {"one resource beside it",
       icloud_multistatus(own_404 + icloud_response("/1/calendars/home/e.ics", events)),
       {"2027-03-22T09:00:00+01:00", "2027-03-22T12:00:00Z"}},
  };
  for (const Case& c : cases) {
    auto read = icloud_parse_report(c.reply, kCal, "Home");
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
    std::vector<std::string> starts;
    for (const RemoteEvent& e : *read) starts.push_back(e.start);
    EXPECT_EQ(starts, c.starts) << c.name;
  }
  // Still all or nothing: a resource without data, or the calendar's own
  // response reporting a failure, refuses the reply.
  for (const std::string& bad :
       {icloud_multistatus(own_404 +
                           "<response><href>/1/calendars/home/gone.ics</href><propstat><prop><C:calendar-data/>"
                           "</prop><status>HTTP/1.1 404 Not Found</status></propstat></response>"),
        icloud_multistatus("<response><href>/1/calendars/home/</href><propstat><prop><C:calendar-data/></prop>"
                           "<status>HTTP/1.1 500 Internal Server Error</status></propstat></response>")}) {
    // Only a 404 on the calendar's own response is passed over; the same response with a 500 means
    // the server failed, and the events may be missing.
    auto read = icloud_parse_report(bad, kCal, "Home");
    ASSERT_FALSE(read.ok()) << bad;
    EXPECT_EQ(read.error(), errors::kIcloudIncompleteEvents);
  }
}

}  // namespace
}  // namespace zarp::calendar
