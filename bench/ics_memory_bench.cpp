// Peak memory of reading and expanding a calendar of 200,000 events
// (expand_ics_events over the whole year the events cover), beside libical
// parsing the same text into its component tree. The text itself is built
// before the measurement; the figures are the rise of the process's peak
// resident size over what it held just before the call.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <fstream>
#include <string>

#include "ics_corpus.h"
#include "peak_memory.h"
#include "zarp/calendar/recurrence/expand.h"

namespace {

constexpr int kEvents = 200000;

const std::string& calendar_text() {
  static const std::string text = zarp::bench::ics_calendar(kEvents);
  return text;
}

// Runs `read` (which gives the number of events it read) in each iteration
// from a fresh peak, and reports how far the last one raised the peak.
template <typename Read>
void measure_peak(benchmark::State& state, Read&& read) {
  calendar_text();  // built before the measurement, never inside it
  long before = 0;
  size_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    before = zarp::bench::reset_peak();
    state.ResumeTiming();
    events = read();
  }
  long rise = zarp::bench::status_kib("VmHWM") - before;
  if (events != static_cast<size_t>(kEvents)) state.SkipWithError("not every event was read");
  state.counters["peak_rise_MiB"] = static_cast<double>(rise) / 1024.0;
  state.counters["bytes_per_event"] = static_cast<double>(rise) * 1024.0 / static_cast<double>(kEvents);
  state.counters["text_MiB"] = static_cast<double>(calendar_text().size()) / (1024.0 * 1024.0);
  state.counters["events"] = static_cast<double>(events);
}

void BM_ZarpReadAndExpandPeak(benchmark::State& state) {
  auto from = zarp::calendar::parse_event_instant("2024-01-01");
  auto to = zarp::calendar::parse_event_instant("2025-01-01");
  measure_peak(state, [&]() -> size_t {
    auto expanded = zarp::calendar::expand_ics_events(calendar_text(), *from, *to, "cal", "Calendar", "apple");
    return expanded.ok() ? expanded->size() : 0;
  });
}
BENCHMARK(BM_ZarpReadAndExpandPeak)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LibicalParsePeak(benchmark::State& state) {
  measure_peak(state, [&]() -> size_t {
    icalcomponent* root = icalparser_parse_string(calendar_text().c_str());
    auto events = static_cast<size_t>(icalcomponent_count_components(root, ICAL_VEVENT_COMPONENT));
    icalcomponent_free(root);
    return events;
  });
}
BENCHMARK(BM_LibicalParsePeak)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
