/*
 * Checks that calendar text splits into items, each a plain line or a whole event block, and can
 * be written back from them. The same items are then searched for the master of a series and for
 * the override of one occurrence. Further tests read single properties from a block, compare event
 * times and build EXDATE and RECURRENCE-ID lines in the master's time form.
 */
#include "zarp/calendar/ical/resource_items.h"

#include <gtest/gtest.h>

#include "zarp/calendar/ical/content_lines.h"

namespace zarp::calendar {
namespace {

// The override stands before the master, so taking the first block as master would fail. The
// alarm's RECURRENCE-ID, the blanks after END:VEVENT and the empty line each test a rule below.
const char* kSeries =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240108T100000\r\nUID:s\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:s\r\nDTSTART;TZID=Europe/Berlin:20240101T100000\r\nRRULE:FREQ=WEEKLY\r\n"
    "BEGIN:VALARM\r\nRECURRENCE-ID:nested\r\nEND:VALARM\r\nEND:VEVENT   \r\n\r\nEND:VCALENDAR\r\n";

TEST(IcsItems, SplitKeepsPlainLinesAndBlocks) {
  auto items = ics_split_items(ics_unfold_lines(kSeries));
  // Five plain lines up to END:VTIMEZONE, two event blocks and END:VCALENDAR; the empty line makes
  // no item.
  ASSERT_EQ(items.size(), 8u);
  EXPECT_FALSE(items[0].is_block);
  EXPECT_EQ(items[2].lines[0], "BEGIN:VTIMEZONE");  // other components stay plain lines
  EXPECT_TRUE(items[5].is_block);
  EXPECT_TRUE(items[6].is_block);
  EXPECT_EQ(items[6].lines.back(), "END:VEVENT");  // trailing white space removed
  // The three lines of the nested alarm belong to the event's block.
  EXPECT_EQ(items[6].lines.size(), 8u);
  EXPECT_EQ(items[7].lines[0], "END:VCALENDAR");
  // Written back, every line survives in order (blank lines aside).
  EXPECT_EQ(ics_items_text(items),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nEND:VTIMEZONE\r\n"
            "BEGIN:VEVENT\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240108T100000\r\nUID:s\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:s\r\nDTSTART;TZID=Europe/Berlin:20240101T100000\r\nRRULE:FREQ=WEEKLY\r\n"
            "BEGIN:VALARM\r\nRECURRENCE-ID:nested\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}

// The cut-off block keeps its three lines, and no END:VEVENT is added.
TEST(IcsItems, UnclosedLastBlockKeepsItsLines) {
  auto items = ics_split_items("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:x\nSUMMARY:cut off");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[1].is_block);
  EXPECT_EQ(items[1].lines.size(), 3u);
}

TEST(IcsItems, MasterAndOverride) {
  auto items = ics_split_items(ics_unfold_lines(kSeries));
  auto master = ics_master_index(items);
  ASSERT_TRUE(master.ok());
  EXPECT_EQ(*master, 6u);  // the nested RECURRENCE-ID of the alarm does not count
  // 10:00 in Berlin in January is 09:00Z, so both spellings find the override. January 15 is in
  // the weekly series but has no override of its own.
  EXPECT_EQ(ics_override_index(items, "2024-01-08T09:00:00Z"), 5u);
  EXPECT_EQ(ics_override_index(items, "2024-01-08T10:00:00+01:00"), 5u);
  EXPECT_EQ(ics_override_index(items, "2024-01-15T10:00:00+01:00"), std::nullopt);

  auto only_overrides = ics_split_items("BEGIN:VEVENT\nRECURRENCE-ID:20240101T000000Z\nEND:VEVENT");
  auto none = ics_master_index(only_overrides);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "iCloud 重复日程不完整，请在 Apple 日历中修改");
}

// The name must match in full and in upper case, outside nested components. The result is the
// whole line with its parameters, not only the value.
TEST(IcsBlockProperty, DepthOneAndExactName) {
  std::vector<std::string> block = {"BEGIN:VEVENT",
                                    "BEGIN:VALARM",
                                    "DTSTART:nested",
                                    "END:VALARM",
                                    "DTSTART-X:1",
                                    "dtstart:lower",
                                    "DTSTART;TZID=UTC:20240101T000000",
                                    "END:VEVENT"};
  EXPECT_EQ(ics_block_property(block, "DTSTART"), "DTSTART;TZID=UTC:20240101T000000");
  EXPECT_EQ(ics_block_property(block, "DTEND"), std::nullopt);
}

// Times with offsets compare as instants, fractions included. Otherwise the texts must be equal,
// so a date does not equal its own midnight.
TEST(SameEventTime, InstantsOrTexts) {
  EXPECT_TRUE(same_event_time("2024-01-01T10:00:00+01:00", "2024-01-01T09:00:00Z"));
  EXPECT_FALSE(same_event_time("2024-01-01T10:00:00+01:00", "2024-01-01T10:00:00Z"));
  EXPECT_FALSE(same_event_time("2024-01-01T10:00:00.5Z", "2024-01-01T10:00:00Z"));
  EXPECT_TRUE(same_event_time("2024-01-01", "2024-01-01"));
  EXPECT_FALSE(same_event_time("2024-01-01", "2024-01-01T00:00:00Z"));
}

TEST(IcsOccurrenceLine, FollowsTheMastersTimeForm) {
  struct Case {
    std::string name, dtstart, occurrence;
    std::optional<std::string> expected;  // nullopt: the failure text
  };
  // 08:00Z in July is 10:00 in Berlin, so that wall time is written with the TZID. A floating
  // master keeps the occurrence's own clock time, 12:00, and drops its offset. An unknown zone
  // fails, as does a bare date for a timed master, which lacks a time of day.
  const Case cases[] = {
      {"EXDATE", "DTSTART;VALUE=DATE:20240101", "2024-01-08", "EXDATE;VALUE=DATE:20240108"},
      {"EXDATE", "DTSTART;VALUE=DATE:20240101", "2024-01-08T00:00:00Z", "EXDATE;VALUE=DATE:20240108"},
      {"EXDATE", "DTSTART;VALUE=DATE:20240101", "2024-01", std::nullopt},
      {"RECURRENCE-ID", "DTSTART;TZID=Europe/Berlin:20240101T100000", "2024-07-08T08:00:00Z",
       "RECURRENCE-ID;TZID=Europe/Berlin:20240708T100000"},
      {"RECURRENCE-ID", "DTSTART;TZID=\"Europe/Berlin\":20240101T100000", "2024-01-08T10:00:00+01:00",
       "RECURRENCE-ID;TZID=Europe/Berlin:20240108T100000"},
      {"EXDATE", "DTSTART;TZID=Nowhere/City:20240101T100000", "2024-01-08T10:00:00+01:00", std::nullopt},
      {"EXDATE", "DTSTART:20240101T100000Z", "2024-01-08T12:00:00+02:00", "EXDATE:20240108T100000Z"},
      {"EXDATE", "DTSTART:20240101T100000", "2024-01-08T12:00:00+02:00", "EXDATE:20240108T120000"},
      {"EXDATE", "DTSTART;VALUE=DATE-TIME:20240101T100000Z", "2024-01-08T10:00:00Z", "EXDATE:20240108T100000Z"},
      {"EXDATE", "DTSTART:20240101T100000Z", "2024-01-08", std::nullopt},
  };
  for (const auto& c : cases) {
    auto line = ics_occurrence_line(c.name, c.dtstart, c.occurrence);
    if (c.expected) {
      ASSERT_TRUE(line.ok()) << c.dtstart << " " << c.occurrence;
      EXPECT_EQ(*line, *c.expected);
    } else {
      ASSERT_FALSE(line.ok()) << c.dtstart << " " << c.occurrence;
      EXPECT_EQ(line.error(), "重复日程的原始时间无效，请刷新后重试");
    }
  }
}

TEST(IcsLineTime, ReadsWithTheLinesOwnZone) {
  EXPECT_EQ(ics_line_time("RECURRENCE-ID;TZID=Asia/Tokyo:20240105T100000"), "2024-01-05T10:00:00+09:00");
  EXPECT_EQ(ics_line_time("DTSTART;VALUE=DATE:20240105"), "2024-01-05");
  // A line without a value gives nothing, just like one with an unreadable value.
  EXPECT_EQ(ics_line_time("DTSTART"), std::nullopt);
  EXPECT_EQ(ics_line_time("DTSTART:nope"), std::nullopt);
}

}  // namespace
}  // namespace zarp::calendar
