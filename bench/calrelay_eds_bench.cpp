// calrelay reading events from the real Evolution Data Server, as the
// program is used: one process per request, the request on its standard
// input, the answer parsed from its standard output. The store holds 2,000
// events spread over 2025 in one calendar of a private D-Bus session.
#include <benchmark/benchmark.h>

#include <set>
#include <string>

#include "eds_test_session.h"
#include "zarp/base/child_process.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"

namespace {

using zarp::calendar_store::testing::EdsSetup;
using zarp::calendar_store::testing::SourceKind;

constexpr int kEvents = 2000;
std::string calendar_id;

std::string compact(long seconds) {
  time_t t = seconds;
  struct tm utc {};
  gmtime_r(&t, &utc);
  char buf[32];
  strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

void fill_store() {
  EdsSetup eds;
  calendar_id = eds.add_source("Bench", "#3465a4", SourceKind::calendar);
  const long year_start = 1735689600;  // 2025-01-01T00:00:00Z
  const long step = 365L * 86400 / kEvents;
  std::vector<std::string> events;
  for (int i = 0; i < kEvents; ++i) {
    long start = year_start + i * step;
    events.push_back("BEGIN:VEVENT\r\nUID:bench-" + std::to_string(i) +
                     "\r\nDTSTAMP:20250101T000000Z\r\nSUMMARY:Event " + std::to_string(i) + "\r\nLOCATION:Room " +
                     std::to_string(i % 7) + "\r\nDTSTART:" + compact(start) + "\r\nDTEND:" + compact(start + 1800) +
                     "\r\nEND:VEVENT\r\n");
  }
  eds.add_components(calendar_id, SourceKind::calendar, events);
}

zarp::Json events_between(const std::string& start, const std::string& end) {
  auto child = zarp::ChildProcess::start(zarp::checkout::build_path(CALRELAY_PATH).string(), {"events"});
  std::string request =
      R"({"calendarIds":[")" + calendar_id + R"("],"start":")" + start + R"(","end":")" + end + R"("})";
  if (!child.ok() || !child->write_input_and_close(request).ok()) return zarp::Json();
  auto output = child->finish();
  if (!output.ok() || !output->succeeded()) return zarp::Json();
  auto value = zarp::parse_json(output->out);
  return value.ok() ? *value : zarp::Json();
}

// The whole year, month by month: 12 runs, each well under the 800 cap.
void BM_CalrelayYearByMonth(benchmark::State& state) {
  for (auto _ : state) {
    std::set<std::string> seen;
    for (int month = 1; month <= 12; ++month) {
      char start[32], end[32];
      std::snprintf(start, sizeof start, "2025-%02d-01T00:00:00Z", month);
      std::snprintf(end, sizeof end, "%04d-%02d-01T00:00:00Z", month == 12 ? 2026 : 2025, month == 12 ? 1 : month + 1);
      zarp::Json events = events_between(start, end);
      for (const auto& e : events) seen.insert(e["eventId"].get<std::string>());
    }
    if (seen.size() != kEvents) state.SkipWithError("not every event was read");
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_CalrelayYearByMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

// One window holding more than the cap: the answer stops at 800 events.
void BM_CalrelayOneWindowAtTheCap(benchmark::State& state) {
  for (auto _ : state) {
    zarp::Json events = events_between("2025-01-01T00:00:00Z", "2025-07-01T00:00:00Z");
    if (events.size() != 800) state.SkipWithError("the window did not stop at 800 events");
  }
  state.SetItemsProcessed(state.iterations() * 800);
}
BENCHMARK(BM_CalrelayOneWindowAtTheCap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process and the store's connection alone: an empty window.
void BM_CalrelayEmptyWindow(benchmark::State& state) {
  for (auto _ : state) {
    zarp::Json events = events_between("2030-01-01T00:00:00Z", "2030-01-02T00:00:00Z");
    if (!events.is_array() || !events.empty()) state.SkipWithError("expected no events");
  }
}
BENCHMARK(BM_CalrelayEmptyWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

int run(int argc, char** argv) {
  fill_store();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return zarp::calendar_store::testing::run_in_private_eds_session(argc, argv, run, "UTC");
}
