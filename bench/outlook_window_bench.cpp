// An Outlook window of 5,000 events over one year, fetched from the local
// HTTPS fake of Graph (calendarView pages along "@odata.nextLink", the
// series rules of 20 weekly series) and written into the event cache.
//
// The argument is the page size the fake answers with: Graph pages a
// calendarView by 10 unless asked otherwise, so 500 pages; 100 and 1000
// show the cost of the pages themselves.
//
// Run: build/bench/outlook_window_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "fake_graph.h"
#include "provider_test_env.h"
#include "zarp/calendar/outlook/graph_settings.h"
#include "zarp/calendar/outlook/outlook_credential.h"
#include "zarp/calendar/outlook/outlook_window.h"
#include "zarp/calendar/provider/clock.h"
#include "zarp/calendar/repeat/series_rule_cache.h"
#include "zarp/credentials/store.h"
#include "zarp/net/net_settings.h"

namespace {

using namespace zarp;
using namespace zarp::calendar;
using outlook::testing::FakeGraph;
namespace fs = std::filesystem;

constexpr int kSingles = 4000;
constexpr int kSeries = 20;
constexpr int kOccurrences = 50;  // weekly from 2026-01-05
// 4,000 single events and 20 × 50 occurrences make 5,000, the number each fetch has to return.
constexpr int kEvents = kSingles + kSeries * kOccurrences;
constexpr const char* kYearStart = "2026-01-01T00:00:00Z";
constexpr const char* kYearEnd = "2027-01-01T00:00:00Z";

// "2026-MM-DDTHH:MM:SS" of minute `minute` of 2026.
std::string at_minute(long minute) {
  // Works for minutes from 0 up to but not including 525,600, the length of 2026; beyond that the
  // month would run past the table. The last single event ends at 525,528.
  static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Whole days are counted from 0 and months are taken off until the rest fits: minute 44,640 is
  // day 31, which becomes day 0 of the second month and prints as 2026-02-01.
  int day = static_cast<int>(minute / (24 * 60)), month = 0;
  while (day >= month_days[month]) day -= month_days[month++];
  char text[32];
  std::snprintf(text, sizeof text, "2026-%02d-%02dT%02ld:%02ld:00", month + 1, day + 1, (minute / 60) % 24,
                minute % 60);
  return text;
}

// Builds the fake server, its certificates, the stored sign-in and the year of events once. The
// process id in the folder's name keeps simultaneous runs apart.
struct Fixture {
  fs::path certs_folder = fs::temp_directory_path() / ("zarp-outlook-bench-" + std::to_string(::getpid()));
  net::testing::TestCertificates certs;
  testing::ProviderTestEnv env;
  std::unique_ptr<FakeGraph> graph;
  std::unique_ptr<outlook::OutlookEnv> outlook_env;

  Fixture() {
    setenv("TZ", "UTC", 1);
    const auto services = net::build_net_settings().services;
    // The client reaches the fake under the real host names, so the certificate has to name both
    // the Graph host and the sign-in host for the TLS check to pass.
    certs = net::testing::make_test_certificates(
        certs_folder, {std::string(kGraphHost), outlook::testing::host_of(services.microsoft_oauth_token)});
    graph = std::make_unique<FakeGraph>(certs);
    env.use_transport(certs.ca_file.string(), {graph->connect_to_graph(), graph->connect_to_login()});
    outlook_env = std::make_unique<outlook::OutlookEnv>(
        outlook::OutlookEnv{credentials::process_calendar_places(), [] { return unix_now_ms(); }, "client"});
    // The access token is dated one day ahead (86,400 seconds), so it does not expire during a
    // run.
    env.store(outlook::kOutlookCredentialAccount,
              outlook::outlook_credential_json({"at-1", "rt-1", unix_now_ms() / 1000 + 86400, "me@example.com",
                                                "client", "openid Calendars.ReadWrite"}));

    // The lock is held to the end of the constructor, for as long as the reference to the fake's
    // data is in use.
    auto guard = graph->lock();
    FakeGraph::Data& g = graph->data();
    g.calendars = {outlook::testing::graph_calendar("year", "Year", true, true)};
    auto& events = g.events["year"];
    // One-hour events spread evenly over 2026.
    for (int i = 0; i < kSingles; ++i) {
      // The starts lie 131.4 minutes apart, rounded down: event 1 begins at minute 131, which is
      // 02:11 on 1 January. One-hour events at that distance do not overlap each other.
      const long minute = static_cast<long>(i) * 365 * 24 * 60 / kSingles;
      Json e = outlook::testing::graph_event("e" + std::to_string(i), at_minute(minute), at_minute(minute + 60));
      e["location"] = Json{{"displayName", "Room " + std::to_string(i % 40)}};
      events.push_back(std::move(e));
    }
    for (int s = 0; s < kSeries; ++s) {
      const std::string series = "s" + std::to_string(s);
      g.series[series] = parse_json(R"({"pattern":{"type":"weekly","interval":1,"daysOfWeek":["monday"]},)"
                                    R"("range":{"type":"noEnd","startDate":"2026-01-05"}})")
                             .value();
      for (int w = 0; w < kOccurrences; ++w) {
        // Day 4, counted from 0, is 5 January, and the hours go from 8 to 15. Series 9 in week 1
        // falls on day 11 at 09:00, which is 12 January. Week 49 is 14 December, still inside the
        // window.
        const long minute = (4L + 7L * w) * 24 * 60 + (8 + s % 8) * 60;  // Mondays from 2026-01-05
        events.push_back(outlook::testing::graph_event(series + "-" + std::to_string(w), at_minute(minute),
                                                       at_minute(minute + 30), series));
      }
    }
  }
  ~Fixture() {
    // The fake goes first, before the folder with its certificates is removed.
    graph.reset();
    fs::remove_all(certs_folder);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_OutlookYearIntoTheCache(benchmark::State& state) {
  Fixture& f = fixture();
  {
    // The lock covers only the change of page size and is released before the loop, so it is not
    // held while the fake has to answer.
    auto guard = f.graph->lock();
    f.graph->data().page_size = static_cast<std::size_t>(state.range(0));
  }
  for (auto _ : state) {
    state.PauseTiming();
    f.env.db.exec("DELETE FROM remote_events");  // a full fill, not the unchanged-window shortcut
    series_rule_cache_clear();                   // the series requests every time
    state.ResumeTiming();
    auto result = outlook::outlook_fetch_event_window(kYearStart, kYearEnd, {"year"}, std::nullopt, *f.outlook_env);
    if (!result.ok() || result->events.size() != static_cast<size_t>(kEvents)) {
      // Picks the most telling reason: the error of the whole fetch, else the first recorded
      // failure, else just the number of events that came back.
      std::string why = !result.ok()               ? result.error()
                        : result->failures.empty() ? "got " + std::to_string(result->events.size()) + " events"
                                                   : result->failures[0].error;
      state.SkipWithError(why.c_str());
      return;
    }
  }
  state.counters["events"] = kEvents;
  // Rounds up, so a last page that is only partly filled would count: 5,000 events make 500 pages
  // of 10 or 5 pages of 1,000.
  state.counters["pages"] = static_cast<double>((kEvents + state.range(0) - 1) / state.range(0));
}
// Real time is used because a fetch spends part of its time waiting for answers, which CPU time
// leaves out.
BENCHMARK(BM_OutlookYearIntoTheCache)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
