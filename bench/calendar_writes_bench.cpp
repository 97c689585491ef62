// What the audit and the write policy cost a calendar save: 1,000 audited
// saves of new events to a real CalDAV server (Radicale standing in for an
// iCloud host), against 1,000 saves of the same events without an audit id,
// and 1,000 bare conditional PUTs of the same iCalendar texts through the
// HTTP client.
//
// Run: build/bench/calendar_writes_bench --benchmark_repetitions=3
//        --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>

#include "provider_test_env.h"
#include "radicale_server.h"
#include "write_rows.h"
#include "zarp/calendar/caldav/ics_writer.h"
#include "zarp/calendar/writes/event_bodies.h"
#include "zarp/credentials/calendar_credentials.h"
#include "zarp/net/http.h"

namespace {

using namespace zarp;
using namespace zarp::calendar;

constexpr int kSaves = 1000;
constexpr const char* kHost = "p01-caldav.icloud.com";
constexpr const char* kUser = "alice";
constexpr const char* kPassword = "bench-password";

struct Fixture {
  testing::RadicaleServer server{kUser, kPassword, {kHost}};
  testing::ProviderTestEnv env;
  testing::WriteRows rows{env.db};
  std::string home;
  int next = 0;

  Fixture() {
    setenv("TZ", "UTC", 1);
    env.use_transport(server.ca_file().string(),
                      {std::string(kHost) + ":443:127.0.0.1:" + std::to_string(server.port())});
    home = std::string("https://") + kHost + "/" + kUser + "/";
    env.store("icloud", credentials::icloud_login_to_json({kUser, kPassword, home}));
    // One calendar per benchmark, so that each starts with an empty collection.
    Json settings = Json::object();
    settings["apple"] = testing::WriteRows::provider_entry(kUser, calendar("bare"));
    for (const char* name : {"plain", "audited"}) {
      Json listed = Json::object();
      listed["id"] = calendar(name);
      listed["writable"] = true;
      settings["apple"]["calendars"].push_back(listed);
      settings["apple"]["selectedIds"].push_back(calendar(name));
    }
    for (const char* name : {"bare", "plain", "audited"}) server.add_calendar(name, name);
    rows.connections(settings);
  }
  std::string calendar(const std::string& name) const { return home + name + "/"; }

  // A new event each time: its own creation id, and for an audited save its
  // own confirmed proposal.
  CalendarEventInput next_input(const std::string& collection, bool audited) {
    ++next;
    char id[33];
    std::snprintf(id, sizeof id, "%032x", next);
    CalendarEventInput input;
    input.provider = "apple";
    input.calendarId = calendar(collection);
    input.title = "Event " + std::to_string(next);
    input.start = "2026-03-02T09:00:00Z";
    input.end = "2026-03-02T10:00:00Z";
    input.location = "Room " + std::to_string(next % 40);
    input.clientId = id;
    if (audited) {
      const std::string n = std::to_string(next);
      rows.proposal("p" + n, "applying", dump_json(Json{{"apple", kUser}}), std::nullopt);
      rows.applying("op" + n, "p" + n, {"a" + n});
    }
    return input;
  }
};

// Destroyed at exit, which stops Radicale.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void save(benchmark::State& state, bool audited) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    CalendarEventInput input = f.next_input(audited ? "audited" : "plain", audited);
    const std::optional<std::string> audit_id =
        audited ? std::optional<std::string>("a" + std::to_string(f.next)) : std::nullopt;
    state.ResumeTiming();
    Result<RemoteEvent> saved =
        save_event_blocking(SaveEventRequest{input, audit_id, std::string(kUser), std::nullopt});
    if (!saved.ok()) state.SkipWithError(saved.error().c_str());
  }
}

void BM_AuditedSave(benchmark::State& state) { save(state, true); }
void BM_UnauditedSave(benchmark::State& state) { save(state, false); }

void BM_BarePut(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    CalendarEventInput input = f.next_input("bare", false);
    const std::string uid = *input.clientId + "@zarp-calendar";
    std::string text =
        ics_new_calendar(uid, input, std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()))
            .value();
    net::Request request;
    request.method = "PUT";
    request.url = input.calendarId + *input.clientId + "%40zarp-calendar.ics";
    request.headers = {{"Authorization", net::basic_authorization(kUser, kPassword)},
                       {"Content-Type", "text/calendar; charset=utf-8"},
                       {"If-None-Match", "*"}};
    request.body = std::move(text);
    state.ResumeTiming();
    net::Outcome outcome = net::send(request);
    const auto* reply = std::get_if<net::Reply>(&outcome);
    if (!reply || reply->status / 100 != 2) state.SkipWithError("PUT failed");
  }
}

}  // namespace

BENCHMARK(BM_BarePut)->Iterations(kSaves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnauditedSave)->Iterations(kSaves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditedSave)->Iterations(kSaves)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
