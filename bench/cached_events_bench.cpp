// cached_events through the dispatcher: one month's window read from an
// event cache holding 10,000 events of one Google calendar, answered as the
// front end receives it (the reply's JSON text included). Two layouts:
// - spread: the 10,000 events over twelve months (about 830 in the window);
// - packed: all 10,000 inside the month.
// The worst input the command accepts: the widest window its bounds can name
// over both calendars, so that every cached event (20,000) is in the answer;
// reported with the rise of the peak resident size during one call.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "fake_app.h"
#include "peak_memory.h"
#include "zarp/calendar/cache/event_cache.h"
#include "zarp/calendar/tz/zones.h"
#include "zarp/commands/calendar_commands.h"
#include "zarp/commands/dispatch/command.h"
#include "zarp/db/main_database.h"
#include "zarp/runtime/runtime.h"

namespace {

namespace fs = std::filesystem;
using zarp::Json;
using namespace zarp::dispatch;

constexpr int kEvents = 10000;
constexpr const char* kAccount = "tester@example.com";

// The answer and its JSON text, as the shell writes it for the page.
class WaitingResponder final : public zarp::shell::Responder {
 public:
  void resolve(Json value) override { answer(true, std::move(value)); }
  void reject(Json value) override { answer(false, std::move(value)); }
  size_t wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
    if (!ok_) throw std::runtime_error(value_.dump());
    return value_.size();
  }

 private:
  void answer(bool ok, Json value) {
    std::string text = value.dump();
    std::lock_guard lock(mutex_);
    ok_ = ok;
    value_ = std::move(value);
    done_ = !text.empty();
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool ok_ = false;
  Json value_;
};

zarp::calendar::RemoteEvent event(const std::string& calendar, int i, int64_t start_s) {
  zarp::calendar::RemoteEvent e;
  e.etag = "\"" + std::to_string(i) + "\"";
  e.eventId = "event-" + std::to_string(i);
  e.id = "google:" + calendar + ":" + e.eventId;
  e.provider = "google";
  e.calendarId = calendar;
  e.calendarTitle = "Work";
  e.title = "Meeting " + std::to_string(i);
  e.start = zarp::calendar::tz::utc_to_rfc3339({zarp::calendar::tz::UtcSeconds{std::chrono::seconds(start_s)}, 0});
  e.end = zarp::calendar::tz::utc_to_rfc3339({zarp::calendar::tz::UtcSeconds{std::chrono::seconds(start_s + 3600)}, 0});
  e.timeZone = "UTC";
  e.location = "Room " + std::to_string(i % 40);
  return e;
}

// The process's main database (opened once per process) in a temporary
// folder, its cache filled through the cache's own writer: calendar "year"
// with the events over twelve months, "month" with all of them in January.
struct Cache {
  fs::path folder;
  Cache() {
    std::string tmpl = (fs::temp_directory_path() / "zarp-cached-events-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder = tmpl;
    zarp::db::set_data_folder_resolver([f = folder] { return std::optional<fs::path>(f); });
    fill("year", 365LL * 86400);
    fill("month", 28LL * 86400);
  }
  ~Cache() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  static void fill(const std::string& calendar, int64_t span_s) {
    constexpr int64_t kYearStart = 1767225600;  // 2026-01-01T00:00:00Z
    std::vector<zarp::calendar::RemoteEvent> events;
    for (int i = 0; i < kEvents; ++i) events.push_back(event(calendar, i, kYearStart + (span_s / kEvents) * i));
    auto snapshot = zarp::calendar::cache_snapshot("google", kAccount, {calendar});
    if (!snapshot.ok()) throw std::runtime_error(snapshot.error());
    auto stored = zarp::calendar::cache_replace_window(*snapshot, calendar, "2026-01-01T00:00:00Z",
                                                       "2027-01-01T00:00:00Z", events, 0);
    if (!stored.ok()) throw std::runtime_error(stored.error());
  }
};

Cache& cache() {
  static Cache filled;
  return filled;
}

void cached_window(benchmark::State& state, Json calendars, const char* start, const char* end) {
  cache();
  zarp::runtime::Runtime runtime{zarp::runtime::Runtime::Options{.async_workers = 2}};
  CommandRegistry registry;
  zarp::commands::register_calendar_commands(registry);
  zarp::testing::FakeApp app;
  size_t answered = 0;
  long peak_rise_kib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    long before = zarp::bench::reset_peak();
    state.ResumeTiming();
    auto responder = std::make_shared<WaitingResponder>();
    zarp::shell::Call c;
    c.command = "cached_events";
    c.args = Json{{"start", start},
                  {"end", end},
                  {"appleIds", Json::array()},
                  {"googleIds", calendars},
                  {"accounts", {{"google", kAccount}}}};
    c.window_label = c.webview_label = "main";
    c.responder = responder;
    invoke_dispatch(registry, runtime, app, std::move(c));
    answered = responder->wait();
    peak_rise_kib = std::max(peak_rise_kib, zarp::bench::status_kib("VmHWM") - before);
  }
  state.counters["events"] = static_cast<double>(answered);
  state.counters["peak_rise_MiB"] = static_cast<double>(peak_rise_kib) / 1024.0;
}

void cached_month(benchmark::State& state, const char* calendar, const char* month_start, const char* month_end) {
  cached_window(state, Json::array({calendar}), month_start, month_end);
}

void spread(benchmark::State& state) { cached_month(state, "year", "2026-06-01T00:00:00Z", "2026-07-01T00:00:00Z"); }
void packed(benchmark::State& state) { cached_month(state, "month", "2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"); }
void whole_cache(benchmark::State& state) {
  cached_window(state, Json::array({"year", "month"}), "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z");
}

// The job's cache read alone, without the command road and the reply.
void read_only(benchmark::State& state) {
  cache();
  zarp::calendar::CachedEventsRequest request;
  request.start = "2026-06-01T00:00:00Z";
  request.end = "2026-07-01T00:00:00Z";
  request.google = {{"year"}, std::string(kAccount)};
  size_t read = 0;
  for (auto _ : state) {
    auto events = zarp::calendar::cached_events_read(request);
    if (!events.ok()) throw std::runtime_error(events.error());
    read = events->size();
  }
  state.counters["events"] = static_cast<double>(read);
}

}  // namespace

BENCHMARK(read_only)
    ->Name("cached_events_read/month_of_10000_over_a_year")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(spread)->Name("cached_events/month_of_10000_over_a_year")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(packed)->Name("cached_events/month_holding_all_10000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(whole_cache)
    ->Name("cached_events/widest_window_over_all_20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
