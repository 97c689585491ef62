// The one-pass gathering of a block's properties against the per-property
// lookups it stands in for, on the block without its nested components.
#include "../block_properties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zarp/calendar/ical/attendees.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/checkout/paths.h"

namespace zarp::calendar {
namespace {

constexpr std::array<std::pair<EventProperty, std::string_view>, kEventPropertyCount> kLookups = {{
    {EventProperty::uid, "UID"},
    {EventProperty::summary, "SUMMARY"},
    {EventProperty::dtstart, "DTSTART"},
    {EventProperty::dtend, "DTEND"},
    {EventProperty::duration, "DURATION"},
    {EventProperty::recurrence_id, "RECURRENCE-ID"},
    {EventProperty::location, "LOCATION"},
    {EventProperty::description, "DESCRIPTION"},
    {EventProperty::url, "URL"},
    {EventProperty::zarp_task_id, "X-ZARP-TASK-ID"},
    {EventProperty::zarp_block_id, "X-ZARP-BLOCK-ID"},
}};

std::optional<std::string> text_of(const std::optional<std::string_view>& view) {
  return view ? std::optional<std::string>(*view) : std::nullopt;
}

void expect_same_as_lookups(std::string_view unfolded_block) {
  const BlockProperties found = read_block_properties(unfolded_block);
  const std::string lines = ics_strip_nested_components(unfolded_block);
  for (const auto& [property, name] : kLookups)
    EXPECT_EQ(text_of(found[property]), ics_property_value(lines, name)) << name << " in\n" << unfolded_block;
  EXPECT_EQ(text_of(found.start_zone), ics_property_tzid(lines, "DTSTART")) << unfolded_block;
  EXPECT_EQ(text_of(found.end_zone), ics_property_tzid(lines, "DTEND")) << unfolded_block;
  EXPECT_EQ(text_of(found.recurrence_zone), ics_property_tzid(lines, "RECURRENCE-ID")) << unfolded_block;
  EXPECT_EQ(found.attendees, ics_read_attendees(lines)) << unfolded_block;
}

TEST(BlockProperties, FindWhatEachLookupFinds) {
  const std::vector<std::string> blocks = {
      // First line of a name wins; names in any case; values trimmed.
      "\nUID:u1\nsummary:  first  \nSUMMARY:second\nDTSTART:20240301T090000Z\nEND:VEVENT",
      // Names with white space around them: the value lookups trim the name,
      // the zone and attendee lookups do not.
      "\n UID :u2\n\tDTSTART ;TZID=Europe/Berlin:20240301T090000\nDTSTART;TZID=Asia/Tokyo:20240301T090000\n",
      "\n\u3000SUMMARY\u00a0:wide spaces\u2003\nDTEND;VALUE=DATE:20240302\n",
      // The zone comes from the first line of the name that carries one.
      "\nDTSTART;VALUE=DATE-TIME:20240301T090000\nDTSTART;X=1;tzid=\"America/New_York\":20240302T090000\n",
      "\nDTEND;TZID=\"\"\"Europe/Paris\"\"\":20240301T100000\nRECURRENCE-ID;RANGE=THISANDFUTURE;TZID=UTC:x\n",
      // Nested components are skipped, however deep and however closed.
      "\nUID:u3\nBEGIN:VALARM\nDESCRIPTION:alarm\nBEGIN:X\nUID:inner\nEND:X\nATTENDEE:mailto:a@b.example\nEND:VALARM\n"
      "DESCRIPTION:outer\nEND:VALARM\nEND:VALARM\nLOCATION:after\nBEGIN:VEVENT\nURL:https://x.example\n",
      "\nBEGIN:VTODO\nUID:never closed\nSUMMARY:inside\n",
      // Lines without a colon, empty names and values, lone separators.
      "\nUID\n:no name\nSUMMARY:\nDESCRIPTION\nLOCATION;:\n;:\n:\n\n",
      // Attendees: every form the attendee reader takes or refuses, in order.
      "\nATTENDEE;CN=\"Ann\";PARTSTAT=ACCEPTED:mailto:ann@example.com\nattendee:MAILTO:bob@example.com\n"
      "ATTENDEE:tel:+123\n ATTENDEE:mailto:c@example.com\nATTENDEE;ROLE=OPT-PARTICIPANT:mailto:bad address@x.y\n"
      "ATTENDEE;CN=Dee:mailto:dee@example.org\n",
      // Multi-byte text and stray bytes around names and values.
      "\nSUMMARY:会议\\, 周报\nX-ZARP-TASK-ID: \xC2\x85task\xC2\xA0\nX-ZARP-BLOCK-ID:\xFF\nDURATION:PT1H\n",
  };
  for (const std::string& block : blocks) expect_same_as_lookups(block);
}

// Every VEVENT block of the reader's seed texts (real exports and past cases).
TEST(BlockProperties, FindWhatEachLookupFindsInTheSeedCalendars) {
  size_t blocks = 0;
  for (const auto& file : std::filesystem::directory_iterator(zarp::checkout::source_path(ICS_CORPUS_DIR))) {
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string unfolded = ics_unfold_lines(text.str());
    for (std::string_view block : ics_vevent_blocks(unfolded)) {
      expect_same_as_lookups(block);
      ++blocks;
    }
  }
  EXPECT_GT(blocks, 10u);
}

}  // namespace
}  // namespace zarp::calendar
