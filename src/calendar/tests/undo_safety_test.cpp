// Snapshots of remote event states and the undo safety decision: the pure
// rules that decide whether a recorded change may be reverted.
#include <gtest/gtest.h>

#include "zarp/calendar/audit/state_compare.h"
#include "zarp/calendar/audit/undo_safety.h"

namespace zarp::calendar {
namespace {

Json j(const char* text) { return Json::parse(text); }

// The base event for these tests. Its start, 10:30+01:00, is 09:30 UTC, and it carries an etag, an
// update time and a sequence so that tests can vary them.
constexpr const char* kEvent =
    R"({"id":"e1","etag":"\"1\"","updated":"2024-01-01T00:00:00Z","sequence":1,"status":"confirmed",
        "summary":"Plan","location":"Room","start":{"dateTime":"2024-03-01T10:30:00+01:00"},
        "end":{"dateTime":"2024-03-01T11:30:00+01:00"}})";

// Builds a change record whose id, calendar and resource are placeholders. For `after`,
// std::nullopt means that no after-state was recorded, while nullptr becomes a present JSON null,
// meaning that the event is gone.
RemoteChange change(const std::string& provider, Json before, Json intended, std::optional<Json> after,
                    std::string_view status) {
  RemoteChange c;
  c.id = "r";
  c.auditId = "a";
  c.provider = provider;
  c.calendarId = "cal";
  c.resource = "res";
  c.before = std::move(before);
  c.intended = std::move(intended);
  c.after = std::move(after);
  c.status = std::string(status);
  return c;
}

// Takes the value by copy, so shared events such as `before` stay unchanged and calls can be
// nested.
Json with(Json value, const char* key, Json member) {
  value[key] = std::move(member);
  return value;
}

TEST(StateSnapshot, GoogleStatesCompareByWhatAWriteDecides) {
  const Json a = j(kEvent);
  // A cancelled Google event counts as absent and gives the same snapshot as null.
  EXPECT_EQ(event_compare_snapshot(with(a, "status", "cancelled"), "google"), Json(nullptr));
  EXPECT_EQ(event_compare_snapshot(nullptr, "outlook"), Json(nullptr));
  // Only bookkeeping and spelling differ here: 10:30+01:00 equals 09:30Z, and 11:30+01:00 equals
  // 10:30:00.000Z. The snapshots must therefore match.
  Json b = with(with(with(a, "etag", "\"9\""), "updated", "2025-01-01T00:00:00Z"), "sequence", 7);
  b["start"] = j(R"({"dateTime":"2024-03-01T09:30:00Z"})");
  b["end"] = j(R"({"dateTime":"2024-03-01T10:30:00.000Z"})");
  EXPECT_TRUE(json_values_equal(event_compare_snapshot(a, "google"), event_compare_snapshot(b, "google")));
  EXPECT_FALSE(json_values_equal(event_compare_snapshot(a, "google"),
                                 event_compare_snapshot(with(a, "location", "Hall"), "google")));
  // `a` has no eventType, so a member present on one side alone counts as a difference too.
  EXPECT_FALSE(json_values_equal(event_compare_snapshot(a, "google"),
                                 event_compare_snapshot(with(a, "eventType", "focusTime"), "google")));
}

TEST(StateSnapshot, TimesNormaliseToUtcWithNineDigitsUnlessUnreadable) {
  struct Case {
    const char* when;
    const char* date_time;
  };
  // Readable times become UTC with nine fraction digits: 10:30 in Paris in March is 09:30Z, and
  // ".5" is padded to ".500000000". The rest stay as written: a "-00:00" offset, ten fraction
  // digits, an unknown zone, and local times that do not name exactly one instant. In Paris 02:30
  // does not exist on 31 March 2024 and occurs twice on 27 October.
  const Case cases[] = {
      {R"({"dateTime":"2024-03-01T10:30:00+01:00"})", "2024-03-01T09:30:00.000000000Z"},
      {R"({"dateTime":"2024-03-01T10:30:00","timeZone":"Europe/Paris"})", "2024-03-01T09:30:00.000000000Z"},
      {R"({"dateTime":"2024-03-01T10:30:00.5Z"})", "2024-03-01T10:30:00.500000000Z"},
      {R"({"dateTime":"2024-03-01T10:30:00-00:00"})", "2024-03-01T10:30:00-00:00"},
      {R"({"dateTime":"2024-03-01T10:30:00.1234567891Z"})", "2024-03-01T10:30:00.1234567891Z"},
      {R"({"dateTime":"2024-03-31T02:30:00","timeZone":"Europe/Paris"})", "2024-03-31T02:30:00"},  // skipped
      {R"({"dateTime":"2024-10-27T02:30:00","timeZone":"Europe/Paris"})", "2024-10-27T02:30:00"},  // twice
      {R"({"dateTime":"2024-03-01T10:30:00","timeZone":"Mars/Base"})", "2024-03-01T10:30:00"},
  };
  for (const Case& c : cases) {
    Json event = Json::object();
    event["start"] = j(c.when);
    normalize_event_times(event);
    EXPECT_EQ(event["start"]["dateTime"], c.date_time) << c.when;
  }
  // With a `date` beside it the event is all-day, and its dateTime is left as it is.
  Json all_day = j(R"({"start":{"date":"2024-03-01","dateTime":"2024-03-01T10:30:00Z"}})");
  normalize_event_times(all_day);
  EXPECT_EQ(all_day["start"]["dateTime"], "2024-03-01T10:30:00Z");
}

TEST(StateSnapshot, IcloudIgnoresStampsAndFoldingAndOutlookTheMarkOrder) {
  // The summary is folded: removing the line break and the one space after it joins "Long ti" and
  // "tle" into "Long title", as in `b`. The two also differ in line endings, DTSTAMP, SEQUENCE and
  // LAST-MODIFIED, none of which may count.
  Json a = j(
      R"({"etag":"\"1\"","data":"BEGIN:VEVENT\r\nUID:x\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Long ti\r\n tle\r\nSEQUENCE:1\r\nEND:VEVENT\r\n"})");
  Json b = j(
      R"({"etag":"\"2\"","data":"BEGIN:VEVENT\nUID:x\nSUMMARY:Long title\nLAST-MODIFIED:20250101T000000Z\nDTSTAMP:20250101T000000Z\nEND:VEVENT\n"})");
  EXPECT_EQ(event_compare_snapshot(a, "apple"), event_compare_snapshot(b, "apple"));
  EXPECT_NE(event_compare_snapshot(a, "apple"),
            event_compare_snapshot(with(b, "data", "BEGIN:VEVENT\nUID:y\n"), "apple"));

  const char* restore = "String {1d76460f-aa13-40db-b627-cac7f18a2357} Name ZarpRestoreId";
  Json x = j(R"({"subject":"S","singleValueExtendedProperties":[{"id":"b","value":"2"},{"id":"a","value":"1"}]})");
  Json y = j(R"({"subject":"S","singleValueExtendedProperties":[{"id":"a","value":"1"},{"id":"b","value":"2"}]})");
  // A property with the restore id is left out of the comparison, so `y` equals `x` although it
  // has a third entry and another order.
  y["singleValueExtendedProperties"].push_back(Json{{"id", restore}, {"value", "old"}});
  EXPECT_TRUE(json_values_equal(event_compare_snapshot(x, "outlook"), event_compare_snapshot(y, "outlook")));
  // When the restore property was the sole entry, the emptied list goes too; otherwise the
  // snapshot would differ from an event that has no such list.
  Json only_restore = j(R"({"subject":"S"})");
  only_restore["singleValueExtendedProperties"] = Json::array({Json{{"id", restore}, {"value", "old"}}});
  EXPECT_EQ(event_compare_snapshot(only_restore, "outlook"), j(R"({"subject":"S"})"));
}

TEST(JsonMasks, MaskedEqualPatternsAndRestoringMaskedMembers) {
  const Json a = j(R"({"summary":"A","location":"X","start":{"dateTime":"d1","timeZone":"z"}})");
  const Json b = j(R"({"summary":"B","location":"X","start":{"dateTime":"d1"}})");
  // The mask's member names select what is compared and nested objects are followed. The differing
  // summary and the missing timeZone are outside this mask, so they do not matter.
  EXPECT_TRUE(masked_equal(a, b, j(R"({"location":1,"start":{"dateTime":1}})")));
  EXPECT_FALSE(masked_equal(a, b, j(R"({"summary":1})")));
  EXPECT_FALSE(masked_equal(a, b, j(R"({"start":{"timeZone":null}})")));  // b lacks it: a must be null too
  // Here the pattern's values count: null asks for a member that is absent or null, and members
  // the pattern does not name, such as timeZone, are ignored. The next check fails because
  // location is "X".
  EXPECT_TRUE(json_matches_pattern(a, j(R"({"summary":"A","colorId":null,"start":{"dateTime":"d1"}})")));
  EXPECT_FALSE(json_matches_pattern(a, j(R"({"location":null})")));

  Json target = j(R"({"summary":"Now","location":"Y","start":{"dateTime":"d2","timeZone":"z"},"colorId":"3"})");
  // The second argument holds the old values and the third names the members to restore.
  // start.dateTime goes from "d2" back to "d1"; location and timeZone are removed because the old
  // state lacks them. summary is not in the mask, so "Now" stays despite the old "Old", and
  // colorId stays as well.
  restore_masked_members(target, j(R"({"summary":"Old","start":{"dateTime":"d1"}})"),
                         j(R"({"location":"Y","start":{"dateTime":"d2","timeZone":"z"}})"));
  EXPECT_EQ(target, j(R"({"summary":"Now","start":{"dateTime":"d1"},"colorId":"3"})"));
}

TEST(GoogleRestoreBody, NamesEverySeventeenMembersAndClearsMissingTimes) {
  Json body = google_restore_body(j(R"({"summary":"S","start":{"date":"2024-03-01"},"etag":"x"})"));
  // The size is checked before the lookups below, because operator[] on a non-const object adds a
  // missing key and would change the count.
  EXPECT_EQ(body.size(), 17u);
  // The explicit nulls clear a time of day that the event may have gained since; sending the date
  // alone would not ask for that.
  EXPECT_EQ(body["start"], j(R"({"date":"2024-03-01","dateTime":null,"timeZone":null})"));
  EXPECT_TRUE(body["end"].is_null());
  EXPECT_FALSE(body.contains("etag"));
}

TEST(GoogleEventUrl, AcceptsOnlyEventAddressesOfTheApiHost) {
  const std::string base = "https://www.googleapis.com/calendar/v3/calendars/work/events/";
  EXPECT_TRUE(is_google_event_url(base + "e1"));
  // Port 443 is the HTTPS default, so naming it leaves the address acceptable.
  EXPECT_TRUE(is_google_event_url("https://www.googleapis.com:443/calendar/v3/calendars/w/events/e"));
  // Each address breaks one condition: the scheme, the port, the events part of the path, the
  // absence of a user name, the host, or being a URL at all.
  for (const std::string& bad :
       {std::string("http://www.googleapis.com/calendar/v3/calendars/w/events/e"),
        std::string("https://www.googleapis.com:8443/calendar/v3/calendars/w/events/e"),
        std::string("https://www.googleapis.com/calendar/v3/calendars/w"),
        std::string("https://u@www.googleapis.com/calendar/v3/calendars/w/events/e"),
        std::string("https://evil.example/calendar/v3/calendars/w/events/e"), std::string("not a url")})
    EXPECT_FALSE(is_google_event_url(bad)) << bad;
}

// One row of the decision table: the recorded change, the event as it is now (null when gone), and
// the expected outcome.
struct Decision {
  const char* name;
  RemoteChange change;
  Json current;
  std::optional<UndoDecision> expected;  // none: refused
};

TEST(UndoSafety, DecidesEachKindOfChange) {
  const Json before = j(kEvent);
  const Json moved_intent =
      j(R"({"start":{"dateTime":"2024-03-01T12:00:00Z"},"end":{"dateTime":"2024-03-01T13:00:00Z"}})");
  Json moved = before;
  // The same instant as the intended 12:00Z but spelled with an offset, so a comparison of plain
  // text would wrongly see a difference.
  moved["start"] = j(R"({"dateTime":"2024-03-01T13:00:00+01:00"})");
  moved["end"] = j(R"({"dateTime":"2024-03-01T13:00:00Z"})");
  const Json meet_intent = j(R"({"conferenceData":{"createRequest":{"requestId":"r1"}}})");
  const Json created = j(R"({"id":"c1","summary":"New","start":{"dateTime":"2024-03-02T09:00:00Z"},
                             "end":{"dateTime":"2024-03-02T10:00:00Z"}})");
  // What a server might return for the create: the intended members plus status, etag and default
  // reminders. These additions must not count as an edit.
  Json created_remote = created;
  created_remote["status"] = "confirmed";
  created_remote["etag"] = "\"5\"";
  created_remote["reminders"] = j(R"({"useDefault":true})");
  const Json ics = j(R"({"etag":"\"1\"","data":"BEGIN:VEVENT\nUID:x\nSUMMARY:A\nEND:VEVENT\n"})");
  const Json ics_written = j(R"({"data":"BEGIN:VEVENT\nUID:x\nSUMMARY:B\nEND:VEVENT\n"})");
  const Json ics_now =
      j(R"({"etag":"\"2\"","data":"BEGIN:VEVENT\nUID:x\nSUMMARY:B\nDTSTAMP:20250101T000000Z\nEND:VEVENT\n"})");
  const Json graph = j(R"({"id":"g","subject":"A"})");
  const Json graph_now = j(R"({"id":"g","subject":"B","@odata.etag":"W/2"})");

  // An applied update is judged against its recorded after-state, so any later edit refuses the
  // undo. An unconfirmed Google update is judged by the members it meant to write: if they still
  // hold the old values there is nothing to do, and if they hold the new ones it can be reverted,
  // even when the summary was renamed since. An unconfirmed Outlook update is refused even with
  // the intended subject in place. A delete can be undone while the event is gone, but not once an
  // event is there again.
  const std::vector<Decision> cases = {
      {"edited back by hand", change("google", before, moved_intent, moved, kChangeApplied), before,
       UndoDecision::nothing_to_do},
      {"unconfirmed update not applied", change("google", before, moved_intent, std::nullopt, kChangeUncertain),
       with(before, "summary", "Renamed since"), UndoDecision::nothing_to_do},
      {"unconfirmed update applied", change("google", before, moved_intent, std::nullopt, kChangeUncertain),
       with(moved, "summary", "Renamed since"), UndoDecision::revert},
      {"requested conference replaced", change("google", before, meet_intent, std::nullopt, kChangeUncertain),
       with(before, "conferenceData",
            j(R"({"createRequest":{"requestId":"r1","status":{"statusCode":"success"}},"conferenceId":"abc"})")),
       std::nullopt},
      {"requested conference as asked", change("google", before, meet_intent, std::nullopt, kChangeUncertain),
       with(before, "conferenceData", meet_intent["conferenceData"]), UndoDecision::revert},
      {"applied update edited again", change("google", before, moved_intent, moved, kChangeApplied),
       with(moved, "location", "Hall"), std::nullopt},
      {"applied update untouched", change("google", before, moved_intent, moved, kChangeApplied), moved,
       UndoDecision::revert},
      {"unconfirmed create as asked", change("google", nullptr, created, std::nullopt, kChangeUncertain),
       created_remote, UndoDecision::revert},
      {"unconfirmed create edited", change("google", nullptr, created, std::nullopt, kChangeUncertain),
       with(created_remote, "summary", "Edited"), std::nullopt},
      {"delete whose event is gone", change("google", before, nullptr, nullptr, kChangeApplied), nullptr,
       UndoDecision::revert},
      {"deleted event back elsewhere", change("google", before, nullptr, nullptr, kChangeApplied),
       with(before, "summary", "Recreated"), std::nullopt},
      {"unconfirmed Outlook update", change("outlook", graph, j(R"({"subject":"B"})"), std::nullopt, kChangeUncertain),
       graph_now, std::nullopt},
      {"applied Outlook update", change("outlook", graph, j(R"({"subject":"B"})"), graph_now, kChangeApplied),
       graph_now, UndoDecision::revert},
      {"unconfirmed Outlook delete, gone", change("outlook", graph, nullptr, nullptr, kChangeUncertain), nullptr,
       UndoDecision::revert},
      {"applied Outlook delete read back (its null after-state absent), gone",
       change("outlook", graph, nullptr, std::nullopt, kChangeApplied), nullptr, UndoDecision::revert},
      {"applied Outlook delete read back, event there again",
       change("outlook", graph, nullptr, std::nullopt, kChangeApplied), graph_now, std::nullopt},
      {"iCloud write without after, as intended", change("apple", ics, ics_written, std::nullopt, kChangeUncertain),
       ics_now, UndoDecision::revert},
      {"iCloud write without after, changed", change("apple", ics, ics_written, std::nullopt, kChangeUncertain),
       with(ics_now, "data", "BEGIN:VEVENT\nUID:x\nSUMMARY:C\nEND:VEVENT\n"), std::nullopt},
      {"iCloud applied write, as written", change("apple", ics, ics_written, ics_now, kChangeApplied), ics_now,
       UndoDecision::revert},
  };
  // A refusal has to carry kUndoUnsafe, so a failure for some other reason does not pass as the
  // expected one.
  for (const Decision& c : cases) {
    Result<UndoDecision> decided = undo_safety_check(c.change, c.current);
    if (c.expected) {
      ASSERT_TRUE(decided.ok()) << c.name << ": " << decided.error();
      EXPECT_EQ(*decided, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(decided.ok()) << c.name;
      EXPECT_EQ(decided.error(), errors::kUndoUnsafe) << c.name;
    }
  }
}

TEST(UndoSafety, AFieldUpdateRestoresOnlyTheMembersItTouched) {
  const Json before = j(kEvent);
  const Json intent = j(R"({"start":{"dateTime":"2024-03-01T12:00:00Z"}})");
  Json current = before;
  current["start"] = j(R"({"dateTime":"2024-03-01T12:00:00Z"})");
  current["summary"] = "Renamed by someone";
  // With no after-state, the target starts from the current event and takes back the members named
  // by the intent. The start returns to 10:30+01:00 while the foreign rename stays.
  RemoteChange c = change("google", before, intent, std::nullopt, kChangeUncertain);
  Json target = undo_restore_target(c, current);
  EXPECT_EQ(target["summary"], "Renamed by someone");
  EXPECT_EQ(target["start"], before["start"]);
  // With a recorded after-state the target is the whole earlier event, so the summary goes back to
  // "Plan" too. The safety check accepts such a change when the current event still matches that
  // after-state, which leaves no later edit to lose.
  c.status = std::string(kChangeApplied);
  c.after = current;
  EXPECT_EQ(undo_restore_target(c, current), before);
}

}  // namespace
}  // namespace zarp::calendar
