// Prints what our iCalendar code makes of a text, as JSON, so that a script
// can compare it with an independent reader:
//   read FILE                 events of ics_events_parse
//   expand FILE START END     occurrences of the series expansion in a window
//   write                     resources our writer produces, with what a
//                             reader must find in them
#include <cstdio>
#include <iostream>
#include <string>

#include "zarp/base/fs.h"
#include "zarp/base/json.h"
#include "zarp/calendar/caldav/ics_writer.h"
#include "zarp/calendar/ical/content_lines.h"
#include "zarp/calendar/ical/event_reader.h"
#include "zarp/calendar/model/event_json.h"
#include "zarp/calendar/recurrence/expand.h"
#include "zarp/calendar/testing/event_builders.h"

using namespace zarp;
using namespace zarp::calendar;

namespace {

// Used for both read and expand, so the script gets one shape for either. No events gives an empty
// array, not null.
Json events_value(const std::vector<RemoteEvent>& events) {
  Json out = Json::array();
  for (const auto& event : events) out.push_back(remote_event_to_value(event));
  return out;
}

CalendarEventInput input(std::string title, std::string start, std::string end) {
  return testing::event_input("apple", "cal", std::move(title), std::move(start), std::move(end));
}

// A failed write becomes an item with only its name and error, so the remaining samples are still
// printed and the script can tell which one failed.
Json sample(const std::string& name, const Result<std::string>& text, const Json& expect) {
  Json item = Json::object();
  item["name"] = name;
  if (!text.ok()) {
    item["error"] = text.error();
    return item;
  }
  item["ics"] = *text;
  item["expect"] = expect;
  return item;
}

// The clock is a constant, so the samples don't change with the time of the run. Expectations are
// taken from the inputs or stated by hand, not read back from the written text, so a reader has to
// undo escaping and folding to match them.
Json write_samples() {
  const tz::UtcSeconds now{std::chrono::seconds{1709287200}};
  Json out = Json::array();

  std::string long_title;
  // Forty times four three-byte characters make 480 bytes, so the title spans several folded lines
  // and the breaks fall among multibyte characters.
  for (int i = 0; i < 40; ++i) long_title += "季度计划";
  long_title += " — ünïcödé, with; punctuation\\and a backslash";
  CalendarEventInput zoned = input(long_title, "2024-03-10T09:30:00+08:00", "2024-03-10T11:00:00+08:00");
  zoned.timeZone = "Asia/Shanghai";
  zoned.location = "会议室 A, 3F";
  zoned.description = "第一行\n第二行: C:\\temp\\files; done, ok";
  // The first name contains double quotes, which a quoted parameter can't hold directly. The
  // second attendee has no name, so the expected cn is an empty string.
  zoned.attendees = std::vector<EventAttendee>{
      {"ann@example.com", std::string("Ann \"The Lead\" Lee"), {}, std::string("accepted"), true, {}, {}},
      {"bob@example.com", std::nullopt, {}, std::nullopt, std::nullopt, {}, {}}};
  out.push_back(sample("zoned", ics_new_calendar("zoned-1@zarp", zoned, now),
                       {{"uid", "zoned-1@zarp"},
                        {"summary", zoned.title},
                        {"start", zoned.start},
                        {"end", zoned.end},
                        {"tzid", "Asia/Shanghai"},
                        {"location", *zoned.location},
                        {"description", *zoned.description},
                        {"attendees", Json::array({"ann@example.com", "bob@example.com"})},
                        {"cn", Json::array({"Ann \"The Lead\" Lee", ""})}}));

  // No zone is set, so the expectations contain no tzid.
  CalendarEventInput utc = input("UTC event", "2024-03-10T09:30:00Z", "2024-03-10T10:00:00Z");
  out.push_back(sample("utc", ics_new_calendar("utc-1", utc, now),
                       {{"uid", "utc-1"}, {"summary", utc.title}, {"start", utc.start}, {"end", utc.end}}));

  // An iCalendar end date is exclusive, so this holiday covers 1, 2 and 3 May.
  CalendarEventInput all_day = input("Holiday", "2024-05-01", "2024-05-04");
  all_day.allDay = true;
  out.push_back(sample("all-day", ics_new_calendar("day-1", all_day, now),
                       {{"uid", "day-1"}, {"summary", "Holiday"}, {"start", "2024-05-01"}, {"end", "2024-05-04"}}));

  CalendarEventInput weekly = input("Weekly", "2024-03-04T10:00:00+01:00", "2024-03-04T10:30:00+01:00");
  weekly.timeZone = "Europe/Berlin";
  // Every week on Monday and Wednesday, ending after six: 4, 6, 11, 13, 18 and 20 March. The start
  // is itself the first of them.
  weekly.repeat = RepeatRule{CustomRepeat{"week", 1, {1, 3}, RepeatEnd::after(6)}};
  out.push_back(sample("weekly", ics_new_calendar("weekly-1", weekly, now),
                       {{"uid", "weekly-1"},
                        {"summary", "Weekly"},
                        {"start", weekly.start},
                        {"end", weekly.end},
                        {"tzid", "Europe/Berlin"},
                        {"occurrences", 6}}));

  // A stored series edited by us: one occurrence moved, another deleted.
  auto stored = ics_new_calendar("weekly-1", weekly, now);
  // If the series can't be written, the edited sample is left out; the same call above has already
  // put that error into the weekly sample.
  if (stored.ok()) {
    CalendarEventInput moved = input("Moved one", "2024-03-06T15:00:00+01:00", "2024-03-06T15:30:00+01:00");
    moved.timeZone = "Europe/Berlin";
    // Names the occurrence by its original start, Wednesday 6 March at 10:00, although it is moved
    // to 15:00.
    moved.recurrence = RecurringChange{RecurringScope::this_event, "weekly-1", "2024-03-06T10:00:00+01:00"};
    auto edited = ics_update_event(ics_unfold_lines(*stored), moved, now);
    // The deletion works on the text that already has the override, so both edits end up in one
    // resource. If the first edit failed, its error is passed on and reported by the sample.
    Result<std::string> deleted =
        edited.ok() ? ics_delete_occurrence(ics_unfold_lines(*edited), "2024-03-11T10:00:00+01:00") : edited;
    // Six occurrences less the deleted 11 March leave five; the moved one still counts.
    out.push_back(sample("edited-series", deleted,
                         {{"uid", "weekly-1"},
                          {"occurrences", 5},
                          {"moved",
                           {{"recurrence_id", "2024-03-06T10:00:00+01:00"},
                            {"start", "2024-03-06T15:00:00+01:00"},
                            {"summary", "Moved one"}}},
                          {"exdate", "2024-03-11T10:00:00+01:00"}}));
  }
  return out;
}

}  // namespace

// Exit code 2 means that the arguments or the file could not be used. A failed expansion is a
// result to compare, so it is printed as JSON with code 0.
int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write") {
    std::cout << dump_json(write_samples()) << "\n";
    return 0;
  }
  if ((mode == "read" && argc == 3) || (mode == "expand" && argc == 5)) {
    // 64 << 20 is 67108864 bytes, or 64 MiB.
    auto text = read_file(argv[2], 64 << 20);
    if (!text.ok()) {
      std::cerr << text.error() << "\n";
      return 2;
    }
    if (mode == "read") {
      std::cout << dump_json(events_value(ics_events_parse(*text, "cal", "Calendar"))) << "\n";
      return 0;
    }
    // Both bounds must parse before the expansion starts.
    auto start = parse_event_instant(argv[3]), end = parse_event_instant(argv[4]);
    if (!start.ok() || !end.ok()) return 2;
    auto events = expand_ics_events(*text, *start, *end, "cal", "Calendar", "caldav");
    if (!events.ok()) {
      std::cout << dump_json(Json{{"error", events.error()}}) << "\n";
      return 0;
    }
    std::cout << dump_json(events_value(*events)) << "\n";
    return 0;
  }
  std::cerr << "usage: ics_interop_tool read FILE | expand FILE START END | write\n";
  return 2;
}
