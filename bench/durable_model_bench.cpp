// A 4 MiB streamed model reply from a local HTTPS fake, read two ways: by the
// HTTP client directly (a body sink that only counts), and through the
// in-app agent's model fetch (own-key target resolved from the credential
// store, the address checked and pinned, each frame decoded as UTF-8 and sent
// as a JSON chunk event). Counters: time to the first piece, throughput.
#include <benchmark/benchmark.h>

#include <chrono>

#include "model_fakes.h"
#include "zarp/agent/byok/endpoint.h"
#include "zarp/durable_model/durable_model.h"

namespace {

using namespace std::chrono_literals;
using zarp::agent::models::testing::FakeRequest;
using zarp::agent::models::testing::FakeResponse;
using zarp::agent::models::testing::ModelFakes;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPiece = 16 * 1024;
constexpr std::size_t kReply = 4 * 1024 * 1024;

FakeResponse four_mib(const FakeRequest&) {
  // Server-sent events text with a multi-byte character in every line.
  std::string line = "data: {\"delta\":\"日程 ";
  line.resize(kPiece - 4, 'x');
  line += "\"}\n\n";
  std::vector<std::string> pieces(kReply / kPiece, line.substr(0, kPiece));
  return FakeResponse{200, {{"content-type", "text/event-stream"}}, "", 0ms, false, false, false, pieces, 0ms};
}

ModelFakes& fakes() {
  static ModelFakes f(four_mib);
  static bool saved = (f.save_key("openai"), true);
  (void)saved;
  return f;
}

void report(benchmark::State& state, double first_us, std::size_t bytes) {
  state.counters["first_piece_us"] = benchmark::Counter(first_us, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_HttpClientDirect(benchmark::State& state) {
  auto& f = fakes();
  double first_total = 0;
  std::size_t total = 0;
  for (auto _ : state) {
    zarp::net::Request r;
    r.method = "POST";
    r.url = f.own_key_url("/v1/chat/completions");
    r.body = "{}";
    r.address_guard = zarp::agent::byok::byok_address_guard();
    const auto start = Clock::now();
    std::optional<Clock::time_point> first;
    std::size_t bytes = 0;
    r.body_sink = [&](const zarp::net::Reply&, std::string_view piece) {
      if (!first) first = Clock::now();
      bytes += piece.size();
      return true;
    };
    auto outcome = zarp::net::send(r);
    if (!std::holds_alternative<zarp::net::Reply>(outcome) || bytes != kReply) state.SkipWithError("transfer failed");
    first_total += std::chrono::duration<double, std::micro>(*first - start).count();
    total += bytes;
  }
  report(state, first_total, total);
}

void BM_DurableModelRequest(benchmark::State& state) {
  auto& f = fakes();
  zarp::durable_model::DurableModelRequests table;
  double first_total = 0;
  std::size_t total = 0;
  int n = 0;
  for (auto _ : state) {
    zarp::durable_model::DurableModelRequest r;
    r.id = "bench-" + std::to_string(n++);
    r.url = f.own_key_url("/v1/chat/completions");
    r.body = R"({"model":"x","stream":true})";
    const auto start = Clock::now();
    std::optional<Clock::time_point> first;
    std::size_t bytes = 0;
    auto sink = [&](const std::string& event) -> zarp::Status {
      if (!first && event.starts_with(R"({"type":"chunk")")) first = Clock::now();
      bytes += event.size();
      return zarp::ok();
    };
    auto status = zarp::durable_model::durable_model_request(f.places(), table, r, sink);
    if (!status.ok()) state.SkipWithError(status.error().c_str());
    first_total += std::chrono::duration<double, std::micro>(*first - start).count();
    total += kReply;
    (void)bytes;
  }
  report(state, first_total, total);
}

BENCHMARK(BM_HttpClientDirect)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DurableModelRequest)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
