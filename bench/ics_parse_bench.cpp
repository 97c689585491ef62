// Reading a calendar of 10,000 events: our tolerant VEVENT reader against
// libical's full parser on the same text, in the same binary.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <string>

#include "ics_corpus.h"
#include "zarp/calendar/ical/event_reader.h"

namespace {

const std::string& calendar_text() {
  static const std::string text = zarp::bench::ics_calendar(10000);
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
