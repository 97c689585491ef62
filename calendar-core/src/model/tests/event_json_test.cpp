/*
 * Checks the JSON forms of the event model by comparing whole output texts, whole records and
 * exact failure texts. Most event cases go through the text reader, whose failures end in a line
 * and column, while attendees, repeat rules and write requests are first parsed with `j` and
 * handed to the value readers, which give the bare reason. Records that are both written and read
 * are sent through the writer and back and compared with `==`, so a member lost on either side
 * shows up. The cases share no state, and member order in the expected texts follows the
 * declaration order in event.h.
 */
#include "zarp/calendar/model/event_json.h"

#include <gtest/gtest.h>

#include "zarp/calendar/testing/event_builders.h"
#include "zarp/testing/json.h"

namespace zarp::calendar {
namespace {

// The builder fills the arguments below and leaves the optional members absent. It also supplies
// the calendar title "Work", which the first test's expected text relies on, so changing the
// builder's default breaks that text.
RemoteEvent minimal_event() {
  RemoteEvent e = testing::remote_event("google", "cal", "google:cal:ev1", "Standup", "2025-03-04T09:00:00+08:00",
                                        "2025-03-04T09:15:00+08:00");
  e.eventId = "ev1";
  return e;
}

using zarp::test_support::j;

// An absent `etag`, an absent `repeat` and a false `repeatReadOnly` have no key at all, whereas
// the other absent optionals are written as null. Reading back still gives an equal event, because
// a missing key and a null both leave an optional empty and a missing `repeatReadOnly` falls back
// to false.
TEST(RemoteEventJson, MinimalEventLeavesOutEtagRepeatAndReadOnlyButWritesNulls) {
  RemoteEvent e = minimal_event();
  std::string text = remote_event_to_json(e);
  EXPECT_EQ(text, R"({"recurringEventId":null,"originalStartTime":null,"id":"google:cal:ev1","eventId":"ev1",)"
                  R"("zarpTaskId":null,"zarpBlockId":null,"provider":"google","calendarId":"cal",)"
                  R"("calendarTitle":"Work","title":"Standup","start":"2025-03-04T09:00:00+08:00",)"
                  R"("end":"2025-03-04T09:15:00+08:00","allDay":false,"timeZone":null,"location":null,)"
                  R"("link":null,"description":null,"attendees":[],"color":null})");
  Result<RemoteEvent> back = read_remote_event_json(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, e);
}

TEST(RemoteEventJson, FullEventRoundTripsEveryMember) {
  RemoteEvent e = minimal_event();
  e.etag = "\"33\"";
  e.recurringEventId = "series";
  e.originalStartTime = "2025-03-04T01:00:00+00:00";
  // The weekdays are unsorted and hold 2 twice on purpose: writer and reader must keep [4,2,2] as
  // it stands, since checking and tidying a rule is left to repeat normalisation.
  e.repeat = CustomRepeat{"week", 2, {4, 2, 2}, RepeatEnd::on_date("2025-06-30")};
  e.repeatReadOnly = true;
  e.zarpTaskId = "t1";
  e.zarpBlockId = "b1";
  e.timeZone = "Asia/Shanghai";
  e.location = "Room \"A\"\\1\n\x01";
  e.link = "https://x/y";
  e.description = "notes 中文";
  // `optional` is false and `self` is absent, which must stay different: the expected text
  // contains "optional":false but no "self" key. Attendees leave absent members out, unlike the
  // event around them, which writes most of its absent members as null.
  e.attendees = {EventAttendee{"a@x.com", "A", "https://p", "accepted", false, true, std::nullopt}};
  e.color = "#112233";
  std::string text = remote_event_to_json(e);
  EXPECT_NE(
      text.find(
          R"("repeat":{"frequency":"week","interval":2,"weekdays":[4,2,2],"end":{"type":"date","date":"2025-06-30"}})"),
      std::string::npos);
  EXPECT_NE(text.find(R"("location":"Room \"A\"\\1\n\u0001")"), std::string::npos) << text;
  EXPECT_NE(
      text.find(
          R"("attendees":[{"email":"a@x.com","displayName":"A","photoUrl":"https://p","responseStatus":"accepted","optional":false,"organizer":true}])"),
      std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: a
  // present `etag` comes before `recurringEventId`.
  EXPECT_EQ(text.rfind(R"({"etag":"\"33\"","recurringEventId")", 0), 0u);
  Result<RemoteEvent> back = read_remote_event_json(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, e);
}

// Pins both the wording and the position of failures. A duplicate is reported at the closing quote
// of the second key: in {"id":"a","id":"b"} that quote is character 14. A missing member is
// reported at the object's closing brace, as it is known only then. A member of the wrong type is
// reported one character after its value, so the 5 at column 10 of {"title":5} gives column 11.
TEST(RemoteEventJson, ReaderRules) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: reads
  };
  // The nine required members without braces, so a case can append members of its own. The text is
  // 127 characters long; with the opening brace, whatever a case adds starts at column 129. Any
  // edit here shifts the columns expected below.
  const std::string base_members =
      R"("id":"i","eventId":"e","provider":"google","calendarId":"c","calendarTitle":"t","title":"x","start":"s","end":"e","allDay":true)";
  const std::vector<Case> cases = {
      {"no attendees reads as empty", "{" + base_members + "}", ""},
      {"attendees null fails", "{" + base_members + R"(,"attendees":null})",
       "invalid type: null, expected a sequence at line 1 column 146"},
      {"missing calendarTitle",
       R"({"id":"i","eventId":"e","provider":"p","calendarId":"c","title":"x","start":"s","end":"e","allDay":true})",
       "missing field `calendarTitle` at line 1 column 104"},
      {"first missing member in declaration order", R"({"title":"x"})", "missing field `id` at line 1 column 13"},
      {"repeatReadOnly null fails", "{" + base_members + R"(,"repeatReadOnly":null})",
       "invalid type: null, expected a boolean at line 1 column 151"},
      {"optional null is absent, unknown keys skipped", "{" + base_members + R"(,"color":null,"extra":{"a":[1,2]}})",
       ""},
      {"trailing value", "{" + base_members + "} {}", "trailing characters at line 1 column 131"},
      {"duplicate key", R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {"early end", R"({"id":"a")", "EOF while parsing an object at line 1 column 9"},
      {"not an object", R"("text")", "invalid type: string \"text\", expected struct RemoteEvent at line 1 column 6"},
      {"wrong member type", R"({"title":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
      {"allDay as text", R"({"allDay":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 16"},
      {"surrounding white space", "\n {" + base_members + "}\t\n", ""},
  };
  for (const Case& c : cases) {
    Result<RemoteEvent> r = read_remote_event_json(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
      // Holds for each case that reads: none of them gives attendees, and `color` is either left
      // out or null.
      EXPECT_TRUE(r->attendees.empty()) << c.name;
      EXPECT_FALSE(r->color.has_value()) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
}

// A repeated key counts only where the reader would use it. Unknown keys may repeat at any depth,
// and so may `date` inside an end of type `never`, which has no use for it. Members that are read
// refuse the repeat, even when both values would be acceptable.
TEST(RemoteEventJson, RepeatedKeysFailOnlyMembersTheReaderReads) {
  struct Case {
    const char* name;
    std::string tail;   // members after the required ones
    std::string error;  // empty: reads
  };
  // Ends after the last required member with the object still open, so each tail must bring the
  // closing brace. It is 128 characters long: in the tail ,"title":"y" the key covers columns 130
  // to 136, hence the expected column 136.
  const std::string head =
      R"({"id":"i","eventId":"e","provider":"google","calendarId":"c","calendarTitle":"t","title":"x","start":"s","end":"e","allDay":true)";
  // A failure inside the repeat rule loses its own reason and place. The text becomes the general
  // one, and the column is one past the rule's closing brace (204 and 206 in the two cases below),
  // not that of the repeated key.
  const std::string no_variant(errors::kRepeatRuleNoVariant);
  const std::vector<Case> cases = {
      {"unknown member given twice", R"(,"x":1,"x":{"y":1,"y":2}})", ""},
      {"unknown member of an attendee", R"(,"attendees":[{"email":"a","rsvp":1,"rsvp":2}]})", ""},
      {"end member of another variant",
       R"(,"repeat":{"frequency":"d","interval":1,"end":{"type":"never","date":"a","date":"b"}}})", ""},
      {"required member", R"(,"title":"y"})", "duplicate field `title` at line 1 column 136"},
      {"member with a default", R"(,"repeatReadOnly":true,"repeatReadOnly":false})",
       "duplicate field `repeatReadOnly` at line 1 column 167"},
      {"attendee member", R"(,"attendees":[{"email":"a","email":"b"}]})",
       "duplicate field `email` at line 1 column 162"},
      {"two alternative keys", R"(,"attendees":[{"email":"a","picture":"p","avatarUrl":"q"}]})",
       "duplicate field `photoUrl` at line 1 column 180"},
      {"inside the two-shape repeat rule",
       R"(,"repeat":{"frequency":"d","interval":1,"interval":2,"end":{"type":"never"}}})",
       no_variant + " at line 1 column 205"},
      {"tag of the rule's end", R"(,"repeat":{"frequency":"d","interval":1,"end":{"type":"never","type":"count"}}})",
       no_variant + " at line 1 column 207"},
  };
  for (const Case& c : cases) {
    Result<RemoteEvent> r = read_remote_event_json(head + c.tail);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
}

// In array form an optional member still needs its slot, holding null if absent, although the
// object form lets its key be missing.
TEST(RemoteEventJson, ArrayFormListsMembersByPosition) {
  // 22 members in declaration order; the last one (color) may not be left out
  // because only members with a default may be missing from the end.
  const std::string full =
      R"([null,null,null,null,false,"i","e",null,null,"google","c","t","x","s","e",true,null,null,null,null,[],"#fff000"])";
  Result<RemoteEvent> r = remote_event_from_value(j(full));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->color, "#fff000");
  EXPECT_TRUE(r->allDay);

  // Six items fill indexes 0 to 5. Index 6, `eventId`, is required, so the reported length is 6.
  Result<RemoteEvent> short_one = remote_event_from_value(j(R"([null,null,null,null,false,"i"])"));
  ASSERT_FALSE(short_one.ok());
  EXPECT_EQ(short_one.error(), "invalid length 6, expected struct RemoteEvent with 22 elements");

  // The reported length is the index of the first member that cannot be skipped, not the array's
  // size. With four items, index 4 (`repeatReadOnly`) has a default and is passed over; index 5
  // (`id`) then fails, giving 5.
  Result<RemoteEvent> no_read_only = remote_event_from_value(j(R"([null,null,null,null])"));
  ASSERT_FALSE(no_read_only.ok());
  EXPECT_EQ(no_read_only.error(), "invalid length 5, expected struct RemoteEvent with 22 elements");

  // The next slot, `responseStatus` at index 3, is optional, yet it fails here because being
  // optional is not the same as having a default.
  Result<EventAttendee> a = attendee_from_value(j(R"(["a@x",null,"pic"])"));
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "invalid length 3, expected struct EventAttendee with 7 elements");
}

// `avatarUrl` and `picture` are further keys for `photoUrl`. Whichever key was read, the writer
// uses `photoUrl`, so a round trip changes the key but not the record.
TEST(AttendeeJson, PhotoAliasesFlagsAndDuplicates) {
  Result<EventAttendee> only_email = attendee_from_value(j(R"({"email":"a@x.com"})"));
  ASSERT_TRUE(only_email.ok());
  EXPECT_FALSE(only_email->optional.has_value());
  EXPECT_FALSE(only_email->organizer.has_value());
  EXPECT_FALSE(only_email->self.has_value());

  Result<EventAttendee> avatar = attendee_from_value(j(R"({"email":"a@x.com","avatarUrl":"u","self":null})"));
  ASSERT_TRUE(avatar.ok());
  EXPECT_EQ(avatar->photoUrl, "u");
  EXPECT_FALSE(avatar->self.has_value());
  std::string out;
  write_attendees_json(out, {*avatar});
  EXPECT_EQ(out, R"([{"email":"a@x.com","photoUrl":"u"}])");

  // The second pair does not contain `photoUrl` at all; the failure still names the declared
  // member rather than the key found in the text.
  for (const char* text :
       {R"({"email":"a","photoUrl":"u","picture":"v"})", R"({"email":"a","avatarUrl":"u","picture":"v"})"}) {
    Result<EventAttendee> dup = attendee_from_value(j(text));
    ASSERT_FALSE(dup.ok()) << text;
    EXPECT_EQ(dup.error(), "duplicate field `photoUrl`") << text;
  }

  // Three-state flags accept absent, null, true and false; another type is refused instead of
  // being taken as "did not say".
  Result<EventAttendee> bad_flag = attendee_from_value(j(R"({"email":"a","optional":"no"})"));
  ASSERT_FALSE(bad_flag.ok());
  EXPECT_EQ(bad_flag.error(), "invalid type: string \"no\", expected a boolean");

  Result<EventAttendee> no_email = attendee_from_value(j(R"({"displayName":"A"})"));
  ASSERT_FALSE(no_email.ok());
  EXPECT_EQ(no_email.error(), "missing field `email`");
}

// A text is kept whatever it says, even empty or unknown, and null means no rule. An object or
// array must read fully as a custom rule. The end's type may also be a number counting the kinds
// from zero: 1 is `date`, while 3 is past `count` and fails. Missing weekdays read as an empty
// list, but null weekdays fail. The interval must fit 32 unsigned bits, so 4294967296 is one too
// large.
TEST(RepeatRuleJson, ShapesAndTheUntaggedFailure) {
  struct Case {
    const char* json;
    std::optional<RepeatRule> expected;
    // Needed as a separate flag because nullopt is also the proper result for null; `expected` is
    // not looked at when this is set.
    bool fails;
  };
  const std::vector<Case> cases = {
      {"null", std::nullopt, false},
      {R"("")", RepeatRule(std::string()), false},
      {R"("none")", RepeatRule(std::string("none")), false},
      {R"("fortnightly")", RepeatRule(std::string("fortnightly")), false},
      {R"({"frequency":"week","interval":2,"end":{"type":"never"}})",
       RepeatRule(CustomRepeat{"week", 2, {}, RepeatEnd::never()}), false},
      {R"({"end":{"count":3,"type":"count"},"frequency":"day","interval":1,"weekdays":[0,6]})",
       RepeatRule(CustomRepeat{"day", 1, {0, 6}, RepeatEnd::after(3)}), false},
      {R"({"frequency":"day","interval":1,"end":{"type":"never","date":"2025-01-01"}})",
       RepeatRule(CustomRepeat{"day", 1, {}, RepeatEnd::never()}), false},
      {R"({"frequency":"day","interval":1,"end":{"type":1,"date":"2025-01-01"}})",
       RepeatRule(CustomRepeat{"day", 1, {}, RepeatEnd::on_date("2025-01-01")}), false},
      {R"(["month",3,[],{"type":"never"}])", RepeatRule(CustomRepeat{"month", 3, {}, RepeatEnd::never()}), false},
      {R"({"frequency":"day","interval":1})", std::nullopt, true},                                  // no end
      {R"({"frequency":"day","interval":2.5,"end":{"type":"never"}})", std::nullopt, true},         // fraction
      {R"({"frequency":"day","interval":-1,"end":{"type":"never"}})", std::nullopt, true},          // negative
      {R"({"frequency":"day","interval":4294967296,"end":{"type":"never"}})", std::nullopt, true},  // beyond u32
      {R"({"frequency":"day","interval":1,"end":{"type":"count"}})", std::nullopt, true},           // count missing
      {R"({"frequency":"day","interval":1,"end":{"type":"Never"}})", std::nullopt, true},           // case matters
      {R"({"frequency":"day","interval":1,"end":{"type":3}})", std::nullopt, true},
      {R"({"frequency":"day","interval":1,"weekdays":null,"end":{"type":"never"}})", std::nullopt, true},
      {"5", std::nullopt, true},
  };
  for (const Case& c : cases) {
    Result<std::optional<RepeatRule>> r = repeat_rule_from_value(j(c.json));
    if (c.fails) {
      ASSERT_FALSE(r.ok()) << c.json;
      // The same text for each failing shape: a caller cannot learn from it whether the interval,
      // the end or the weekdays were at fault.
      EXPECT_EQ(r.error(), errors::kRepeatRuleNoVariant) << c.json;
    } else {
      ASSERT_TRUE(r.ok()) << c.json << ": " << r.error();
      EXPECT_EQ(*r, c.expected) << c.json;
    }
  }
}

// Calls the end's reader directly, because through `repeat_rule_from_value` this detailed reason
// would be replaced by the general one.
TEST(RepeatEndJson, UnknownVariantTextListsTheNamesInOrder) {
  Result<RepeatEnd> r = repeat_end_from_value(j(R"({"type":"weekly"})"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "unknown variant `weekly`, expected one of `never`, `date`, `count`");
}

// The output is a bare member without braces, meant for appending inside an object. An absent rule
// gives "repeat":null here, while the event writer drops the member. Empty weekdays are written as
// [], and an end carries only what its kind uses: `never` has no date or count, `count` has no
// date.
TEST(RepeatMemberJson, WritesEveryShape) {
  struct Case {
    std::optional<RepeatRule> rule;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, R"("repeat":null)"},
      {RepeatRule(std::string("week")), R"("repeat":"week")"},
      {RepeatRule(CustomRepeat{"day", 3, {}, RepeatEnd::never()}),
       R"("repeat":{"frequency":"day","interval":3,"weekdays":[],"end":{"type":"never"}})"},
      {RepeatRule(CustomRepeat{"week", 1, {1, 3}, RepeatEnd::after(10)}),
       R"("repeat":{"frequency":"week","interval":1,"weekdays":[1,3],"end":{"type":"count","count":10}})"},
  };
  for (const Case& c : cases) {
    std::string out;
    write_repeat_member_json(out, c.rule);
    EXPECT_EQ(out, c.expected);
  }
}

// Null attendees are accepted here and mean absent, whereas a `RemoteEvent` refuses them. The
// distinction from an empty list must survive reading, since absent leaves the attendees to the
// write layer. Unlike the event writer, this one also writes an absent `etag` and `repeat` as
// null.
TEST(CalendarEventInputJson, NullAttendeesAreAbsentAndEveryMemberIsWritten) {
  Result<CalendarEventInput> in = calendar_event_input_from_value(j(
      R"({"provider":"google","calendarId":"c","title":"T","start":"2025-03-04","end":"2025-03-05","allDay":true,"attendees":null,"recurrence":null,"repeat":null})"));
  ASSERT_TRUE(in.ok()) << in.error();
  EXPECT_FALSE(in->attendees.has_value());
  EXPECT_EQ(
      calendar_event_input_to_json(*in),
      R"({"recurrence":null,"repeat":null,"provider":"google","calendarId":"c","eventId":null,"clientId":null,)"
      R"("zarpTaskId":null,"zarpBlockId":null,"etag":null,"title":"T","start":"2025-03-04","end":"2025-03-05",)"
      R"("allDay":true,"preserveSchedule":false,"timeZone":null,"colorId":null,"location":null,"link":null,)"
      R"("description":null,"attendees":null,"conferenceRequestId":null,"clearConference":false,"sendUpdates":false})");

  Result<CalendarEventInput> empty = calendar_event_input_from_value(
      j(R"({"provider":"google","calendarId":"c","title":"T","start":"s","end":"e","allDay":false,"attendees":[]})"));
  ASSERT_TRUE(empty.ok());
  ASSERT_TRUE(empty->attendees.has_value());
  EXPECT_TRUE(empty->attendees->empty());
  EXPECT_NE(*empty, *in);
}

TEST(CalendarEventInputJson, FullInputRoundTripsThroughText) {
  CalendarEventInput in;
  in.recurrence = RecurringChange{RecurringScope::following, "s1", "2025-03-04T09:00:00+08:00"};
  in.repeat = RepeatRule(std::string("none"));
  in.provider = "outlook";
  in.calendarId = "c";
  in.eventId = "e";
  in.clientId = std::string(32, 'a');
  in.title = "T";
  in.start = "2025-03-04T09:00:00+08:00";
  in.end = "2025-03-04T10:00:00+08:00";
  in.preserveSchedule = true;
  in.timeZone = "Asia/Shanghai";
  // With only the email set, the final comparison also proves that absent flags do not come back
  // as false.
  EventAttendee b;
  b.email = "b@x.com";
  in.attendees = std::vector<EventAttendee>{b};
  in.sendUpdates = true;
  std::string text = calendar_event_input_to_json(in);
  EXPECT_EQ(
      text.rfind(
          R"({"recurrence":{"scope":"following","seriesId":"s1","originalStartTime":"2025-03-04T09:00:00+08:00"},"repeat":"none",)",
          0),
      0u);
  Result<CalendarEventInput> back = calendar_event_input_from_value(j(text));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, in);
}

// Of several missing members the first in declaration order is named: the second case lacks both
// `title` and `end` and reports `title`. A default covers a missing key but not a null, so
// "sendUpdates":null fails. Failures inside `recurrence` pass through unchanged, without naming
// the outer member, while those inside `repeat` become the general text.
TEST(CalendarEventInputJson, RequiredMembersAndDefaults) {
  struct Case {
    const char* json;
    const char* error;
  };
  const std::vector<Case> cases = {
      {R"({"calendarId":"c","title":"T","start":"s","end":"e","allDay":true})", "missing field `provider`"},
      {R"({"provider":"p","calendarId":"c","start":"s","allDay":true})", "missing field `title`"},
      {R"({"provider":"p","calendarId":"c","title":"T","start":"s","end":"e"})", "missing field `allDay`"},
      {R"({"provider":"p","calendarId":"c","title":"T","start":"s","end":"e","allDay":true,"sendUpdates":null})",
       "invalid type: null, expected a boolean"},
      {R"({"provider":"p","calendarId":"c","title":"T","start":"s","end":"e","allDay":true,"recurrence":{"scope":"some","seriesId":"s","originalStartTime":""}})",
       "unknown variant `some`, expected one of `this`, `following`, `all`"},
      {R"({"provider":"p","calendarId":"c","title":"T","start":"s","end":"e","allDay":true,"recurrence":{"scope":"all","seriesId":"s"}})",
       "missing field `originalStartTime`"},
      {R"({"provider":"p","calendarId":"c","title":"T","start":"s","end":"e","allDay":true,"repeat":{"frequency":"day"}})",
       "data did not match any variant of untagged enum RepeatRule"},
  };
  for (const Case& c : cases) {
    Result<CalendarEventInput> r = calendar_event_input_from_value(j(c.json));
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

TEST(RemoteCalendarJson, WritesEveryMemberWithNulls) {
  std::string out;
  // `primary` and `writable` get different values, so swapping the two in the writer would be
  // noticed.
  write_remote_calendars_json(out, {RemoteCalendar{"a", "Home", std::nullopt, "me@x", std::nullopt, true, false}});
  EXPECT_EQ(
      out,
      R"([{"id":"a","title":"Home","color":null,"source":"me@x","timeZone":null,"primary":true,"writable":false}])");
}

// `original_recurrence` may be null but may not be missing, and `rolled_back` may be missing and
// is then written out as false. The key order inside the kept values also survives: "z" stays
// ahead of "a" in `future`.
TEST(SplitPlanJson, RoundTripKeepsJsonValuesAndDefaultsRolledBack) {
  const std::string text =
      R"({"series_id":"s","etag":"e","original_recurrence":["RRULE:FREQ=DAILY"],"trimmed":{"recurrence":["RRULE:FREQ=DAILY;UNTIL=20250301T000000Z"]},"future":{"z":1,"a":2.5},"new_id":"n"})";
  Result<SplitPlan> plan = read_split_plan_json(text);
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_FALSE(plan->rolled_back);
  EXPECT_EQ(
      split_plan_to_json(*plan),
      R"({"series_id":"s","etag":"e","original_recurrence":["RRULE:FREQ=DAILY"],"trimmed":{"recurrence":["RRULE:FREQ=DAILY;UNTIL=20250301T000000Z"]},"future":{"z":1,"a":2.5},"new_id":"n","rolled_back":false})");

  Result<SplitPlan> null_recurrence = read_split_plan_json(
      R"({"series_id":"s","etag":"e","original_recurrence":null,"trimmed":{},"future":{},"new_id":"n","rolled_back":true})");
  ASSERT_TRUE(null_recurrence.ok());
  EXPECT_TRUE(null_recurrence->original_recurrence.is_null());
  EXPECT_TRUE(null_recurrence->rolled_back);

  // The JSON values are held as they stand: a key repeated inside them keeps its last value.
  Result<SplitPlan> repeats = read_split_plan_json(
      R"({"series_id":"s","etag":"e","original_recurrence":null,"trimmed":{"r":1,"r":2},"future":{"a":{"b":1,"b":[]}},"new_id":"n"})");
  // The refusal of repeated keys covers the plan's own members and does not reach into the values
  // they hold, at the first level (`r`) or deeper (`b`).
  ASSERT_TRUE(repeats.ok()) << repeats.error();
  EXPECT_EQ(dump_json(repeats->trimmed), R"({"r":2})");
  EXPECT_EQ(dump_json(repeats->future), R"({"a":{"b":[]}})");

  Result<SplitPlan> missing =
      read_split_plan_json(R"({"series_id":"s","etag":"e","trimmed":{},"future":{},"new_id":"n"})");
  ASSERT_FALSE(missing.ok());
  // Column 66 is the closing brace, the point at which the member is known to be missing.
  EXPECT_EQ(missing.error(), "missing field `original_recurrence` at line 1 column 66");
}

}  // namespace
}  // namespace zarp::calendar
