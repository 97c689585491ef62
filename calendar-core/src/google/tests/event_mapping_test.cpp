/*
 * Checks the mapping between Google event JSON and the calendar's own types in both directions.
 * Reading runs from JSON through gevent_from_value and google_event_to_remote to a RemoteEvent,
 * with the calendar supplying fallback values. Writing runs from a CalendarEventInput through
 * google_event_body to JSON, which is compared as text. The remaining tests cover attendee
 * merging, request addresses and the scopes that permit writing. Small helpers supply valid
 * defaults, so that a case states little more than what it varies.
 */
#include "zarp/calendar/google/event_mapping.h"

#include <gtest/gtest.h>

#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/testing/event_builders.h"
#include "zarp/testing/json.h"

namespace zarp::calendar {
namespace {

using zarp::test_support::j;

// A parse failure is recorded but does not stop the test; the empty GEvent keeps the caller
// running without reading a failed result.
GEvent event(std::string_view json) {
  Result<GEvent> e = gevent_from_value(j(json));
  EXPECT_TRUE(e.ok()) << json;
  return e.value_or(GEvent{});
}

// The colour and zone here are the fallbacks that later cases look for: #123456 when an event's
// colour id is unknown, Asia/Shanghai when a timed event names no zone.
RemoteCalendar work_calendar() {
  RemoteCalendar c;
  c.id = "work@example.com";
  c.title = "Work";
  c.color = "#123456";
  c.timeZone = "Asia/Shanghai";
  return c;
}

// Held as a std::string so that the cases can join it to literals with +.
const std::string kSep(kMeetingLinkSeparator);

TEST(GoogleEventToRemote, MapsAFullEvent) {
  Json doc = j(R"({"id": "ev1", "etag": "\"7\"", "recurringEventId": "s1",
                "originalStartTime": {"dateTime": "2025-03-05T09:00:00+08:00"},
                "summary": "Standup", "location": "  Room 1 ",
                "hangoutLink": "https://meet.google.com/abc-defg-hij",
                "extendedProperties": {"private": {"zarpTaskId": "t1", "zarpBlockId": ""}},
                "attendees": [{"email": "a@example.com"}], "colorId": "10",
                "start": {"dateTime": "2025-03-05T09:00:00+08:00"},
                "end": {"dateTime": "2025-03-05T09:30:00+08:00", "timeZone": "Europe/Paris"}})");
  // Set after parsing because the separator holds line breaks, which JSON text may not contain
  // unescaped.
  doc["description"] = "notes" + kSep + "https://meet.google.com/abc-defg-hij";
  std::optional<RemoteEvent> r = google_event_to_remote(*gevent_from_value(doc), work_calendar());
  ASSERT_TRUE(r);
  // The id joins provider, calendar id and event id with colons, so equal event ids in two
  // calendars stay distinct.
  EXPECT_EQ(r->id, "google:work@example.com:ev1");
  EXPECT_EQ(r->eventId, "ev1");
  EXPECT_EQ(r->provider, "google");
  EXPECT_EQ(r->calendarTitle, "Work");
  EXPECT_EQ(r->etag, "\"7\"");
  EXPECT_EQ(r->recurringEventId, "s1");
  EXPECT_EQ(r->originalStartTime, "2025-03-05T09:00:00+08:00");
  EXPECT_EQ(r->title, "Standup");
  // Outer spaces survive here; a location made of blanks alone is treated as absent, as
  // TextMembers checks.
  EXPECT_EQ(r->location, "  Room 1 ");
  // The separator and the link behind it are cut from the notes, since the link is reported in its
  // own member.
  EXPECT_EQ(r->description, "notes");
  EXPECT_EQ(r->link, "https://meet.google.com/abc-defg-hij");
  EXPECT_EQ(r->zarpTaskId, "t1");
  EXPECT_FALSE(r->zarpBlockId);            // empty text is absent
  EXPECT_EQ(r->timeZone, "Europe/Paris");  // start has none, end has one
  EXPECT_FALSE(r->allDay);
  EXPECT_EQ(r->start, "2025-03-05T09:00:00+08:00");
  EXPECT_EQ(r->color, "#51b749");
  EXPECT_EQ(r->attendees.size(), 1u);
  EXPECT_FALSE(r->repeat);
}

// An event is shown when start and end are both present and of the same kind. A dateTime wins over
// a date in the same object, so the third case counts as timed. An all-day event carries no zone,
// even where its start names one.
TEST(GoogleEventToRemote, TimesZonesAndDroppedEvents) {
  struct Case {
    const char* json;
    bool shown;
    bool all_day;
    std::optional<std::string> zone;
  };
  const Case cases[] = {
      {R"({"id": "a", "start": {"date": "2025-03-05", "timeZone": "Europe/Paris"}, "end": {"date": "2025-03-06"}})",
       true, true, std::nullopt},
      {R"({"id": "a", "start": {"dateTime": "2025-03-05T09:00:00Z"}, "end": {"dateTime": "2025-03-05T10:00:00Z"}})",
       true, false, "Asia/Shanghai"},  // the calendar's zone
      {R"({"id": "a", "start": {"date": "2025-03-05", "dateTime": "2025-03-05T09:00:00Z"},
           "end": {"dateTime": "2025-03-05T10:00:00Z"}})",
       true, false, "Asia/Shanghai"},
      {R"({"id": "a", "start": {"date": "2025-03-05"}, "end": {"dateTime": "2025-03-05T10:00:00Z"}})", false, false,
       std::nullopt},
      {R"({"id": "a", "start": {"dateTime": "2025-03-05T09:00:00Z"}})", false, false, std::nullopt},
      {R"({"id": "a", "end": {"date": "2025-03-05"}})", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<RemoteEvent> r = google_event_to_remote(event(c.json), work_calendar());
    ASSERT_EQ(r.has_value(), c.shown) << c.json;
    // A dropped event has no members left to compare.
    if (!r) continue;
    EXPECT_EQ(r->allDay, c.all_day) << c.json;
    EXPECT_EQ(r->timeZone, c.zone) << c.json;
  }
}

TEST(GoogleEventToRemote, TextMembers) {
  // The extra text is spliced in before the closing brace, so it must be empty or begin with a
  // comma. The result is dereferenced unchecked, which holds because the base event has a valid
  // all-day start and end.
  auto mapped = [](std::string extra) {
    return *google_event_to_remote(
        event(R"({"id": "a", "start": {"date": "2025-03-05"}, "end": {"date": "2025-03-06"})" + extra + "}"),
        work_calendar());
  };
  // The placeholder title stands in for a missing summary only; an empty summary is kept as empty
  // text.
  EXPECT_EQ(mapped("").title, "（无标题）");
  EXPECT_EQ(mapped(R"(, "summary": "")").title, "");
  EXPECT_FALSE(mapped(R"(, "location": " \t ")").location);
  // Colours: palette, else the calendar's.
  EXPECT_EQ(mapped(R"(, "colorId": "1")").color, "#a4bdfc");
  EXPECT_EQ(mapped(R"(, "colorId": "11")").color, "#dc2127");
  // Ids are matched as exact text, not as numbers: "01" does not find the colour of "1".
  for (const char* id : {"01", "12", "0", ""})
    EXPECT_EQ(mapped(std::string(R"(, "colorId": ")") + id + "\"").color, "#123456") << id;

  struct Desc {
    std::string in;
    std::string out;
  };
  // Only the text after the last separator is examined, and it is cut if, once trimmed, it is a
  // meeting link. With two links just the second goes, so one pass removes one link. With "plain"
  // at the end nothing is cut, although a meeting link stands before it.
  const Desc descriptions[] = {
      {"notes" + kSep + "https://zoom.us/j/123", "notes"},
      {"notes" + kSep + "  https://zoom.us/j/123\n", "notes"},
      {"notes" + kSep + "https://example.com/page", "notes" + kSep + "https://example.com/page"},
      {"a" + kSep + "https://zoom.us/j/1" + kSep + "https://zoom.us/j/2", "a" + kSep + "https://zoom.us/j/1"},
      {"a" + kSep + "https://zoom.us/j/1" + kSep + "plain", "a" + kSep + "https://zoom.us/j/1" + kSep + "plain"},
  };
  for (const Desc& d : descriptions) {
    Json extra = Json::object();
    extra["description"] = d.in;
    // The dumper does the escaping; dropping the outer braces then leaves a bare member that can
    // be spliced into the event.
    std::string text = dump_json(extra);
    EXPECT_EQ(mapped(", " + text.substr(1, text.size() - 2)).description, d.out) << d.in;
  }
}

// The first candidate that is a meeting link wins. hangoutLink beats the location, and the private
// zarpEventLink beats the description. A candidate of another kind is passed over rather than
// ending the search: in the second case both example.com and the tel: entry are skipped. In free
// text the link is picked out from the words around it.
TEST(GoogleEventToRemote, MeetingLinkCandidatesInOrder) {
  struct Case {
    const char* extra;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {R"("hangoutLink": "https://meet.google.com/aaa", "location": "https://zoom.us/j/1")",
       "https://meet.google.com/aaa"},
      {R"("hangoutLink": "https://example.com/x", "conferenceData": {"entryPoints": [{"uri": "tel:+1"},
          {"uri": "https://zoom.us/j/2"}]})",
       "https://zoom.us/j/2"},
      {R"("extendedProperties": {"private": {"zarpEventLink": "https://teams.microsoft.com/l/meetup-join/x"}},
          "description": "https://zoom.us/j/3")",
       "https://teams.microsoft.com/l/meetup-join/x"},
      {R"("location": "Room 2", "description": "join https://zoom.us/j/4 now")", "https://zoom.us/j/4"},
      {R"("location": "https://example.com", "description": "none")", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<RemoteEvent> r = google_event_to_remote(
        event(std::string(R"({"id": "a", "start": {"date": "2025-03-05"}, "end": {"date": "2025-03-06"}, )") + c.extra +
              "}"),
        work_calendar());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->link, c.link) << c.extra;
  }
}

TEST(GoogleEventToRemote, PagesAndSingleValues) {
  std::vector<GEvent> page = {
      event(R"({"id": "a", "start": {"date": "2025-03-05"}, "end": {"date": "2025-03-06"}})"),
      event(R"({"id": "b", "status": "cancelled", "start": {"date": "2025-03-05"}, "end": {"date": "2025-03-06"}})"),
      event(R"({"id": "c"})"),
      event(R"({"id": "d", "status": "tentative", "start": {"date": "2025-03-07"}, "end": {"date": "2025-03-08"}})"),
  };
  // Of the four events, "b" is left out as cancelled and "c" because it has no times. A tentative
  // event stays, and the page order is kept.
  std::vector<RemoteEvent> shown = google_events_to_remote(page, work_calendar());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].eventId, "a");
  EXPECT_EQ(shown[1].eventId, "d");

  // A single value comes with a calendar id but no calendar, so the id serves as the title. Colour
  // id 99 is not in the palette and no calendar colour can replace it, so the colour stays empty,
  // as does the zone.
  Result<RemoteEvent> single =
      google_event_from_value(j(R"({"id": "x", "colorId": "99", "start": {"dateTime": "2025-03-05T09:00:00Z"},
                "end": {"dateTime": "2025-03-05T10:00:00Z"}})"),
                              "cal/1");
  ASSERT_TRUE(single.ok()) << single.error();
  EXPECT_EQ(single->calendarTitle, "cal/1");
  EXPECT_FALSE(single->color);
  EXPECT_FALSE(single->timeZone);
  // An event that google_event_to_remote would drop from a page is an error here, because the
  // caller asked for exactly one.
  for (const char* bad : {R"({"summary": "no id"})", R"({"id": "x"})", R"([1])"}) {
    Result<RemoteEvent> r = google_event_from_value(j(bad), "cal");
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), errors::kGoogleSeriesInfoMissing);
  }
}

CalendarEventInput timed_input() {
  CalendarEventInput in =
      testing::event_input("google", "cal", "Plan", "2025-03-03T09:00:00+08:00", "2025-03-03T10:00:00+08:00");
  in.timeZone = "Asia/Shanghai";
  return in;
}

// The empty text returned after a failure cannot equal an expected body, so the caller's
// comparison fails as well.
std::string body_text(const CalendarEventInput& in) {
  Result<Json> body = google_event_body(in);
  EXPECT_TRUE(body.ok()) << body.error();
  return body ? dump_json(*body) : std::string();
}

// The whole text is compared, so member order matters. The body's own members come out
// alphabetically, while an attendee's follow the order email, displayName, responseStatus,
// optional. The unused form of a time is written as null instead of being left out, which keeps a
// date and a dateTime from standing side by side after an event changes kind.
TEST(GoogleEventBody, BuildsMembersInKeyOrder) {
  CalendarEventInput in = timed_input();
  EXPECT_EQ(body_text(in), R"({"end":{"date":null,"dateTime":"2025-03-03T10:00:00+08:00","timeZone":"Asia/Shanghai"},)"
                           R"("start":{"date":null,"dateTime":"2025-03-03T09:00:00+08:00","timeZone":"Asia/Shanghai"},)"
                           R"("summary":"Plan"})");

  in.allDay = true;
  in.start = "2025-03-03";
  in.end = "2025-03-04";
  // An empty colour id is written as null, unlike an unset one, which leaves the member out.
  in.colorId = "";
  in.location = "Room";
  in.zarpTaskId = "t1";  // no block: no extended properties
  in.attendees = std::vector<EventAttendee>{{"a@x.com", "A", "https://p", "accepted", true, true, false}};
  in.clearConference = true;
  EXPECT_EQ(body_text(in),
            R"({"attendees":[{"email":"a@x.com","displayName":"A","responseStatus":"accepted","optional":true}],)"
            R"("colorId":null,"conferenceData":null,"end":{"date":"2025-03-04","dateTime":null,"timeZone":null},)"
            R"("location":"Room","start":{"date":"2025-03-03","dateTime":null,"timeZone":null},"summary":"Plan"})");
}

// The link always goes into the private properties here, but into the notes only when it is a
// meeting link on a new event. Without an event id, missing notes are written as empty text plus
// any such link; with one, the description is left out so that an update does not overwrite the
// stored notes. A block without a task writes an empty zarpTaskId, and the reading side takes
// empty text as absent.
TEST(GoogleEventBody, DescriptionLinkAndPrivateProperties) {
  struct Case {
    const char* name;
    std::optional<std::string> event_id, description, link, block, task;
    std::string expected;
  };
  // The expected texts show the separator as JSON escapes, hence the doubled backslashes in the
  // first case.
  const std::string meet = "https://meet.google.com/abc";
  const Case cases[] = {
      {"new event with meeting link and no notes", std::nullopt, std::nullopt, meet, std::nullopt, std::nullopt,
       R"({"description":")" + std::string("\\n\\n会议链接：") + meet +
           R"(","extendedProperties":{"private":{"zarpEventLink":")" + meet + R"("}},"summary":"Plan"})"},
      {"new event with a plain link", std::nullopt, std::nullopt, "https://example.com", std::nullopt, std::nullopt,
       R"({"description":"","extendedProperties":{"private":{"zarpEventLink":"https://example.com"}},"summary":"Plan"})"},
      {"update with a link but no notes", "ev1", std::nullopt, meet, std::nullopt, std::nullopt,
       R"({"extendedProperties":{"private":{"zarpEventLink":")" + meet + R"("}},"summary":"Plan"})"},
      {"block without task", std::nullopt, "n", std::nullopt, "b1", std::nullopt,
       R"({"description":"n","extendedProperties":{"private":{"zarpBlockId":"b1","zarpTaskId":""}},"summary":"Plan"})"},
      {"block, task and link together", "ev1", "n", "https://example.com", "b1", "t1",
       R"({"description":"n","extendedProperties":{"private":{"zarpBlockId":"b1","zarpEventLink":"https://example.com",)"
       R"("zarpTaskId":"t1"}},"summary":"Plan"})"},
  };
  for (const Case& c : cases) {
    CalendarEventInput in = timed_input();
    in.preserveSchedule = true;  // keeps start/end out of the comparison
    in.eventId = c.event_id;
    in.description = c.description;
    in.link = c.link;
    in.zarpBlockId = c.block;
    in.zarpTaskId = c.task;
    EXPECT_EQ(body_text(in), c.expected) << c.name;
  }
}

TEST(GoogleEventBody, ConferenceAndRecurrence) {
  CalendarEventInput in = timed_input();
  in.preserveSchedule = true;
  in.clearConference = true;
  // A request for a new conference outranks clearing: the body holds createRequest, not the null
  // that clearConference gives on its own.
  in.conferenceRequestId = "req-1";
  EXPECT_EQ(body_text(in), R"({"conferenceData":{"createRequest":{"conferenceSolutionKey":{"type":"hangoutsMeet"},)"
                           R"("requestId":"req-1"}},"summary":"Plan"})");

  // A repeating series keeps its schedule but takes the zone.
  in = timed_input();
  in.preserveSchedule = true;
  in.repeat = RepeatRule(std::string("week"));
  // Taken from repeat_to_rrule, so this test checks where the line is placed and leaves its
  // wording to the rule code.
  std::string rule = *repeat_to_rrule(in).value();
  EXPECT_EQ(body_text(in), R"({"end":{"timeZone":"Asia/Shanghai"},"recurrence":[")" + rule +
                               R"("],"start":{"timeZone":"Asia/Shanghai"},"summary":"Plan"})");
  // "none" sends an empty list, which states that the event does not repeat; an unset repeat
  // leaves recurrence out, as in the first body of this test. No zone is sent, since no rule needs
  // one.
  in.repeat = RepeatRule(std::string("none"));
  EXPECT_EQ(body_text(in), R"({"recurrence":[],"summary":"Plan"})");
  // A rule that cannot be expressed fails the whole body, so no event is sent with its repeat
  // silently missing.
  in.repeat = RepeatRule(CustomRepeat{"week", 0, {1}, RepeatEnd::never()});
  Result<Json> bad = google_event_body(in);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), errors::kInvalidRepeatRule);
}

// Addresses are matched without regard to case. A match takes over the cached status, even an
// absent one, so "tentative" is cleared for the second attendee. The third is not in the cache and
// keeps its own status.
TEST(GoogleAttendees, KeepResponseStatusAndPatch) {
  std::optional<std::vector<EventAttendee>> input = std::vector<EventAttendee>{
      {"A@Example.com", std::nullopt, std::nullopt, "needsAction", std::nullopt, std::nullopt, std::nullopt},
      {"b@example.com", std::nullopt, std::nullopt, "tentative", std::nullopt, std::nullopt, std::nullopt},
      {"new@example.com", std::nullopt, std::nullopt, "needsAction", std::nullopt, std::nullopt, std::nullopt}};
  RemoteEvent cached;
  cached.attendees = {
      {"a@example.com", std::nullopt, std::nullopt, "accepted", std::nullopt, std::nullopt, std::nullopt},
      {"a@example.com", std::nullopt, std::nullopt, "declined", std::nullopt, std::nullopt, std::nullopt},
      {"B@EXAMPLE.COM", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
  google_keep_response_status(input, cached);
  EXPECT_EQ((*input)[0].responseStatus, "accepted");  // first match wins
  EXPECT_FALSE((*input)[1].responseStatus);           // cleared by the cached attendee
  EXPECT_EQ((*input)[2].responseStatus, "needsAction");

  // The patch holds attendees and nothing else, so the id is dropped. A missing list or a document
  // that is no object yields an empty list, not an error.
  EXPECT_EQ(dump_json(google_patch_attendees(j(R"({"attendees": [{"email": "a"}], "id": "x"})"))),
            R"({"attendees":[{"email":"a"}]})");
  EXPECT_EQ(dump_json(google_patch_attendees(j(R"({"id": "x"})"))), R"({"attendees":[]})");
  EXPECT_EQ(dump_json(google_patch_attendees(j("[]"))), R"({"attendees":[]})");
}

TEST(GoogleAddresses, EncodesIdentifiers) {
  EXPECT_EQ(encode_path_segment("team.cal_1-x~y@group.calendar.google.com"),
            "team.cal_1-x~y%40group.calendar.google.com");
  // Encoding works on UTF-8 bytes, so é becomes two escapes, and a space becomes %20, not a plus
  // sign.
  EXPECT_EQ(encode_path_segment("a b/c+é"), "a%20b%2Fc%2B%C3%A9");
  EXPECT_EQ(google_event_path("me@x.com", "ev+1").value(),
            "https://www.googleapis.com/calendar/v3/calendars/me%40x.com/events/ev%2B1");
  // Without an event id the address stays at the collection. The last argument only switches
  // sendUpdates between none and all.
  EXPECT_EQ(google_event_url("https://h/events", std::nullopt, false).value(),
            "https://h/events?conferenceDataVersion=1&sendUpdates=none");
  EXPECT_EQ(google_event_url("https://h/events", "e 1", true).value(),
            "https://h/events/e%201?conferenceDataVersion=1&sendUpdates=all");
}

// Such ids are refused instead of escaped, although encode_path_segment would turn the slash of
// "ev/1" into %2F. Dot segments contain nothing to escape, and an empty id would leave the address
// pointing at the collection. For google_event_url an empty id therefore differs from
// std::nullopt, which is valid.
TEST(GoogleAddresses, IdsThatWouldMoveThePathAreRefused) {
  for (std::string_view id : {"", ".", "..", "ev/1", "../../users/me"}) {
    SCOPED_TRACE(std::string(id));
    EXPECT_EQ(google_calendar_path(id).error(), errors::kGoogleBadAddress);
    EXPECT_EQ(google_event_path("me@x.com", id).error(), errors::kGoogleBadAddress);
    EXPECT_EQ(google_event_url("https://h/events", std::string(id), false).error(), errors::kGoogleBadAddress);
  }
}

TEST(GoogleScopes, RequestedAndWriteChecks) {
  const std::string def = google_default_scope();
  EXPECT_EQ(def.size(), 110u);
  EXPECT_EQ(google_requested_scope(std::nullopt), def);
  // A blank request counts as none; other text is passed on unchanged.
  EXPECT_EQ(google_requested_scope("   "), def);
  EXPECT_EQ(google_requested_scope("x y"), "x y");

  struct Case {
    std::string granted;
    bool write;
  };
  const std::string events = "https://www.googleapis.com/auth/calendar.events";
  const std::string list = "https://www.googleapis.com/auth/calendar.calendarlist.readonly";
  // The granted text is split at white space, including line ends and the wide space U+3000, and
  // whole entries are compared. A search for a substring would wrongly accept the ".readonly"
  // scope and the one with "x" in front.
  const Case cases[] = {
      {def, true},
      {list + "\t\n" + events + "\r\n", true},
      {list + "\u3000" + "https://www.googleapis.com/auth/calendar", true},
      {list, false},
      {events + ".readonly", false},
      {"x" + events, false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(google_scopes_allow_write(c.granted), c.write) << c.granted;
    Status s = google_require_write_scope(c.granted);
    EXPECT_EQ(s.ok(), c.write) << c.granted;
    if (!s.ok()) {
      EXPECT_EQ(s.error(), "当前授权只能读取 Google 日历。请在连接里断开并重新连接，允许 Zarp Calendar 修改日程。");
    }
  }
}

}  // namespace
}  // namespace zarp::calendar
