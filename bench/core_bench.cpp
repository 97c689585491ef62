/*
 * Times two small in-memory jobs of the core: deciding whether a command may run for a given
 * window and origin, and parsing a JSON argument object. Each job is measured in two variants,
 * authorize with two different commands and labels, and the parser with and without a record of
 * repeated keys. The two parsing benchmarks share one input text, so their difference is the cost
 * of noting repeats.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "zarp/acl/authorize.h"
#include "zarp/base/json.h"
#include "zarp/base/json_repeats.h"

namespace {

void BM_AuthorizeGranted(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(zarp::acl::authorize("calendar_save_event", "main", "main", zarp::acl::OriginKind::app,
                                                  "zarp-app://localhost"));
}
BENCHMARK(BM_AuthorizeGranted);

void BM_AuthorizeRefused(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(zarp::acl::authorize("plugin:window|set_size", "tray", "tray", zarp::acl::OriginKind::app,
                                                  "zarp-app://localhost"));
}
BENCHMARK(BM_AuthorizeRefused);

// A 330-byte argument object of an event save.
std::string argument_text() {
  return R"({"input":{"title":"Team sync","start":"2026-12-16T10:00:00+01:00","end":"2026-12-16T11:00:00+01:00",)"
         R"("allDay":false,"attendees":[{"email":"a@example.org"},{"email":"b@example.org"}]},"auditId":"abc-123",)"
         R"("expectedAccount":"me@example.org","expectedBlocks":[1,2,3]})";
}

void BM_ParseArguments(benchmark::State& state) {
  const std::string text = argument_text();
  for (auto _ : state) benchmark::DoNotOptimize(zarp::parse_json(text));
  // Total bytes over all iterations, from which the library reports throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseArguments);

// The shell's reading of a request body: last values kept, repeats noted.
void BM_ParseArgumentsNotingRepeats(benchmark::State& state) {
  const std::string text = argument_text();
  for (auto _ : state) {
    // A new record per iteration keeps notes from piling up; its construction is timed too.
    zarp::JsonRepeats repeats;
    benchmark::DoNotOptimize(zarp::parse_json(text, repeats));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseArgumentsNotingRepeats);

}  // namespace
