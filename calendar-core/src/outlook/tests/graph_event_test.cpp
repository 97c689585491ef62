/*
 * Checks the reading side: Graph JSON for events, calendars and accounts is turned into the
 * calendar's own records, and granted scope lists are searched for calendar rights. The event
 * tests attach marker properties to a Graph event and compare the mapped fields, because markers
 * can override the event id and supply the meeting link. On a page of events a cancelled entry is
 * skipped, while an unreadable one fails the page. A calendar counts as writable when Graph allows
 * editing and the scope list grants it, so the calendar and scope tests lean on the same token
 * rules.
 */
#include "zarp/calendar/outlook/graph_event.h"

#include <gtest/gtest.h>

#include "graph_markers.h"
#include "zarp/calendar/outlook/graph_time.h"
#include "zarp/testing/json.h"

namespace zarp::calendar {
namespace {

using zarp::test_support::j;

// The id, title and colour set here show up again in the mapped events, for example in the id
// "outlook:CAL:E1".
RemoteCalendar calendar() {
  RemoteCalendar c;
  c.id = "CAL";
  c.title = "Work";
  c.color = "#112233";
  return c;
}

TEST(OutlookEventFromGraph, MapsAFullEvent) {
  Json event = j(R"({
    "id": "E1", "subject": "Planning", "@odata.etag": "W/\"1\"",
    "body": {"contentType": "HTML", "content": "<p>Agenda</p>"},
    "start": {"dateTime": "2024-05-01T08:00:00.0000000", "timeZone": "UTC"},
    "end": {"dateTime": "2024-05-01T09:00:00.0000000", "timeZone": "UTC"},
    "location": {"displayName": "Room 1"},
    "attendees": [
      {"emailAddress": {"address": "Boss@Example.com", "name": "Boss"}, "status": {"response": "accepted"}, "type": "required"},
      {"emailAddress": {"address": "me@example.com"}, "status": {"response": "tentativelyAccepted"}, "type": "optional"},
      {"emailAddress": {"name": "no address"}},
      {"emailAddress": {"address": "x@example.com"}, "status": {"response": "none"}}
    ],
    "organizer": {"emailAddress": {"address": "boss@example.com", "name": "The Boss"}},
    "onlineMeeting": {"joinUrl": "https://teams.microsoft.com/l/meetup-join/abc"},
    "seriesMasterId": "M", "originalStart": "2024-05-01T08:00:00Z",
    "recurrence": {"pattern": {"type": "daily", "interval": 1}, "range": {"type": "noEnd", "startDate": "2024-05-01"}}
  })");
  event["singleValueExtendedProperties"] = Json::array({marker(kMarkerTaskId, "T1"), marker(kMarkerBlockId, "B1")});
  auto got = outlook_event_from_graph(event, calendar(), "ME@example.com");
  ASSERT_TRUE(got.ok()) << got.error();
  const RemoteEvent& e = got.value();
  EXPECT_EQ(e.id, "outlook:CAL:E1");
  EXPECT_EQ(e.eventId, "E1");
  EXPECT_EQ(e.provider, "outlook");
  EXPECT_EQ(e.calendarTitle, "Work");
  EXPECT_EQ(e.title, "Planning");
  // UTC times are rewritten to one form, without the zero fraction and with +00:00 as offset.
  // outlook_find_occurrence compares this text byte for byte, so a change of form here would break
  // that search.
  EXPECT_EQ(e.start, "2024-05-01T08:00:00+00:00");
  EXPECT_EQ(e.end, "2024-05-01T09:00:00+00:00");
  EXPECT_EQ(e.timeZone, "UTC");
  EXPECT_FALSE(e.allDay);
  EXPECT_EQ(e.description, "Agenda");
  EXPECT_EQ(e.location, "Room 1");
  EXPECT_EQ(e.link, "https://teams.microsoft.com/l/meetup-join/abc");
  EXPECT_EQ(e.color, "#112233");
  EXPECT_EQ(e.etag, "W/\"1\"");
  EXPECT_EQ(e.recurringEventId, "M");
  EXPECT_EQ(e.repeat, RepeatRule(std::string("day")));
  // Unlike start and end, this value is passed on as Graph sent it, with its Z.
  EXPECT_EQ(e.originalStartTime, "2024-05-01T08:00:00Z");
  EXPECT_EQ(e.zarpTaskId, "T1");
  EXPECT_EQ(e.zarpBlockId, "B1");
  // The organizer is marked where it already is (other case), not added again.
  ASSERT_EQ(e.attendees.size(), 3u);
  // The entry keeps the address and name from the attendee list, not "The Boss" from the organizer
  // object.
  EXPECT_EQ(e.attendees[0], (EventAttendee{"Boss@Example.com", "Boss", std::nullopt, "accepted", false, true, false}));
  EXPECT_EQ(e.attendees[1],
            (EventAttendee{"me@example.com", std::nullopt, std::nullopt, "tentative", true, false, true}));
  // Graph's "none" means no answer yet and is mapped to "needsAction", just as
  // "tentativelyAccepted" becomes "tentative" above.
  EXPECT_EQ(e.attendees[2].responseStatus, "needsAction");
}

TEST(OutlookEventFromGraph, MarkersOrganizerAndDefaults) {
  Json event = j(R"({"id":"GRAPH","type":"seriesMaster",
    "start":{"dateTime":"2024-05-01","timeZone":"UTC"},"end":{"dateTime":"2024-05-02","timeZone":"UTC"},
    "isAllDay":true,"location":{"displayName":""},"body":{"contentType":"text","content":""},
    "organizer":{"emailAddress":{"address":"Me@Example.com","name":"Me"}}})");
  // The last property is built by hand because marker() takes only texts, and this case needs a
  // number as value.
  event["singleValueExtendedProperties"] =
      Json::array({marker(kMarkerRestoreId, "R"), marker(kMarkerMeetingLink, "https://zoom.us/j/1"),
                   Json{{"id", outlook_marker_id(kMarkerTaskId)}, {"value", 5}}});
  auto got = outlook_event_from_graph(event, calendar(), "me@example.com");
  ASSERT_TRUE(got.ok()) << got.error();
  const RemoteEvent& e = got.value();
  // The value of the restore marker takes the place of Graph's id, both here and in the combined
  // id.
  EXPECT_EQ(e.eventId, "R");
  EXPECT_EQ(e.id, "outlook:CAL:R");
  // A series master counts as part of its own series. The series is still named by Graph's id, not
  // by the restore marker.
  EXPECT_EQ(e.recurringEventId, "GRAPH");
  EXPECT_TRUE(e.allDay);
  // An all-day event has no zone, and its start stays a bare date.
  EXPECT_EQ(e.timeZone, std::nullopt);
  EXPECT_EQ(e.start, "2024-05-01");
  EXPECT_EQ(e.title, "");
  // An empty location counts as none, while an empty description stays an empty text and a missing
  // subject becomes an empty title.
  EXPECT_EQ(e.location, std::nullopt);
  EXPECT_EQ(e.description, "");
  // Without an online meeting in the event, the link comes from the meeting link marker.
  EXPECT_EQ(e.link, "https://zoom.us/j/1");
  EXPECT_EQ(e.zarpTaskId, std::nullopt);  // a non-text marker value
  ASSERT_EQ(e.attendees.size(), 1u);
  // The organizer is not among the attendees, so it is added as one who has accepted. It is also
  // marked as the user, since its address matches the account apart from case.
  EXPECT_EQ(e.attendees[0], (EventAttendee{"Me@Example.com", "Me", std::nullopt, "accepted", false, true, true}));
}

TEST(OutlookEventFromGraph, FailuresAndPages) {
  struct Case {
    const char* name;
    const char* event;
    std::string_view error;
  };
  // The id is checked before the times: {"id":5} has no times either, yet the missing id is
  // reported. A time in a zone other than UTC is refused, not converted.
  const std::vector<Case> cases = {
      {"no id", R"({"start":{"dateTime":"2024-05-01T08:00:00Z"},"end":{"dateTime":"2024-05-01T09:00:00Z"}})",
       errors::kOutlookMissingId},
      {"id not a text", R"({"id":5})", errors::kOutlookMissingId},
      {"no end", R"({"id":"E","start":{"dateTime":"2024-05-01T08:00:00Z"}})", errors::kOutlookMissingTime},
      {"start not UTC",
       R"({"id":"E","start":{"dateTime":"2024-05-01T08:00:00","timeZone":"Pacific Standard Time"},"end":{"dateTime":"2024-05-01T09:00:00Z"}})",
       errors::kOutlookNotUtc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = outlook_event_from_graph(j(c.event), calendar(), "me@example.com");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
  }

  const char* good =
      R"({"id":"A","start":{"dateTime":"2024-05-01T08:00:00Z"},"end":{"dateTime":"2024-05-01T09:00:00Z"}})";
  // The cancelled entry has no times and would fail if it were mapped, so it must be skipped
  // before its fields are read.
  Json page = Json::array({j(good), j(R"({"id":"gone","isCancelled":true})"), j(good)});
  page[2]["id"] = "B";
  auto events = outlook_events_from_graph(page, calendar(), "me@example.com");
  ASSERT_TRUE(events.ok()) << events.error();
  ASSERT_EQ(events.value().size(), 2u);
  EXPECT_EQ(events.value()[1].eventId, "B");
  page.push_back(j(R"({"id":"bad"})"));
  // One bad entry fails the page even after two good ones, so the caller never takes a partial
  // list for a complete one.
  auto broken = outlook_events_from_graph(page, calendar(), "me@example.com");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), errors::kOutlookMissingTime);
}

TEST(OutlookCalendarFromGraph, ColourTitleAndWriteAccess) {
  struct Case {
    const char* name;
    const char* item;
    const char* scopes;
    const char* title;
    const char* color;
    bool primary;
    bool writable;
  };
  // A colour is used only when it starts with #; empty, missing or bare values give #0078d4, and a
  // missing name gives "Outlook". Writing needs both canEdit and the full scope token, in any case
  // and with or without the Graph address in front.
  const std::vector<Case> cases = {
      {"full", R"({"id":"C","name":"Home","hexColor":"#ff0000","isDefaultCalendar":true,"canEdit":true})",
       "openid Calendars.ReadWrite", "Home", "#ff0000", true, true},
      {"empty colour", R"({"id":"C","hexColor":"","canEdit":true})", "calendars.readwrite", "Outlook", "#0078d4", false,
       true},
      {"colour without #", R"({"id":"C","hexColor":"ff0000","canEdit":true})",
       "https://graph.microsoft.com/Calendars.ReadWrite offline_access", "Outlook", "#0078d4", false, true},
      {"read-only grant", R"({"id":"C","canEdit":true})", "Calendars.Read", "Outlook", "#0078d4", false, false},
      {"Graph says read-only", R"({"id":"C","canEdit":false})", "Calendars.ReadWrite", "Outlook", "#0078d4", false,
       false},
      {"scope only as a part of a word", R"({"id":"C","canEdit":true})", "Calendars.ReadWrite.Shared", "Outlook",
       "#0078d4", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = outlook_calendar_from_graph(j(c.item), "me@example.com", c.scopes);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got.value().title, c.title);
    EXPECT_EQ(got.value().color, c.color);
    EXPECT_EQ(got.value().primary, c.primary);
    EXPECT_EQ(got.value().writable, c.writable);
    EXPECT_EQ(got.value().source, "me@example.com");
  }
  // Without an id the calendar could not be addressed later, so this is an error where a missing
  // name or colour gets a default.
  auto missing = outlook_calendar_from_graph(j(R"({"name":"x"})"), "s", "");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), errors::kCalendarMissingId);
}

TEST(OutlookScopes, SplitAtUnicodeWhiteSpace) {
  EXPECT_TRUE(scope_list_contains("openid\tCalendars.ReadWrite\n", "Calendars.ReadWrite"));
  // The separator is the ideographic space U+3000 in UTF-8. The literal is split because C and a
  // are hex digits, which the escape \x80 would otherwise swallow.
  EXPECT_TRUE(
      scope_list_contains("openid\xE3\x80\x80"
                          "Calendars.ReadWrite",
                          "Calendars.ReadWrite"));
  EXPECT_TRUE(scope_list_contains("HTTPS://GRAPH.MICROSOFT.COM/calendars.readwrite", "Calendars.ReadWrite"));
  // A comma does not separate scopes, so the whole text is one token and matches nothing.
  EXPECT_FALSE(scope_list_contains("openid,Calendars.ReadWrite", "Calendars.ReadWrite"));
  // The address in front is ignored only when it is Graph's own; under another host the same name
  // is a different permission.
  EXPECT_FALSE(scope_list_contains("https://other.example/Calendars.ReadWrite", "Calendars.ReadWrite"));
  EXPECT_FALSE(scope_list_contains("", "Calendars.ReadWrite"));
}

TEST(OutlookScopes, ReadAndWriteAccess) {
  // ReadWrite includes reading. ReadBasic grants neither right here, although its name begins like
  // that of Calendars.Read.
  struct Case {
    const char* scope;
    bool read, write;
  } cases[] = {
      {"openid Calendars.ReadWrite", true, true},
      {"openid calendars.readwrite", true, true},
      {"openid Calendars.Read", true, false},
      {"Calendars.ReadWriteShared", false, false},  // longer tokens grant nothing
      {"Calendars.ReadBasic", false, false},
      {"openid profile", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope);
    EXPECT_EQ(outlook_scope_can_read(c.scope), c.read);
    EXPECT_EQ(outlook_can_write_calendars(c.scope), c.write);
  }
}

TEST(OutlookCopyEtag, CopiesTheODataTagOfObjectsOnly) {
  EXPECT_EQ(dump_json(outlook_copy_etag(j(R"({"@odata.etag":"W/\"1\"","id":"a"})"))),
            R"({"@odata.etag":"W/\"1\"","id":"a","etag":"W/\"1\""})");
  // The presence of the OData key decides, not its value: a null also replaces the old etag. The
  // key keeps its place in the object, while a new one is added at the end, as in the case above.
  EXPECT_EQ(dump_json(outlook_copy_etag(j(R"({"etag":"old","@odata.etag":null})"))),
            R"({"etag":null,"@odata.etag":null})");
  EXPECT_EQ(dump_json(outlook_copy_etag(j(R"({"etag":"kept"})"))), R"({"etag":"kept"})");
  EXPECT_EQ(dump_json(outlook_copy_etag(j("[1]"))), "[1]");
}

TEST(OutlookAccountLabel, FirstUsableName) {
  EXPECT_EQ(outlook_account_label(j(R"({"mail":"a@x","userPrincipalName":"b@x","id":"1"})")).value(), "a@x");
  EXPECT_EQ(outlook_account_label(j(R"({"mail":"","userPrincipalName":"b@x","id":"1"})")).value(), "b@x");
  // An empty or null mail is passed over, but an empty userPrincipalName is taken as it stands, so
  // the id is not tried.
  EXPECT_EQ(outlook_account_label(j(R"({"mail":null,"userPrincipalName":"","id":"1"})")).value(), "");
  EXPECT_EQ(outlook_account_label(j(R"({"id":"1"})")).value(), "1");
  // An object with nothing left to fall back on fails, and so does JSON that is not an object.
  for (const char* bad : {R"({"mail":""})", "[]", "\"a@x\""}) {
    auto got = outlook_account_label(j(bad));
    ASSERT_FALSE(got.ok()) << bad;
    EXPECT_EQ(got.error(), errors::kMicrosoftAccountUnreadable);
  }
}

}  // namespace
}  // namespace zarp::calendar
