// Filling the event cache from a real CalDAV server (Radicale) with 10,000
// events over one year, reading a one-week window of them back from the
// cache, and vdirsyncer (Debian's CalDAV synchroniser) syncing the same
// calendar into a folder, for comparison.
//
// Run: build/bench/caldav_sync_bench --benchmark_repetitions=5
//        --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "provider_test_env.h"
#include "radicale_server.h"
#include "year_events.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/generic_caldav/caldav_provider.h"
#include "zarp/net/http.h"

namespace {

using namespace zarp::calendar;
namespace fs = std::filesystem;

// Measures three ways of moving the same year of events: a full fill of the event cache over
// CalDAV, a one-week read back from that cache, and an external synchroniser's full download. All
// three share one Fixture, built by whichever benchmark calls fixture() first and before its timed
// loop, so uploading the events is not measured. The fill leaves its rows behind for the read
// benchmark, which fills the cache itself if the count is off. Failures in a benchmark body go
// through SkipWithError, while set-up failures throw.
constexpr int kEvents = zarp::bench::kYearEvents;
constexpr const char* kYearStart = "2026-01-01T00:00:00Z";
constexpr const char* kYearEnd = "2027-01-01T00:00:00Z";

struct Fixture {
  testing::RadicaleServer server{"alice", "bench password"};
  testing::ProviderTestEnv env;
  std::string calendar;

  Fixture() {
    // The members are already constructed here, so this affects the current process and the
    // children started later, such as the vdirsyncer commands.
    setenv("TZ", "UTC", 1);
    env.use_transport(server.ca_file().string());
    calendar = server.add_calendar("year", "Year");
    // Each event becomes a resource of its own, e0.ics, e1.ics and so on, wrapped in a separate
    // VCALENDAR.
    for (int i = 0; i < kEvents; ++i)
      server.put_resource("year", "e" + std::to_string(i) + ".ics",
                          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n" + zarp::bench::year_vevent(i) +
                              "END:VCALENDAR\r\n");
    // Connecting and warming up come after the uploads, so the warm-up query makes the server
    // parse the complete collection.
    auto connected = caldav_connect_flow(server.url(), "alice", "bench password");
    if (!connected.ok()) throw std::runtime_error(connected.error());
    warm_up();
  }
  // Radicale parses every item once and keeps its own cache of them; the
  // first query of a new collection pays for that.
  void warm_up() {
    zarp::net::Request request;
    request.method = "REPORT";
    request.url = calendar;
    request.headers = {{"Authorization", zarp::net::basic_authorization("alice", "bench password")},
                       {"Depth", "1"},
                       {"Content-Type", "application/xml"}};
    // The filter names VCALENDAR with no time range, so every item matches, and only etags are
    // requested, which keeps the reply small.
    request.body = R"(<c:calendar-query xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><d:getetag/>)"
                   R"(</d:prop><c:filter><c:comp-filter name="VCALENDAR"/></c:filter></c:calendar-query>)";
    // Parsing the whole collection for the first time can be slow, hence a limit in minutes.
    request.total_timeout = std::chrono::minutes(5);
    zarp::net::Outcome outcome = zarp::net::send(request);
    auto* reply = std::get_if<zarp::net::Reply>(&outcome);
    // A REPORT succeeds with 207 Multi-Status; a transport error leaves reply null and fails the
    // same test.
    if (!reply || reply->status != 207) throw std::runtime_error("warm-up query failed");
  }
  // The fill and the read both pass this label, so they address the same account.
  std::string label() const { return "alice @ " + server.url(); }
};

Fixture& fixture() {
  static Fixture f;  // the server lives for the whole run and stops at exit
  return f;
}

void BM_FillCacheFromRadicale(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.env.db.exec("DELETE FROM remote_events");  // a full fill, not the unchanged-window shortcut
    state.ResumeTiming();
    // A successful result may still carry failures or too few events, so the count is checked as
    // well; a partial fill would look faster than it is.
    auto result = caldav_events_window(kYearStart, kYearEnd, {f.calendar}, f.label());
    if (!result.ok() || result->events.size() != static_cast<size_t>(kEvents)) {
      // Picks the most specific reason: the call's own error, then the first recorded failure,
      // then the bare count, such as "got 9990 events".
      std::string why = !result.ok()               ? result.error()
                        : result->failures.empty() ? "got " + std::to_string(result->events.size()) + " events"
                                                   : result->failures[0].error;
      state.SkipWithError(why.c_str());
      return;
    }
  }
  state.counters["events"] = kEvents;
}
// One fill per repetition. Real time is used because much of the work is waiting for the server,
// which this process's CPU time would leave out.
BENCHMARK(BM_FillCacheFromRadicale)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ReadOneWeekOfTheCache(benchmark::State& state) {
  Fixture& f = fixture();
  // Lets this benchmark run alone under a filter: the fill happens before the loop and is not
  // timed.
  if (f.env.db.count() != kEvents) {
    auto result = caldav_events_window(kYearStart, kYearEnd, {f.calendar}, f.label());
    if (!result.ok()) {
      state.SkipWithError(result.error().c_str());
      return;
    }
  }
  CachedEventsRequest request{"2026-06-01T00:00:00Z", "2026-06-08T00:00:00Z", {}, {}, {}, {}, {}};
  request.caldav = {{f.calendar}, f.label()};
  size_t read = 0;
  for (auto _ : state) {
    auto events = cached_events_read(request);
    if (!events.ok()) {
      state.SkipWithError(events.error().c_str());
      return;
    }
    read = events->size();
  }
  state.counters["events_in_week"] = static_cast<double>(read);
}
BENCHMARK(BM_ReadOneWeekOfTheCache)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_VdirsyncerSyncIntoFolder(benchmark::State& state) {
  Fixture& f = fixture();
  fs::path dir = f.env.db.folder.path / "vdirsyncer";
  fs::create_directories(dir);
  // The temporary stream is destroyed at the end of this statement, so the config is flushed and
  // closed before any command reads it. With collections set to null, the pair joins the folder
  // directly to the one calendar URL.
  std::ofstream(dir / "config") << "[general]\nstatus_path = \"" << (dir / "status").string()
                                << "/\"\n\n[pair year]\na = \"year_local\"\nb = \"year_remote\"\ncollections = null\n\n"
                                   "[storage year_local]\ntype = \"filesystem\"\npath = \""
                                << (dir / "local").string()
                                << "/\"\nfileext = \".ics\"\n\n[storage year_remote]\ntype = \"caldav\"\nurl = \""
                                << f.calendar << "\"\nusername = \"alice\"\npassword = \"bench password\"\nverify = \""
                                << f.server.ca_file().string() << "\"\n";
  std::string vdirsyncer = "vdirsyncer -c '" + (dir / "config").string() + "' ";
  // Empty standard input keeps a prompt from blocking the run. Each command truncates the log, so
  // after a failed sync it holds only that sync's output.
  std::string to_log = " </dev/null >'" + (dir / "log").string() + "' 2>&1";
  std::string discover = vdirsyncer + "discover year" + to_log;
  std::string command = vdirsyncer + "sync year" + to_log;
  for (auto _ : state) {
    state.PauseTiming();
    // Status and local copy must go together: a remembered status beside an emptied folder would
    // look like local deletions, not a first download.
    fs::remove_all(dir / "status");
    fs::remove_all(dir / "local");
    fs::create_directories(dir / "local");
    bool discovered = std::system(discover.c_str()) == 0;  // its one-time set-up, not timed
    state.ResumeTiming();
    // Tested after ResumeTiming, so the pause is closed before an early return.
    if (!discovered) {
      state.SkipWithError("vdirsyncer discover failed");
      return;
    }
    if (std::system(command.c_str()) != 0) {
      std::ifstream log(dir / "log");
      std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      state.SkipWithError(("vdirsyncer failed: " + text.substr(0, 600)).c_str());
      return;
    }
  }
  size_t files = 0;
  // Each match adds 1 through the bool. The folder is recreated in every iteration, so this counts
  // the last sync alone.
  for (const auto& entry : fs::directory_iterator(dir / "local")) files += entry.path().extension() == ".ics";
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_VdirsyncerSyncIntoFolder)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
