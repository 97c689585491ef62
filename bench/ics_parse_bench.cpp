// Reading a calendar of 10,000 events: our tolerant VEVENT reader against
// libical's full parser on the same text, in the same binary.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <string>

#include "zarp/calendar/ical/content_writer.h"
#include "zarp/calendar/ical/event_reader.h"

namespace {

// Events in the forms calendar exports use: zoned, UTC and all-day times,
// folded multi-byte descriptions, attendees and alarms.
std::string make_calendar(int count) {
  std::vector<std::string> lines = {"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Bench//EN"};
  for (int i = 0; i < count; ++i) {
    int day = 1 + i % 28, month = 1 + (i / 28) % 12, hour = 8 + i % 10;
    char date[16], time[16];
    std::snprintf(date, sizeof date, "2024%02d%02d", month, day);
    std::snprintf(time, sizeof time, "T%02d%02d00", hour, (i * 7) % 60);
    lines.push_back("BEGIN:VEVENT");
    lines.push_back("UID:event-" + std::to_string(i) + "@bench.example.com");
    lines.push_back("DTSTAMP:20240101T000000Z");
    lines.push_back("SUMMARY:" + zarp::calendar::ics_escape_text("Meeting " + std::to_string(i) + ", 周会; review"));
    switch (i % 3) {
      case 0:
        lines.push_back(std::string("DTSTART;TZID=Europe/Berlin:") + date + time);
        lines.push_back(std::string("DTEND;TZID=Europe/Berlin:") + date + "T235900");
        break;
      case 1:
        lines.push_back(std::string("DTSTART:") + date + time + "Z");
        lines.push_back("DURATION:PT45M");
        break;
      default: lines.push_back(std::string("DTSTART;VALUE=DATE:") + date); break;
    }
    lines.push_back("LOCATION:Room " + std::to_string(i % 40));
    lines.push_back("DESCRIPTION:" + zarp::calendar::ics_escape_text(
                                         "议程：回顾上周进度，讨论风险与下周计划。\nAgenda: review progress, risks, "
                                         "plans for next week; notes at https://example.com/notes/" +
                                         std::to_string(i)));
    lines.push_back("ATTENDEE;CN=\"Ann Lee\";PARTSTAT=ACCEPTED;ROLE=REQ-PARTICIPANT:mailto:ann@example.com");
    lines.push_back("ATTENDEE;CN=\"Bob\";PARTSTAT=NEEDS-ACTION;ROLE=OPT-PARTICIPANT:mailto:bob@example.com");
    lines.push_back("BEGIN:VALARM");
    lines.push_back("ACTION:DISPLAY");
    lines.push_back("DESCRIPTION:Reminder");
    lines.push_back("TRIGGER:-PT10M");
    lines.push_back("END:VALARM");
    lines.push_back("END:VEVENT");
  }
  lines.push_back("END:VCALENDAR");
  return zarp::calendar::ics_join_lines(lines);
}

const std::string& calendar_text() {
  static const std::string text = make_calendar(10000);
  return text;
}

void BM_ZarpIcsEventsParse(benchmark::State& state) {
  const std::string& text = calendar_text();
  size_t events = 0;
  for (auto _ : state) {
    auto parsed = zarp::calendar::ics_events_parse(text, "cal", "Calendar");
    events = parsed.size();
    benchmark::DoNotOptimize(parsed.data());
  }
  if (events != 10000) state.SkipWithError("not every event was read");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_ZarpIcsEventsParse)->Unit(benchmark::kMillisecond);

// libical parses the whole text into its component tree; we walk the VEVENTs
// and take the same members so both sides do comparable work.
void BM_LibicalParse(benchmark::State& state) {
  const std::string& text = calendar_text();
  size_t events = 0;
  for (auto _ : state) {
    icalcomponent* root = icalparser_parse_string(text.c_str());
    events = 0;
    for (icalcomponent* e = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
      benchmark::DoNotOptimize(icalcomponent_get_uid(e));
      benchmark::DoNotOptimize(icalcomponent_get_summary(e));
      benchmark::DoNotOptimize(icalcomponent_get_dtstart(e));
      benchmark::DoNotOptimize(icalcomponent_get_dtend(e));
      benchmark::DoNotOptimize(icalcomponent_get_description(e));
      benchmark::DoNotOptimize(icalcomponent_get_location(e));
      ++events;
    }
    icalcomponent_free(root);
  }
  if (events != 10000) state.SkipWithError("libical did not read every event");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_LibicalParse)->Unit(benchmark::kMillisecond);

}  // namespace
