// cached_events_read over an event cache of 10,000 events: the events of a
// year of one CalDAV calendar (one hour each, every 20th all-day), read from
// iCalendar text by the reader the CalDAV provider uses and stored by one
// window replace, as a fetch leaves them. Then one week and one month are
// read back, revision snapshot and verification included.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cache_test_db.h"
#include "year_events.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/recurrence/expand.h"

namespace zarp::calendar {
namespace {

constexpr int kEvents = zarp::bench::kYearEvents;
constexpr const char* kYearStart = "2026-01-01T00:00:00Z";
constexpr const char* kYearEnd = "2027-01-01T00:00:00Z";
constexpr const char* kCalendar = "https://dav.example/alice/year/";
constexpr const char* kAccount = "alice @ https://dav.example/";

std::string year_calendar() {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
  for (int i = 0; i < kEvents; ++i) text += zarp::bench::year_vevent(i);
  return text + "END:VCALENDAR\r\n";
}

struct Fixture {
  testing::CacheTestDb db;
  std::vector<RemoteEvent> events;

  Fixture() {
    setenv("TZ", "UTC", 1);
    auto w0 = parse_event_instant(kYearStart), w1 = parse_event_instant(kYearEnd);
    auto read = expand_ics_events(year_calendar(), *w0, *w1, kCalendar, "Year", "caldav");
    if (!read.ok() || read->size() != kEvents) throw std::runtime_error("the year did not read");
    events = std::move(read).value();
    store();
  }

  // One window replace of the whole year, as a fetch makes it.
  void store() {
    auto snapshot = cache_snapshot("caldav", kAccount, {kCalendar});
    if (!snapshot.ok()) throw std::runtime_error(snapshot.error());
    Status stored = cache_replace_window(*snapshot, kCalendar, kYearStart, kYearEnd, events, 0);
    if (!stored.ok()) throw std::runtime_error(stored.error());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void read_window(benchmark::State& state, const char* start, const char* end) {
  fixture();
  CachedEventsRequest request{start, end, {}, {}, {}, {}, {}};
  request.caldav = {{kCalendar}, std::string(kAccount)};
  size_t read = 0;
  for (auto _ : state) {
    auto events = cached_events_read(request);
    if (!events.ok()) {
      state.SkipWithError(events.error().c_str());
      return;
    }
    read = events->size();
    benchmark::DoNotOptimize(events->data());
  }
  state.counters["events"] = static_cast<double>(read);
}

void BM_CachedEventsWeek(benchmark::State& state) {
  read_window(state, "2026-06-01T00:00:00Z", "2026-06-08T00:00:00Z");
}
BENCHMARK(BM_CachedEventsWeek)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CachedEventsMonth(benchmark::State& state) {
  read_window(state, "2026-06-01T00:00:00Z", "2026-07-01T00:00:00Z");
}
BENCHMARK(BM_CachedEventsMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The first read after a fetch that changed every event: no stored text has
// been read before, and the database changed under the kept connections.
void BM_CachedEventsWeekAfterAFetchChangedAll(benchmark::State& state) {
  Fixture& f = fixture();
  CachedEventsRequest request{"2026-06-01T00:00:00Z", "2026-06-08T00:00:00Z", {}, {}, {}, {}, {}};
  request.caldav = {{kCalendar}, std::string(kAccount)};
  int round = 0;
  size_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    for (RemoteEvent& event : f.events) event.title = "Event " + event.eventId + " round " + std::to_string(round);
    f.store();
    state.ResumeTiming();
    auto events = cached_events_read(request);
    if (!events.ok()) {
      state.SkipWithError(events.error().c_str());
      return;
    }
    read = events->size();
  }
  state.counters["events"] = static_cast<double>(read);
}
BENCHMARK(BM_CachedEventsWeekAfterAFetchChangedAll)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace zarp::calendar
