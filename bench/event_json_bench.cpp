// The event model's JSON forms on 10,000 events: the event cache writes one
// text per event when it replaces a window and reads them back on every
// cached read.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zarp/calendar/model/event_json.h"

namespace {

using zarp::calendar::EventAttendee;
using zarp::calendar::RemoteEvent;

// Shared by the event builder and both benchmarks' counters, so the reported count follows the
// size of the data set.
constexpr int kEvents = 10000;

// Events as providers deliver them: every member of the record in use, some
// absent, attendees on every other event, repeat rules on every fifth.
std::vector<RemoteEvent> make_events() {
  std::vector<RemoteEvent> events;
  events.reserve(kEvents);
  for (int i = 0; i < kEvents; ++i) {
    const std::string n = std::to_string(i);
    RemoteEvent e;
    if (i % 2 == 0) e.etag = "\"etag-" + n + "\"";
    // Every all-day event also lands here, because a multiple of 20 is a multiple of 5. Event 20,
    // for example, is all-day and repeating, has an etag, and has neither a block id nor
    // attendees.
    if (i % 5 == 0) {
      e.recurringEventId = "series-" + n;
      e.originalStartTime = "2026-03-02T09:00:00+08:00";
      e.repeat = zarp::calendar::RepeatRule(std::string("week"));
    }
    e.id = "google:work:event-" + n;
    e.eventId = "event-" + n;
    if (i % 3 == 0) e.zarpBlockId = "block-" + n;
    e.provider = "google";
    e.calendarId = "work@example.com";
    e.calendarTitle = "Work";
    e.title = "Meeting " + n + ", 周会";
    e.allDay = i % 20 == 0;
    e.start = e.allDay ? "2026-03-02" : "2026-03-02T09:00:00+08:00";
    // An all-day event ends on the date after its start, so this one covers a single day.
    e.end = e.allDay ? "2026-03-03" : "2026-03-02T10:00:00+08:00";
    e.timeZone = "Asia/Shanghai";
    e.location = "Room " + std::to_string(i % 40);
    e.description = "议程：回顾上周进度。Agenda: review progress, notes at https://example.com/notes/" + n;
    // Odd events get attendees while even ones get an etag, so no event carries both.
    if (i % 2 == 1) {
      EventAttendee ann;
      ann.email = "ann@example.com";
      ann.displayName = "Ann Lee";
      ann.responseStatus = "accepted";
      ann.organizer = true;
      EventAttendee bob;
      bob.email = "bob@example.com";
      bob.optional = true;
      e.attendees = {ann, bob};
    }
    e.color = "#1BADF8";
    events.push_back(std::move(e));
  }
  return events;
}

// Built on the first call and then kept, so both benchmarks work from the same events.
const std::vector<RemoteEvent>& events() {
  static const std::vector<RemoteEvent> all = make_events();
  return all;
}

// Serializes events() once with the writer's string-returning form, so the reading benchmark
// parses the project's own output.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (const RemoteEvent& e : events()) out.push_back(zarp::calendar::remote_event_to_json(e));
    return out;
  }();
  return all;
}

// Parses every text once per iteration. Fetching the texts and adding up their sizes happens
// before the loop and stays out of the timing; the first unreadable text ends the benchmark with
// its error.
void BM_ReadRemoteEventJson(benchmark::State& state) {
  const std::vector<std::string>& all = texts();
  int64_t bytes = 0;
  for (const std::string& t : all) bytes += static_cast<int64_t>(t.size());
  for (auto _ : state) {
    for (const std::string& t : all) {
      auto event = zarp::calendar::read_remote_event_json(t);
      if (!event.ok()) {
        state.SkipWithError(event.error().c_str());
        return;
      }
      benchmark::DoNotOptimize(event);
    }
  }
  // bytes is the size of one full pass, so multiplying by the iterations gives throughput over
  // JSON text.
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["events"] = kEvents;
}
BENCHMARK(BM_ReadRemoteEventJson)->Unit(benchmark::kMillisecond);

void BM_WriteRemoteEventJson(benchmark::State& state) {
  const std::vector<RemoteEvent>& all = events();
  // One buffer serves all events: clearing it normally keeps its capacity, so later writes seldom
  // pay for growth.
  std::string out;
  for (auto _ : state) {
    for (const RemoteEvent& e : all) {
      out.clear();
      zarp::calendar::write_remote_event_json(out, e);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["events"] = kEvents;
}
BENCHMARK(BM_WriteRemoteEventJson)->Unit(benchmark::kMillisecond);

}  // namespace
