/*
 * Checks how a calendar input becomes the JSON body of a Graph event write, and how a stored event
 * snapshot becomes a body that puts the event back. The write tests pass the input together with
 * the existing event, or with null for a create; that second argument bears on the transaction id,
 * on the markers that survive and on whether the description is written at all. The snapshot tests
 * turn UTC times back into local ones with the zone names stored beside them. Several tests change
 * one input step by step, so later steps still carry the fields set earlier.
 */
#include "zarp/calendar/outlook/graph_body.h"

#include <gtest/gtest.h>

#include "graph_markers.h"
#include "zarp/base/crypto.h"
#include "zarp/calendar/meeting/meeting_block.h"
#include "zarp/calendar/outlook/graph_event.h"
#include "zarp/calendar/outlook/graph_series.h"
#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/testing/event_builders.h"
#include "zarp/testing/json.h"

namespace zarp::calendar {
namespace {

using zarp::test_support::j;

// The start has both a half second and an offset, so one input covers both conversions:
// 09:30:00.5+02:00 becomes 07:30:00.500 in UTC. The end has no fraction and must come out without
// milliseconds.
CalendarEventInput timed_input() {
  return testing::event_input("outlook", "C", "Review", "2024-05-06T09:30:00.5+02:00", "2024-05-06T10:30:00+02:00");
}

TEST(OutlookBodyFromInput, TimesForCreates) {
  CalendarEventInput in = timed_input();
  in.clientId = "K";
  in.location = "Room";
  in.description = "Notes";
  // The last three flags are optional, organizer and self. The second attendee has organizer and
  // self set and must be missing from the written list. The third has every flag unset, which
  // counts as required, and its missing name is written as null.
  in.attendees = std::vector<EventAttendee>{
      {"a@x", "A", std::nullopt, std::nullopt, true, false, false},
      {"org@x", std::nullopt, std::nullopt, std::nullopt, false, true, true},
      {"b@x", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
  auto body = outlook_body_from_input(in, Json(nullptr));
  ASSERT_TRUE(body.ok()) << body.error();
  const Json& b = body.value();
  EXPECT_EQ(b["subject"], "Review");
  EXPECT_FALSE(b.contains("recurrence"));
  EXPECT_EQ(b["start"], j(R"({"dateTime":"2024-05-06T07:30:00.500","timeZone":"UTC"})"));
  EXPECT_EQ(b["end"], j(R"({"dateTime":"2024-05-06T08:30:00","timeZone":"UTC"})"));
  EXPECT_EQ(b["isAllDay"], false);
  EXPECT_EQ(b["location"], j(R"({"displayName":"Room"})"));
  EXPECT_EQ(b["body"], j(R"({"contentType":"text","content":"Notes"})"));
  EXPECT_EQ(b["attendees"], j(R"([{"emailAddress":{"address":"a@x","name":"A"},"type":"optional"},
                                   {"emailAddress":{"address":"b@x","name":null},"type":"required"}])"));
  EXPECT_EQ(b["singleValueExtendedProperties"], Json::array({marker(kMarkerCreateId, "K")}));
  // Graph uses the transaction id to recognise a repeated create, so it belongs to a body for an
  // event that does not exist yet.
  EXPECT_EQ(b["transactionId"], "K");

  // The same input against an existing event: marker, no transaction id.
  auto update = outlook_body_from_input(in, j(R"({"id":"E"})"));
  ASSERT_TRUE(update.ok()) << update.error();
  EXPECT_FALSE(update.value().contains("transactionId"));
  EXPECT_EQ(update.value()["singleValueExtendedProperties"], Json::array({marker(kMarkerCreateId, "K")}));

  CalendarEventInput all_day = timed_input();
  all_day.allDay = true;
  all_day.start = "2024-05-06";
  all_day.end = "2024-05-07";
  auto day_body = outlook_body_from_input(all_day, Json(nullptr));
  ASSERT_TRUE(day_body.ok());
  // An all-day date is written as midnight labelled UTC with no shift, so the day stays the same
  // whatever the zone.
  EXPECT_EQ(day_body.value()["start"], j(R"({"dateTime":"2024-05-06T00:00:00","timeZone":"UTC"})"));
  EXPECT_EQ(day_body.value()["isAllDay"], true);
  // With neither a client id nor a task id set there is no marker to write, and the key is left
  // out instead of holding an empty array.
  EXPECT_FALSE(day_body.value().contains("singleValueExtendedProperties"));

  CalendarEventInput bad = timed_input();
  // A text that is not a time fails the whole call, although the start and all other fields are
  // good.
  bad.end = "later";
  auto failed = outlook_body_from_input(bad, Json(nullptr));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), errors::kOutlookInputTime);
}

// A repeating event is written as wall clock time in its own zone. In UTC its occurrences would
// move by an hour when Berlin changes to or from summer time. The start 09:30+02:00 is 09:30 in
// Berlin in May, and 2024-05-06 is a Monday, which gives the weekday.
TEST(OutlookBodyFromInput, RepeatingEventsUseTheirZone) {
  CalendarEventInput in = timed_input();
  in.repeat = RepeatRule(std::string("week"));
  in.timeZone = "Europe/Berlin";
  auto body = outlook_body_from_input(in, Json(nullptr));
  ASSERT_TRUE(body.ok()) << body.error();
  EXPECT_EQ(body.value()["start"], j(R"({"dateTime":"2024-05-06T09:30:00.500","timeZone":"Europe/Berlin"})"));
  EXPECT_EQ(body.value()["recurrence"]["pattern"]["daysOfWeek"], j(R"(["monday"])"));

  // "none" removes the recurrence and keeps UTC times.
  in.repeat = RepeatRule(std::string("none"));
  auto none = outlook_body_from_input(in, Json(nullptr));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value()["recurrence"].is_null());
  EXPECT_EQ(none.value()["start"]["timeZone"], "UTC");

  // Keeping the schedule under a new rule: the existing times in the new zone,
  // and no isAllDay.
  in.repeat = RepeatRule(std::string("day"));
  in.preserveSchedule = true;
  // The input still says 09:30, but with preserveSchedule the times come from the existing event:
  // 06:00 UTC is 08:00 in Berlin. The seven zeros of the fraction vanish on the way.
  auto kept = outlook_body_from_input(in, j(R"({"start":{"dateTime":"2024-05-06T06:00:00.0000000","timeZone":"UTC"},
                 "end":{"dateTime":"2024-05-06T07:00:00.0000000","timeZone":"UTC"}})"));
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(kept.value()["start"], j(R"({"dateTime":"2024-05-06T08:00:00","timeZone":"Europe/Berlin"})"));
  EXPECT_FALSE(kept.value().contains("isAllDay"));

  // The interval 0 makes the rule invalid. preserveSchedule is still set and there is no existing
  // event this time, yet the error reported is that of the rule.
  in.repeat = RepeatRule(CustomRepeat{"week", 0, {1}, RepeatEnd::never()});
  auto bad_rule = outlook_body_from_input(in, Json(nullptr));
  ASSERT_FALSE(bad_rule.ok());
  EXPECT_EQ(bad_rule.error(), errors::kInvalidRepeatRule);
}

TEST(OutlookBodyFromInput, DescriptionsAndMarkers) {
  Json existing = j(R"({"id":"E","body":{"contentType":"html","content":"<p>Same text</p>"}})");
  // The old task marker must give way to the new one, while the block marker and the foreign
  // property survive in their order. The new marker goes to the end of the array.
  existing["singleValueExtendedProperties"] =
      Json::array({marker(kMarkerTaskId, "old"), marker(kMarkerBlockId, "B"), Json{{"id", "other"}, {"value", "x"}}});
  CalendarEventInput in = timed_input();
  in.description = "Same text";
  in.zarpTaskId = "new";
  auto body = outlook_body_from_input(in, existing);
  ASSERT_TRUE(body.ok()) << body.error();
  // The description is compared with the text of the stored HTML, so "Same text" equals "<p>Same
  // text</p>". Leaving the body out keeps the formatting that the plain text does not show.
  EXPECT_FALSE(body.value().contains("body"));
  EXPECT_EQ(
      body.value()["singleValueExtendedProperties"],
      Json::array({marker(kMarkerBlockId, "B"), Json{{"id", "other"}, {"value", "x"}}, marker(kMarkerTaskId, "new")}));

  // An online meeting whose body cannot be read safely is not overwritten.
  Json meeting = j(R"({"id":"E","isOnlineMeeting":true,"body":{"contentType":"text","content":"x"}})");
  // The meeting has a plain text body and no join link to go by. The call fails as a whole instead
  // of silently leaving the description out, so the caller learns that the change was not written.
  in.description = "changed";
  auto refused = outlook_body_from_input(in, meeting);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kMeetingBodyUnsafe);
}

TEST(OutlookBodyFromInput, OnlineMeetingKeepsItsBlock) {
  const std::string join = "https://teams.microsoft.com/l/meetup-join/19%3ameeting_A%40thread.v2/0";
  const std::string line(80, '_');
  // The join block is framed by two lines of 80 underscores. Its link is the same as
  // onlineMeeting.joinUrl in the existing event, which ties the block to this meeting.
  const std::string block =
      "<p>" + line + "</p>\n<div><a href=\"" + join + "\">Join the meeting now</a></div>\n<p>" + line + "</p>";
  const std::string html = "<html><body><div>Old agenda</div>\n<div>" + block + "</div></body></html>";
  Json existing = Json::object();
  existing["isOnlineMeeting"] = true;
  existing["onlineMeeting"] = Json{{"joinUrl", join}};
  existing["body"] = Json{{"contentType", "html"}, {"content", html}};

  CalendarEventInput in = timed_input();
  in.description = "New agenda";
  auto body = outlook_body_from_input(in, existing);
  ASSERT_TRUE(body.ok()) << body.error();
  EXPECT_EQ(body.value()["body"]["contentType"], "html");
  const std::string written = body.value()["body"]["content"].get<std::string>();
  // The block must come through byte for byte while the agenda beside it is replaced. Losing it
  // would take the join link out of the invitation.
  EXPECT_NE(written.find(block), std::string::npos) << written;
  EXPECT_NE(written.find("New agenda"), std::string::npos);
  EXPECT_EQ(written.find("Old agenda"), std::string::npos);

  // The description as Outlook shows it, unchanged: no body at all.
  in.description = "Old agenda";
  // The comparison leaves the join block aside: "Old agenda" counts as unchanged although the
  // stored HTML also holds the block.
  auto same = outlook_body_from_input(in, existing);
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_FALSE(same.value().contains("body"));
}

TEST(OutlookEventBody, RestoresOriginalZones) {
  Json snapshot = j(R"({"id":"E","subject":"S","changeKey":"ck","webLink":"https://x",
    "originalStartTimeZone":"China Standard Time","originalEndTimeZone":"Customized Time Zone",
    "start":{"dateTime":"2024-05-01T01:00:00.0000000","timeZone":"UTC"},
    "end":{"dateTime":"2024-05-01T02:00:00.0000000","timeZone":"UTC"},
    "isReminderOn":false})");
  // The body carries over what can be written back, including a false isReminderOn, and drops the
  // id and the web link.
  Json body = outlook_event_body(snapshot);
  EXPECT_EQ(body["subject"], "S");
  EXPECT_FALSE(body.contains("webLink"));
  EXPECT_FALSE(body.contains("id"));
  EXPECT_EQ(body["isReminderOn"], false);
  // China Standard Time is UTC+8 without summer time, so 01:00 UTC is written as 09:00.
  EXPECT_EQ(body["start"], j(R"({"dateTime":"2024-05-01T09:00:00","timeZone":"China Standard Time"})"));
  // An end zone that is not a text falls back to the start zone; one that is
  // a text but unknown leaves the time as read.
  EXPECT_EQ(body["end"], snapshot["end"]);
  snapshot.erase("originalEndTimeZone");
  // With no end zone at all the start zone is used, and 02:00 UTC becomes 10:00.
  EXPECT_EQ(outlook_event_body(snapshot)["end"],
            j(R"({"dateTime":"2024-05-01T10:00:00","timeZone":"China Standard Time"})"));

  snapshot["singleValueExtendedProperties"] =
      Json::array({marker(kMarkerRestoreId, "old"), marker(kMarkerTaskId, "T")});
  // The earlier restore marker is replaced, not joined by a second one, so the event has a single
  // restore id. Other markers stay.
  Json restore = outlook_restore_body(snapshot, "R1");
  EXPECT_EQ(restore["singleValueExtendedProperties"],
            Json::array({marker(kMarkerTaskId, "T"), marker(kMarkerRestoreId, "R1")}));
  // The hash covers the restore id followed by the change key as JSON text, quotes included:
  // R1"ck". The same snapshot and id therefore give the same transaction id, and a repeated
  // restore can be recognised.
  EXPECT_EQ(restore["transactionId"], "zarp-restore-" + sha256_hex("R1\"ck\""));
  EXPECT_EQ(restore, outlook_restore_body(snapshot, "R1"));
  snapshot.erase("changeKey");
  // A missing change key is hashed as the JSON text null, so the id can still be built.
  EXPECT_EQ(outlook_restore_body(snapshot, "R1")["transactionId"], "zarp-restore-" + sha256_hex("R1null"));
}

}  // namespace
}  // namespace zarp::calendar
