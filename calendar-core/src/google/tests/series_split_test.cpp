/*
 * Checks how a change to a recurring Google event is planned: whether the request fits its target,
 * how a series is cut in two at one occurrence, and how a whole series is moved. The cases share
 * one daily series, an occurrence of it and a "this and following" change, which they pass to
 * google_split_plan or google_trim_plan. A split plan carries a trim body for the old series and a
 * complete body for the new one. Later cases reuse such a plan to renew its id and to tell an
 * untouched series from a trimmed or altered one. Several bodies are compared as dumped text, so
 * explicit nulls count there.
 */
#include "zarp/calendar/google/series_split.h"

#include <gtest/gtest.h>

#include "zarp/base/crypto.h"
#include "zarp/calendar/google/recurrence_lines.h"
#include "zarp/calendar/recurrence/repeat_rule.h"
#include "zarp/calendar/testing/event_builders.h"
#include "zarp/testing/json.h"

namespace zarp::calendar {
namespace {

using zarp::test_support::j;

// A daily 09:00 Shanghai series from 1 March with a Meet meeting and app links.
Json daily_series() {
  // The rule yields 1 to 10 March, and EXDATE removes the 2nd and the 7th. These lie on either
  // side of the 5 March split used below, so a split has to divide the date list as well as the
  // count.
  return j(R"({
    "id": "s1", "etag": "\"e1\"", "status": "confirmed", "htmlLink": "https://x", "summary": "Standup",
    "start": {"dateTime": "2025-03-01T09:00:00+08:00", "timeZone": "Asia/Shanghai"},
    "end": {"dateTime": "2025-03-01T09:30:00+08:00", "timeZone": "Asia/Shanghai"},
    "recurrence": ["RRULE:FREQ=DAILY;COUNT=10", "EXDATE;TZID=Asia/Shanghai:20250302T090000,20250307T090000"],
    "attendees": [{"email": "A@example.com", "responseStatus": "accepted"}],
    "reminders": {"useDefault": true},
    "conferenceData": {"conferenceSolution": {"key": {"type": "hangoutsMeet"}}, "conferenceId": "abc"},
    "extendedProperties": {"private": {"zarpTaskId": "t1", "zarpBlockId": "b1", "keep": "k"}, "shared": {"x": "1"}}
  })");
}

// The occurrence still stands where the rule put it, because start copies originalStartTime. The
// distance from that start to the input's start is therefore the move that the planners have to
// apply.
Json instance_at(std::string_view original) {
  Json i = j(R"({"id": "s1_x", "recurringEventId": "s1", "summary": "Standup"})");
  i["originalStartTime"] = Json::object();
  i["originalStartTime"]["dateTime"] = std::string(original);
  i["start"] = i["originalStartTime"];
  return i;
}

RecurringChange following(std::string_view original) {
  return RecurringChange{RecurringScope::following, "s1", std::string(original)};
}

// The values differ from the series on purpose: the address is in lower case, the response is
// needsAction, and the links are b2 and t2 instead of b1 and t1. An expected body thus shows which
// side a value came from.
CalendarEventInput moved_input(std::string_view start, std::string_view end) {
  CalendarEventInput in = testing::event_input("google", "cal", "Standup v2", std::string(start), std::string(end));
  in.timeZone = "Asia/Shanghai";
  EventAttendee invited = testing::attendee("a@example.com");
  invited.responseStatus = "needsAction";
  in.attendees = std::vector<EventAttendee>{invited};
  in.zarpBlockId = "b2";
  in.zarpTaskId = "t2";
  return in;
}

// 32 hex digits and a suffix. Only the first 32 bytes become the new event id, so the suffix must
// not show up in a plan.
const std::string kId = "0123456789abcdef0123456789abcdef-attempt";

TEST(GoogleChangeScope, TellsMastersOccurrencesAndSingleEvents) {
  const RecurringChange ok_change{RecurringScope::following, "s1", "2025-03-05T09:00:00+08:00"};
  struct Case {
    const char* name;
    const char* target;
    std::optional<RecurringChange> change;
    // Empty means that the check must pass.
    std::optional<std::string_view> error;
  };
  // The series id and the text of the original start must both match the change. A dateTime that
  // is not text counts as no original start, even when a usable date stands beside it.
  const Case cases[] = {
      {"series master", R"({"recurrence": ["RRULE:FREQ=DAILY"]})", ok_change, errors::kPickOccurrence},
      {"empty recurrence is a single event", R"({"recurrence": []})", std::nullopt, std::nullopt},
      {"single event with a change", R"({"id": "x"})", ok_change, errors::kNotInSeries},
      {"matching occurrence",
       R"({"recurringEventId": "s1", "originalStartTime": {"dateTime": "2025-03-05T09:00:00+08:00"}})", ok_change,
       std::nullopt},
      {"occurrence without a change",
       R"({"recurringEventId": "s1", "originalStartTime": {"dateTime": "2025-03-05T09:00:00+08:00"}})", std::nullopt,
       errors::kChooseChangeScope},
      {"same instant written differently is another text",
       R"({"recurringEventId": "s1", "originalStartTime": {"dateTime": "2025-03-05T01:00:00Z"}})", ok_change,
       errors::kChooseChangeScope},
      {"other series", R"({"recurringEventId": "s2", "originalStartTime": {"dateTime": "2025-03-05T09:00:00+08:00"}})",
       ok_change, errors::kChooseChangeScope},
      {"non-text dateTime, text date",
       R"({"recurringEventId": "s1", "originalStartTime": {"dateTime": 5, "date": "2025-03-05"}})", ok_change,
       errors::kOccurrenceNoOriginalStart},
      {"no original start", R"({"recurringEventId": "s1"})", ok_change, errors::kOccurrenceNoOriginalStart},
  };
  // The loop asserts the outcome before it reads the error, so s.error() is only asked of a failed
  // status.
  for (const Case& c : cases) {
    Status s = google_check_change_scope(j(c.target), c.change);
    ASSERT_EQ(s.ok(), !c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(s.error(), *c.error) << c.name;
    }
  }
  // Membership compares instants, not texts.
  EXPECT_TRUE(
      google_instance_in_series(instance_at("2025-03-05T01:00:00Z"), following("2025-03-05T09:00:00+08:00")).ok());
  // 01:00Z on 6 March is 09:00 in Shanghai on the 6th, one day after the occurrence that the
  // change names.
  EXPECT_EQ(
      google_instance_in_series(instance_at("2025-03-06T01:00:00Z"), following("2025-03-05T09:00:00+08:00")).error(),
      errors::kGoogleSeriesInfoMissing);
}

// Splitting at or before the first occurrence would leave nothing in the old series. The planner
// then succeeds with an empty optional, which callers must keep apart from an error.
TEST(GoogleSplitPlan, FirstOccurrenceNeedsNoSplit) {
  for (const char* at : {"2025-03-01T09:00:00+08:00", "2025-02-20T09:00:00+08:00"}) {
    Json instance = instance_at(at);
    // Matters for the second pass, where the original start of 20 February lies before the series
    // start while the occurrence itself is shown on 1 March.
    instance["start"]["dateTime"] = "2025-03-01T09:00:00+08:00";
    Result<std::optional<SplitPlan>> plan =
        google_split_plan(daily_series(), instance,
                          moved_input("2025-03-01T10:00:00+08:00", "2025-03-01T10:30:00+08:00"), following(at), kId);
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_FALSE(*plan) << at;
  }
}

TEST(GoogleSplitPlan, BuildsTrimAndFutureBodies) {
  const char* at = "2025-03-05T09:00:00+08:00";
  // The occurrence moves one hour later and one day on.
  Result<std::optional<SplitPlan>> made =
      google_split_plan(daily_series(), instance_at(at),
                        moved_input("2025-03-06T10:00:00+08:00", "2025-03-06T10:45:00+08:00"), following(at), kId);
  ASSERT_TRUE(made.ok()) << made.error();
  // Two layers need checking before the double dereference: the Result may hold an error, and the
  // optional inside it may be empty.
  ASSERT_TRUE(*made);
  const SplitPlan& plan = **made;
  EXPECT_EQ(plan.series_id, "s1");
  EXPECT_EQ(plan.etag, "\"e1\"");
  EXPECT_EQ(plan.new_id, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(plan.original_recurrence, daily_series()["recurrence"]);
  // The split instant, 09:00 in Shanghai, is 01:00:00Z. UNTIL is inclusive, so it is set one
  // second earlier, to 00:59:59Z, and takes the place of COUNT. Of the excluded dates only 2 March
  // stays, as the 7th lies past the cut.
  EXPECT_EQ(
      dump_json(plan.trimmed),
      R"({"recurrence":["RRULE:FREQ=DAILY;UNTIL=20250305T005959Z","EXDATE;TZID=Asia/Shanghai:20250302T090000"]})");
  EXPECT_FALSE(plan.rolled_back);

  const Json& f = plan.future;
  EXPECT_EQ(f["id"], plan.new_id);
  // Four rule dates, 1 to 4 March, come before the split, so 10 - 4 = 6 remain. The excluded 2
  // March still uses up one of the count. The exclusion on the 7th at 09:00 moves with the series
  // by a day and an hour, to the 8th at 10:00; unmoved, it would no longer hit an occurrence.
  EXPECT_EQ(f["recurrence"], j(R"(["RRULE:FREQ=DAILY;COUNT=6", "EXDATE;TZID=Asia/Shanghai:20250308T100000"])"));
  // The unused all-day form is written as an explicit null beside dateTime.
  EXPECT_EQ(dump_json(f["start"]),
            R"({"date":null,"dateTime":"2025-03-06T10:00:00+08:00","timeZone":"Asia/Shanghai"})");
  EXPECT_EQ(f["end"]["dateTime"], "2025-03-06T10:45:00+08:00");
  EXPECT_EQ(f["summary"], "Standup v2");
  EXPECT_EQ(f["reminders"], j(R"({"useDefault": true})"));
  // The series' response carries over; app links do not.
  EXPECT_EQ(f["attendees"][0]["responseStatus"], "accepted");
  // Foreign private keys and the shared map are kept, while zarpTaskId and zarpBlockId go, whether
  // from the series or from the input. The zarpSeriesSplit entry carries the new id.
  EXPECT_EQ(dump_json(f["extendedProperties"]),
            R"({"private":{"keep":"k","zarpSeriesSplit":")" + plan.new_id + R"("},"shared":{"x":"1"}})");
  // Its own Meet meeting.
  EXPECT_EQ(f["conferenceData"]["createRequest"]["requestId"], plan.new_id + "meet");
  // These describe the old event as stored by the server and must not be copied into a new one.
  for (const char* gone : {"etag", "status", "htmlLink"}) EXPECT_FALSE(f.contains(gone)) << gone;
  // Keys ascending.
  std::vector<std::string> keys;
  for (auto it = f.begin(); it != f.end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

  // A new rule replaces the lines, dropping the split's date lists.
  CalendarEventInput weekly = moved_input("2025-03-06T10:00:00+08:00", "2025-03-06T10:45:00+08:00");
  weekly.repeat = RepeatRule(std::string("week"));
  Result<std::optional<SplitPlan>> ruled =
      google_split_plan(daily_series(), instance_at(at), weekly, following(at), kId);
  ASSERT_TRUE(ruled.ok()) << ruled.error();
  ASSERT_EQ((**ruled).future["recurrence"].size(), 1u);
  // rfind with position 0 tests for a prefix, so further rule parts after the frequency are
  // allowed.
  EXPECT_EQ((**ruled).future["recurrence"][0].get<std::string>().rfind("RRULE:FREQ=WEEKLY", 0), 0u);
}

TEST(GoogleSplitPlan, RefusesBadIdentifiersAndTags) {
  const char* at = "2025-03-05T09:00:00+08:00";
  CalendarEventInput in = moved_input("2025-03-05T09:00:00+08:00", "2025-03-05T09:30:00+08:00");
  // 31 bytes are one short of the id length.
  EXPECT_EQ(google_split_plan(daily_series(), instance_at(at), in, following(at), kId.substr(0, 31)).error(),
            errors::kGoogleSeriesInfoMissing);
  // 31 ASCII digits and a two-byte character make 33 bytes, so a cut after byte 32 would split the
  // character. The id is refused instead of being shortened.
  EXPECT_EQ(
      google_split_plan(daily_series(), instance_at(at), in, following(at), "0123456789abcdef0123456789abcde\xC3\xA9")
          .error(),
      errors::kGoogleSeriesInfoMissing);  // byte 33 is inside a character
  // The tag is what later shows that the series has not changed, so no plan is made without one.
  Json untagged = daily_series();
  untagged.erase("etag");
  EXPECT_EQ(google_split_plan(untagged, instance_at(at), in, following(at), kId).error(),
            errors::kGoogleSeriesInfoMissing);
  // Moving the occurrence one day on would mean rewriting the list of month days, and the planner
  // refuses that rather than guess a new rule.
  Json monthly = daily_series();
  monthly["recurrence"] = j(R"(["RRULE:FREQ=MONTHLY;BYMONTHDAY=1,5"])");
  CalendarEventInput next_day = moved_input("2025-03-06T09:00:00+08:00", "2025-03-06T09:30:00+08:00");
  EXPECT_EQ(google_split_plan(monthly, instance_at(at), next_day, following(at), kId).error(),
            errors::kGoogleRuleUnsupported);
}

TEST(GoogleFutureBody, NoMeetingUnlessTheSeriesHadMeet) {
  Json series = daily_series();
  series["conferenceData"] = j(R"({"conferenceSolution": {"key": {"type": "addOn"}}})");
  Json body = google_future_series_body(series, Json::object(), {"RRULE:FREQ=DAILY"}, "id1");
  EXPECT_FALSE(body.contains("conferenceData"));
  // An explicit null in the edits survives into the body, so the absence of the key and a null
  // value stay distinct.
  Json asked = google_future_series_body(series, j(R"({"conferenceData": null})"), {"RRULE:FREQ=DAILY"}, "id1");
  EXPECT_TRUE(asked["conferenceData"].is_null());
}

// The move is measured on the edited occurrence and applied to the first start of the series,
// which keeps its own date.
TEST(GoogleSeriesEditBody, MovesTheWholeSeries) {
  Json instance = instance_at("2025-03-05T09:00:00+08:00");
  CalendarEventInput in = moved_input("2025-03-05T11:00:00+08:00", "2025-03-05T12:00:00+08:00");
  in.title = "Standup";
  Result<Json> body = google_series_edit_body(daily_series(), instance, in, false);
  ASSERT_TRUE(body.ok()) << body.error();
  // The occurrence goes from 09:00 to 11:00 on the same day, so the first start on 1 March also
  // becomes 11:00. The end follows from the new length of one hour, not from the old half hour.
  EXPECT_EQ((*body)["start"]["dateTime"], "2025-03-01T11:00:00+08:00");
  EXPECT_EQ((*body)["end"]["dateTime"], "2025-03-01T12:00:00+08:00");
  EXPECT_FALSE(body->contains("summary"));  // unchanged title stays out
  // The input has links b2 and t2, yet neither is written when the whole series is edited.
  EXPECT_EQ(dump_json((*body)["extendedProperties"]), R"({"private":{}})");

  // The series' own start when it is not the occurrence's: a different local time
  // on another day moves every occurrence by the same amount.
  Json paris = j(R"({"start": {"dateTime": "2025-03-29T02:30:00+01:00", "timeZone": "Europe/Paris"}})");
  Result<Json> plain =
      google_series_edit_body(paris, instance_at("2025-04-01T02:30:00+02:00"),
                              moved_input("2025-04-01T02:00:00+02:00", "2025-04-01T03:00:00+02:00"), false);
  ASSERT_TRUE(plain.ok()) << plain.error();
  // The wall clock moves from 02:30 to 02:00, and the result has the offset of 29 March, +01:00,
  // not the +02:00 of the edited occurrence.
  EXPECT_EQ((*plain)["start"]["dateTime"], "2025-03-29T02:00:00+01:00");
  // Moved one day on, the series' first start would fall into the skipped hour.
  Result<Json> gap =
      google_series_edit_body(paris, instance_at("2025-04-01T02:30:00+02:00"),
                              moved_input("2025-04-02T02:30:00+02:00", "2025-04-02T03:00:00+02:00"), false);
  ASSERT_FALSE(gap.ok());
  EXPECT_EQ(gap.error(), errors::kDstGapTime);
}

TEST(GoogleSplitState, RenewMarkerAndChecks) {
  const char* at = "2025-03-05T09:00:00+08:00";
  SplitPlan plan =
      google_split_plan(daily_series(), instance_at(at),
                        moved_input("2025-03-05T09:00:00+08:00", "2025-03-05T09:30:00+08:00"), following(at), kId)
          .value()
          .value();
  // A copy taken before the renewal, to show that the same plan and attempt number give the same
  // id.
  SplitPlan again = plan;
  google_split_renew_id(plan, 1);
  google_split_renew_id(again, 1);
  EXPECT_EQ(plan.new_id, again.new_id);
  EXPECT_EQ(plan.new_id.size(), 32u);
  // The new id is the first 32 hex digits of a hash over the current id, a colon and the attempt
  // number. The body's id and its meeting request must be renewed along with it.
  EXPECT_EQ(plan.new_id, sha256_hex("0123456789abcdef0123456789abcdef:1").substr(0, 32));
  EXPECT_EQ(plan.future["id"], plan.new_id);
  EXPECT_EQ(plan.future["conferenceData"]["createRequest"]["requestId"], plan.new_id + "meet");
  EXPECT_TRUE(google_split_marker(plan.future, plan.new_id, true));
  // The same number gives another id this time, because the hash starts from the already renewed
  // id.
  google_split_renew_id(again, 1);
  EXPECT_NE(again.new_id, plan.new_id);

  // With the last argument true a cancelled event no longer counts as the new series; with false
  // it is still recognised by its id.
  Json cancelled = plan.future;
  cancelled["status"] = "cancelled";
  EXPECT_TRUE(google_split_marker(cancelled, plan.new_id, false));
  EXPECT_FALSE(google_split_marker(cancelled, plan.new_id, true));
  EXPECT_FALSE(google_split_marker(plan.future, "other", false));

  Json series = daily_series();
  // The states are 1 for the original recurrence, 0 for the trimmed one and 2 for anything else, a
  // missing series included. The check below returns false while the trim is still to be done and
  // true once it is in place.
  EXPECT_EQ(google_series_trim_state(plan, series), 1);
  EXPECT_FALSE(*google_check_series_unchanged(plan, series));
  series["etag"] = "\"e2\"";
  EXPECT_EQ(google_check_series_unchanged(plan, series).error(), errors::kGoogleSeriesChangedElsewhere);
  series.erase("etag");
  EXPECT_EQ(google_check_series_unchanged(plan, series).error(), errors::kGoogleSeriesInfoMissing);
  // Once the recurrence equals the trimmed lines, the tag is no longer held against the plan.
  // Before that, a different tag means a foreign change.
  series["recurrence"] = plan.trimmed["recurrence"];
  series["etag"] = "\"e3\"";  // trimmed by an earlier attempt: a new tag is expected
  EXPECT_EQ(google_series_trim_state(plan, series), 0);
  EXPECT_TRUE(*google_check_series_unchanged(plan, series));
  series["recurrence"] = j(R"(["RRULE:FREQ=WEEKLY"])");
  EXPECT_EQ(google_series_trim_state(plan, series), 2);
  EXPECT_EQ(google_check_series_unchanged(plan, series).error(), errors::kGoogleSeriesChangedElsewhere);
  EXPECT_EQ(google_series_trim_state(plan, std::nullopt), 2);

  // A missing event equals nothing, while a missing recurrence and a null one are the same.
  // Numbers must also agree in kind, so 1 and 1.0 differ.
  EXPECT_FALSE(google_recurrence_equal(std::nullopt, Json::object()));
  EXPECT_TRUE(google_recurrence_equal(Json::object(), j(R"({"recurrence": null})")));
  EXPECT_FALSE(google_recurrence_equal(j(R"({"recurrence": [1]})"), j(R"({"recurrence": [1.0]})")));
  EXPECT_TRUE(json_same(j(R"({"a": 1, "b": [true]})"), j(R"({"b": [true], "a": 1})")));
}

// Deleting from an occurrence on needs only the first half of a split: the tag and the trim body,
// the same body as in the split above.
TEST(GoogleTrimPlan, DeletesFromTheOccurrenceOn) {
  const char* at = "2025-03-05T09:00:00+08:00";
  auto trim = google_trim_plan(daily_series(), instance_at(at), following(at));
  ASSERT_TRUE(trim.ok()) << trim.error();
  ASSERT_TRUE(*trim);
  EXPECT_EQ((*trim)->first, "\"e1\"");
  EXPECT_EQ(
      dump_json((*trim)->second),
      R"({"recurrence":["RRULE:FREQ=DAILY;UNTIL=20250305T005959Z","EXDATE;TZID=Asia/Shanghai:20250302T090000"]})");
  // Deleting the whole series needs no trim, so the result is a success without a value.
  RecurringChange all = following(at);
  all.scope = RecurringScope::all;
  EXPECT_FALSE(google_trim_plan(daily_series(), instance_at(at), all).value().has_value());
  // The change names 6 March but the occurrence is that of the 5th, and a mismatch must not cut
  // the series at either date.
  EXPECT_EQ(google_trim_plan(daily_series(), instance_at(at), following("2025-03-06T09:00:00+08:00")).error(),
            errors::kGoogleSeriesInfoMissing);
}

}  // namespace
}  // namespace zarp::calendar
