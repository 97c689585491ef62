// The core's allowlisted backend request (the body of cloud_request: the
// account lock aside, the owner check, account load and session from the
// credential store, the allowlist, the HTTP exchange, the reply read) against
// the HTTP client's bare request of the same route with the same token, both
// to the local HTTPS fake of the cloud; and the transfer of a 5,000-record
// workspace's snapshot, ten pages of 500, through cloud_request (the bare
// transfer a first sync cannot go below).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <memory>

#include "fake_cloud.h"
#include "zarp/cloud_auth/account.h"
#include "zarp/cloud_auth/account_commands.h"
#include "zarp/cloud_auth/cloud_http.h"
#include "zarp/cloud_auth/session.h"
#include "zarp/credentials/store.h"
#include "zarp/db/main_database.h"
#include "zarp/net/net_settings.h"

namespace {

namespace fs = std::filesystem;
using namespace zarp;
using cloud_auth::testing::FakeCloudServer;

constexpr const char* kDevice = "11111111-2222-4333-8444-555555555555";

// State shared by the three benchmarks. The constructor's order matters, as sign-in needs the data
// folder, the running fake and its network settings, and seeding needs the signed-in owner.
struct Setup {
  fs::path folder;
  std::unique_ptr<FakeCloudServer> server;
  std::unique_ptr<net::ScopedNetSettings> net;
  std::string owner;
  std::string token;

  Setup() {
    std::string tmpl = (fs::temp_directory_path() / "zarp-cloud-bench-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so it needs a writable buffer; tmpl
    // then holds the real path.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = tmpl;
    const fs::path data = folder / "data";
    fs::create_directories(data);
    // db_open and the sign-in below are given no path, so both resolvers must be set before them.
    // They capture data by value because they outlive this local.
    db::set_data_folder_resolver([data] { return std::optional<fs::path>(data); });
    credentials::set_data_folder_resolver([data] { return std::optional<fs::path>(data); });
    server = std::make_unique<FakeCloudServer>((folder / "certs").string());
    server->reset_with_test_users();
    net = std::make_unique<net::ScopedNetSettings>(server->net_settings());
    const cloud_auth::CloudConfig config{server->backend_url(), server->supabase_url(),
                                         std::string(cloud_auth::testing::kFakePublishableKey)};
    Json account = cloud_auth::run_cloud_sign_in(config, "alice@example.com", "alice-password").value();
    owner = account["owner"].get<std::string>();
    auto conn = db::db_open().value();
    (void)conn.execute("INSERT OR IGNORE INTO cloud_workspaces(owner) VALUES(?1)", {owner});
    (void)conn.execute("UPDATE cloud_active SET owner=?1 WHERE id=1", {owner});
    seed(5000);
  }
  ~Setup() {
    // The settings came from the server, and the server was given a directory inside the folder,
    // so they go in that order. The error_code overload keeps a failed removal from throwing out
    // of the destructor.
    net.reset();
    server.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // 5,000 tasks of about 200 bytes each, pushed in operations of 100.
  void seed(int records) {
    // One push per turn, the last cut short by std::min: 5,000 records make 50 pushes, and 250
    // would make pushes of 100, 100 and 50.
    for (int op = 0; op * 100 < records; ++op) {
      Json mutations = Json::array();
      for (int i = op * 100; i < std::min(records, op * 100 + 100); ++i) {
        const std::string id = "task-" + std::to_string(i);
        mutations.push_back(Json{{"entityType", "task"},
                                 {"entityId", id},
                                 {"action", "put"},
                                 {"baseRevision", "0"},
                                 {"data",
                                  {{"id", id},
                                   {"title", "Task number " + std::to_string(i)},
                                   {"status", "unscheduled"},
                                   {"hours", 1},
                                   {"projectId", ""},
                                   {"cloudPosition", i},
                                   {"notes", std::string(120, 'n')}}}});
      }
      char operation[40];
      // Each push gets its own id in UUID form: op 0 ends in 000000000001, op 49 in 000000000050.
      // The 36 characters and the terminator fit the 40 bytes.
      std::snprintf(operation, sizeof operation, "0000aaaa-0000-4000-8000-%012d", op + 1);
      Json body{{"protocolVersion", 1},
                {"deviceId", kDevice},
                {"operationId", operation},
                {"source", "user"},
                {"mutations", mutations}};
      Json reply = cloud_auth::run_cloud_request(owner, "POST", "/api/v1/sync/push", body).value();
      if (reply["status"] != 200) throw std::runtime_error("seeding the fake failed");
    }
  }
};

// Built on the first call and kept until the process exits, so sign-in and seeding are shared.
// Each benchmark calls it ahead of its loop, which keeps that work out of the timings.
Setup& setup() {
  static Setup s;
  return s;
}

const std::string kPull = std::string("/api/v1/sync/pull?deviceId=") + kDevice + "&cursor=50&limit=100";

void BM_CloudRequest(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    Json reply = cloud_auth::run_cloud_request(s.owner, "GET", kPull, std::nullopt).value();
    benchmark::DoNotOptimize(reply);
  }
}
// Wall-clock time, because waiting for the fake's reply costs this thread little CPU time and
// would otherwise go uncounted.
BENCHMARK(BM_CloudRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareHttpRequest(benchmark::State& state) {
  Setup& s = setup();
  auto conn = db::db_open().value();
  const cloud_auth::CloudAccount account = cloud_auth::cloud_account_load(conn, s.owner).value();
  // Fetched once before the loop, so the iterations hold only the building of the request and its
  // exchange.
  const std::string token = cloud_auth::cloud_session_valid(account.session_owner(), false).value().access_token;
  for (auto _ : state) {
    net::Request request = cloud_auth::cloud_http_request("GET", s.server->backend_url() + kPull);
    cloud_auth::set_bearer(request, token);
    net::Outcome outcome = cloud_auth::cloud_sender()(request);
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_BareHttpRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a first sync must transfer of 5,000 records: the snapshot's ten pages.
void BM_SnapshotPagesThroughCloudRequest(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    std::string after;
    int pages = 0;
    // Follows nextAfter until it is no longer a string. 5,000 records at 500 a page fill ten
    // pages, so the tenth must already carry no next key; an eleventh, empty page would fail the
    // count below.
    for (;;) {
      std::string path = std::string("/api/v1/sync/snapshot?deviceId=") + kDevice + "&limit=500";
      if (!after.empty()) path += "&after=" + after;
      Json reply = cloud_auth::run_cloud_request(s.owner, "GET", path, std::nullopt).value();
      ++pages;
      const Json& next = reply["body"]["nextAfter"];
      if (!next.is_string()) break;
      after.clear();
      // Percent-encodes the key for the query: task-499 becomes task%2D499. The bytes are unsigned
      // because isalnum is undefined for most negative values and %02X would print a sign-extended
      // byte with more than two digits.
      for (unsigned char c : next.get<std::string>()) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        after += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
      }
    }
    if (pages != 10) state.SkipWithError("expected ten pages");
  }
}
BENCHMARK(BM_SnapshotPagesThroughCloudRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
