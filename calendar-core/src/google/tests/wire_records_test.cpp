/*
 * Checks how Google's JSON replies become typed records: events, event pages, calendar list pages
 * and error bodies. Text readers add a line and column to their messages, while value readers take
 * parsed JSON and report the bare reason. The cases pin the exact wording and position of errors,
 * together with what is skipped, what reads as absent and where a repeated key is refused. One
 * failing list entry fails its page, so a caller gets no partial page.
 */
#include "zarp/calendar/google/wire_records.h"
#include "zarp/testing/json.h"

#include <gtest/gtest.h>

namespace zarp::calendar {
namespace {

using zarp::test_support::j;

// The kind and recurrence members and the attendee's comment are not part of the record and must
// not disturb the reading. The members also arrive in another order than they are checked in.
TEST(GoogleEventRecord, ReadsEveryMemberAndSkipsUnknownOnes) {
  Result<GEvent> e = read_gevent_json(R"({
    "kind": "calendar#event", "recurrence": ["RRULE:FREQ=DAILY"],
    "recurringEventId": "series", "originalStartTime": {"dateTime": "2025-03-05T09:00:00+08:00", "timeZone": "Asia/Shanghai"},
    "id": "ev1_20250305T010000Z", "etag": "\"33\"",
    "extendedProperties": {"private": {"zarpTaskId": "t1", "n": 3, "list": [1, null]}},
    "summary": "Standup", "location": "Room 1", "description": "notes",
    "attendees": [{"email": "a@example.com", "avatarUrl": "https://p/a.png", "responseStatus": "accepted", "comment": "x"}],
    "conferenceData": {"entryPoints": [{"entryPointType": "video", "uri": "https://meet.google.com/abc"}]},
    "hangoutLink": "https://meet.google.com/abc", "status": "confirmed", "colorId": "5",
    "start": {"date": "2025-03-05"}, "end": {"dateTime": "2025-03-05T10:00:00+08:00", "timeZone": "Asia/Shanghai"}
  })");
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e->recurringEventId, "series");
  ASSERT_TRUE(e->originalStartTime);
  EXPECT_EQ(e->originalStartTime->dateTime, "2025-03-05T09:00:00+08:00");
  EXPECT_EQ(e->originalStartTime->timeZone, "Asia/Shanghai");
  EXPECT_EQ(e->id, "ev1_20250305T010000Z");
  EXPECT_EQ(e->etag, "\"33\"");
  // Extended properties are held whole, members of any kind included.
  EXPECT_EQ(e->extendedProperties, j(R"({"private": {"zarpTaskId": "t1", "n": 3, "list": [1, null]}})"));
  EXPECT_EQ(e->summary, "Standup");
  EXPECT_EQ(e->location, "Room 1");
  EXPECT_EQ(e->description, "notes");
  ASSERT_TRUE(e->attendees);
  ASSERT_EQ(e->attendees->size(), 1u);
  // The key on the wire differs from the field: avatarUrl is one of several keys that fill
  // photoUrl.
  EXPECT_EQ((*e->attendees)[0].photoUrl, "https://p/a.png");  // Google's avatarUrl
  EXPECT_EQ((*e->attendees)[0].responseStatus, "accepted");
  EXPECT_EQ(e->conferenceData->at("entryPoints")[0].at("uri"), "https://meet.google.com/abc");
  EXPECT_EQ(e->hangoutLink, "https://meet.google.com/abc");
  EXPECT_EQ(e->status, "confirmed");
  EXPECT_EQ(e->colorId, "5");
  // The initialisers stand for dateTime, date and timeZone in that order, so an all-day start sets
  // only the middle one.
  EXPECT_EQ(e->start, (GWhen{std::nullopt, "2025-03-05", std::nullopt}));
  EXPECT_EQ(e->end->timeZone, "Asia/Shanghai");
}

TEST(GoogleEventRecord, CancelledStubAndNullMembersReadAsAbsent) {
  // Deleted occurrences arrive as id + status only.
  Result<GEvent> stub = read_gevent_json(R"({"id": "ev1", "status": "cancelled"})");
  ASSERT_TRUE(stub.ok()) << stub.error();
  // Comparing with a whole record also proves that the fields not named here stayed empty.
  GEvent expected;
  expected.id = "ev1";
  expected.status = "cancelled";
  EXPECT_EQ(*stub, expected);

  // A null must give the same record as a missing key, for plain texts and for nested records and
  // lists alike.
  Result<GEvent> nulls = gevent_from_value(j(
      R"({"id": "ev2", "start": null, "end": null, "originalStartTime": null, "extendedProperties": null,
          "conferenceData": null, "attendees": null, "summary": null})"));
  ASSERT_TRUE(nulls.ok()) << nulls.error();
  GEvent bare;
  bare.id = "ev2";
  EXPECT_EQ(*nulls, bare);
}

// Both entry points must give equal records for the same document.
TEST(GoogleEventRecord, ValueAndTextReadersAgree) {
  const std::string_view doc = R"({"id": "ev3", "summary": "A", "start": {"dateTime": "2025-01-01T00:00:00Z"}})";
  Result<GEvent> from_text = read_gevent_json(doc);
  Result<GEvent> from_value = gevent_from_value(j(doc));
  ASSERT_TRUE(from_text.ok() && from_value.ok());
  EXPECT_EQ(*from_text, *from_value);
}

TEST(GoogleEventRecord, RefusesBrokenEventsWithTheReadersMessage) {
  struct Case {
    std::string_view doc;
    std::string_view error;
  };
  // Two kinds of position occur. A repeated key is reported where it stands: in the second case
  // the second "id" ends at column 16. A missing field or wrong type is reported at the end of the
  // document, so the attendee without an email gives column 48, the outermost closing brace, and
  // not column 46, where the attendee ends.
  const Case cases[] = {
      {R"({"summary": "no id"})", "missing field `id` at line 1 column 20"},
      {R"({"id": "a", "id": "b"})", "duplicate field `id` at line 1 column 16"},
      {R"({"id": 7})", "invalid type: integer `7`, expected a string at line 1 column 9"},
      {R"({"id": "a", "start": "2025-01-01"})",
       "invalid type: string \"2025-01-01\", expected struct GWhen at line 1 column 34"},
      {R"({"id": "a", "start": {"date": "2025-01-01", "date": "2025-01-02"}})",
       "duplicate field `date` at line 1 column 50"},
      {R"({"id": "a", "attendees": [{"displayName": "x"}]})", "missing field `email` at line 1 column 48"},
  };
  for (const Case& c : cases) {
    Result<GEvent> e = read_gevent_json(c.doc);
    ASSERT_FALSE(e.ok()) << c.doc;
    EXPECT_EQ(e.error(), c.error) << c.doc;
  }
}

// Whether a repeated key is an error depends on who reads it. Skipped members may repeat freely,
// members of the record may not, and those kept as raw JSON take the last value.
TEST(GoogleEventRecord, RepeatedKeysCountOnlyWhereTheRecordReadsThem) {
  struct Case {
    std::string_view doc;
    std::string_view error;  // empty: reads
  };
  const Case cases[] = {
      // Skipped members, whatever they hold.
      {R"({"id": "a", "kind": "x", "kind": "y"})", ""},
      {R"({"id": "a", "creator": {"email": "x", "email": "y"}})", ""},
      {R"({"id": "a", "reminders": {"overrides": [{"m": 1, "m": 2}]}})", ""},
      {R"({"id": "a", "start": {"date": "2025-01-01", "foo": 1, "foo": 2}})", ""},
      {R"({"id": "a", "attendees": [{"email": "e", "comment": "x", "comment": "y"}]})", ""},
      // Members the record reads, at any depth, under their own key or through
      // a second of their alternative keys.
      {R"({"id": "a", "summary": "s", "summary": "t"})", "duplicate field `summary` at line 1 column 37"},
      {R"({"start": {"date": "x", "date": "y"}, "id": "a", "summary": "s", "status": "c"})",
       "duplicate field `date` at line 1 column 30"},
      {"{\"id\": \"a\",\n \"end\": {\"timeZone\": \"UTC\",\n  \"timeZone\" : \"X\"}}",
       "duplicate field `timeZone` at line 3 column 13"},
      {R"({"id": "a", "attendees": [{"email": "e"}, {"email": "f", "email": "g"}]})",
       "duplicate field `email` at line 1 column 64"},
      {R"({"id": "a", "attendees": [{"email": "e", "avatarUrl": "u", "picture": "v"}]})",
       "duplicate field `photoUrl` at line 1 column 68"},
      {R"({"id": "a", "attendees": [{"photoUrl": "u", "email": "e", "picture": "v", "photoUrl": "w"}]})",
       "duplicate field `photoUrl` at line 1 column 67"},
  };
  for (const Case& c : cases) {
    Result<GEvent> e = read_gevent_json(c.doc);
    // The reading must succeed here; the error text is only added to the failure output.
    if (c.error.empty()) {
      EXPECT_TRUE(e.ok()) << c.doc << ": " << e.error();
    } else {
      ASSERT_FALSE(e.ok()) << c.doc;
      EXPECT_EQ(e.error(), c.error) << c.doc;
    }
  }

  // Members held as raw JSON keep the last value of a repeated key.
  Result<GEvent> kept = read_gevent_json(
      R"({"id": "a", "extendedProperties": {"private": {"t": "1", "t": "2"}, "shared": {}, "private": {"t": "3"}}})");
  ASSERT_TRUE(kept.ok()) << kept.error();
  // The second "private" replaces the first as a whole, so only "t" with the value 3 is left.
  EXPECT_EQ(dump_json(*kept->extendedProperties), R"({"private":{"t":"3"},"shared":{}})");
}

// A page without items is valid and keeps items empty, which differs from a present list of length
// zero. Callers must test items before they walk through it.
TEST(GoogleEventPage, ItemsAbsentNullOrPresent) {
  Result<EventList> token_only = read_event_list_json(R"({"nextPageToken": "p2"})");
  ASSERT_TRUE(token_only.ok()) << token_only.error();
  EXPECT_FALSE(token_only->items);
  EXPECT_EQ(token_only->nextPageToken, "p2");

  Result<EventList> null_items = read_event_list_json(R"({"items": null, "kind": "calendar#events"})");
  ASSERT_TRUE(null_items.ok()) << null_items.error();
  EXPECT_FALSE(null_items->items);
  EXPECT_FALSE(null_items->nextPageToken);

  Result<EventList> page = read_event_list_json(R"({"items": [{"id": "a"}, {"id": "b", "status": "cancelled"}]})");
  ASSERT_TRUE(page.ok()) << page.error();
  ASSERT_EQ(page->items->size(), 2u);
  EXPECT_EQ((*page->items)[1].status, "cancelled");
}

// The good first item and the page token are lost as well. Column 64 is the end of the document,
// not the place of the broken item.
TEST(GoogleEventPage, OneBrokenItemFailsTheWholePage) {
  Result<EventList> page = read_event_list_json(R"({"items": [{"id": "a"}, {"summary": "b"}], "nextPageToken": "p"})");
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "missing field `id` at line 1 column 64");
}

TEST(GoogleCalendarListPage, ReadsEntriesAndFailsOnABrokenOne) {
  Result<CalendarList> page = read_calendar_list_json(R"({
    "items": [
      {"id": "primary@example.com", "summary": "Me", "backgroundColor": "#9fe1e7", "accessRole": "owner",
       "primary": true, "timeZone": "Asia/Shanghai", "foregroundColor": "#000000"},
      {"id": "holidays", "accessRole": "reader"}
    ],
    "nextPageToken": "n"
  })");
  ASSERT_TRUE(page.ok()) << page.error();
  ASSERT_EQ(page->items->size(), 2u);
  // Whole entries are compared, so the unread foregroundColor must leave no trace, and an absent
  // "primary" stays empty instead of turning into false.
  EXPECT_EQ((*page->items)[0],
            (CalendarListEntry{"primary@example.com", "Me", "#9fe1e7", "owner", true, "Asia/Shanghai"}));
  EXPECT_EQ((*page->items)[1],
            (CalendarListEntry{"holidays", std::nullopt, std::nullopt, "reader", std::nullopt, std::nullopt}));

  // The input is already parsed, so the messages carry no line or column.
  Result<CalendarList> bad = calendar_list_from_value(j(R"({"items": [{"id": "x", "primary": "yes"}]})"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid type: string \"yes\", expected a boolean");
  Result<CalendarList> no_id = calendar_list_from_value(j(R"({"items": [{"summary": "x"}]})"));
  ASSERT_FALSE(no_id.ok());
  EXPECT_EQ(no_id.error(), "missing field `id`");
}

// The member "error" is either a plain text, as OAuth replies send it, or an object, as the API
// sends it. The field holds one of the two, and the code that handles errors has to tell them
// apart.
TEST(GoogleErrorBodyRecord, ReadsBothShapesOfError) {
  Result<GoogleErrorBody> oauth = read_google_error_body_json(
      R"({"error": "invalid_grant", "error_description": "Token has been expired or revoked."})");
  ASSERT_TRUE(oauth.ok()) << oauth.error();
  EXPECT_EQ(oauth->error, GoogleErrorField("invalid_grant"));
  EXPECT_EQ(oauth->error_description, "Token has been expired or revoked.");

  Result<GoogleErrorBody> api = read_google_error_body_json(R"({"error": {"code": 404, "message": "Not Found",
      "status": "NOT_FOUND", "errors": [{"domain": "global", "reason": "notFound"}]}})");
  ASSERT_TRUE(api.ok()) << api.error();
  // Of the object only message and status are kept; the numeric code and the list of details are
  // dropped.
  EXPECT_EQ(api->error, GoogleErrorField(GoogleErrorObject{"Not Found", "NOT_FOUND"}));
  EXPECT_FALSE(api->error_description);

  // Members of the object shape that are not read may repeat, and so may the
  // body's own unknown members.
  Result<GoogleErrorBody> repeats = read_google_error_body_json(
      R"({"error": {"code": 1, "code": 2, "message": "m", "errors": [{"r": 1, "r": 2}]}, "x": 1, "x": 2})");
  ASSERT_TRUE(repeats.ok()) << repeats.error();
  // The message was given and the status was not, so the status stays empty although the object
  // shape matched.
  EXPECT_EQ(repeats->error, GoogleErrorField(GoogleErrorObject{"m", std::nullopt}));
}

// A value that fits neither shape gives one fixed message, whatever the inner reason was.
TEST(GoogleErrorBodyRecord, RefusesBodiesThatFitNeitherShape) {
  struct Case {
    std::string_view doc;
    std::string error;
  };
  const std::string no_variant(errors::kGoogleErrorFieldNoVariant);
  // The position shows where a failure was noticed. A second "error" in the body is refused at its
  // key, column 22. A second "message" inside the object only rules out the object shape, so the
  // report comes at the end of the document, column 43, and not at the repeated key in column 36.
  const Case cases[] = {
      {R"({"error_description": "x"})", "missing field `error` at line 1 column 26"},
      {R"({"error": 401})", no_variant + " at line 1 column 14"},
      {R"({"error": {"message": "a"}, "error_description": 5})",
       "invalid type: integer `5`, expected a string at line 1 column 51"},
      {R"({"error": ["a", "b", "c"]})", no_variant + " at line 1 column 26"},
      {R"({"error": {"message": 5}})", no_variant + " at line 1 column 25"},
      // A member given twice is refused at its second key; inside the
      // two-shape value it only makes the object shape fail.
      {R"({"error": "a", "error": "b"})", "duplicate field `error` at line 1 column 22"},
      {R"({"error": {"message": "a", "message": "b"}})", no_variant + " at line 1 column 43"},
      {R"({"error": {"status": "A", "message": "a", "status": "B"}})", no_variant + " at line 1 column 57"},
  };
  for (const Case& c : cases) {
    Result<GoogleErrorBody> body = read_google_error_body_json(c.doc);
    ASSERT_FALSE(body.ok()) << c.doc;
    EXPECT_EQ(body.error(), c.error) << c.doc;
  }
}

}  // namespace
}  // namespace zarp::calendar
