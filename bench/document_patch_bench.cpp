// A patch of one block against a full save of the same 10,000-block
// workspace, each through the document commands' blocking bodies (one
// immediate transaction with the projection step), for the local workspace
// and for a signed-in account whose queue takes the projection.
#include <benchmark/benchmark.h>
#include <stdexcept>

#include "focus_block.h"
#include "temp_main_database.h"
#include "zarp/db/main_database.h"
#include "zarp/document/document_commands.h"

namespace {

using zarp::Json;
namespace db = zarp::db;

constexpr int kBlocks = 10000;

Json workspace() {
  Json doc = Json::object();
  doc["view"] = "week";
  Json blocks = Json::array();
  for (int i = 0; i < kBlocks; ++i) blocks.push_back(zarp::bench::focus_block(i, "Focus block " + std::to_string(i)));
  doc["blocks"] = std::move(blocks);
  return doc;
}

struct Store : zarp::bench::TempMainDatabase {
  Store() : TempMainDatabase("zarp-patch-bench") {}
  // Makes "acct" the active owner, with a queue header.
  void cloud_account() {
    auto done = conn->execute_batch(
        "INSERT INTO cloud_workspaces(owner) VALUES('acct');"
        "INSERT INTO cloud_queue_meta(owner,format,generation,legacy_generation) VALUES('acct',2,0,0);"
        "INSERT INTO cloud_queue_header(owner,version,device_id,cursor) VALUES('acct',1,'d','0');"
        "UPDATE cloud_active SET owner='acct' WHERE id=1;");
    if (!done.ok()) throw std::runtime_error(done.error());
  }
};

Json projected(const Json& b) { return Json{{"entityType", "time_block"}, {"entityId", b["id"]}, {"data", b}}; }

Json full_projection(const Json& doc) {
  Json records = Json::array();
  for (const auto& b : doc["blocks"]) records.push_back(projected(b));
  return Json{{"records", std::move(records)}, {"held", Json::array()}, {"holdWorkspace", false}};
}

void check(const zarp::Result<zarp::document::DocumentSaveResult>& r) {
  if (!r.ok()) throw std::runtime_error(r.error());
}

// One block moved per iteration; a signed-in account sends a one-record delta.
void patch_one_block(benchmark::State& state, bool account) {
  Store store;
  if (account) store.cloud_account();
  const std::optional<std::string> owner = account ? std::optional<std::string>("acct") : std::nullopt;
  Json doc = workspace();
  const std::optional<Json> projection = account ? std::optional<Json>(full_projection(doc)) : std::nullopt;
  check(zarp::document::run_document_save(*store.conn, doc, owner, projection, std::nullopt));
  int round = 0;
  for (auto _ : state) {
    Json moved = zarp::bench::focus_block(4242, "Moved " + std::to_string(++round));
    Json patch = Json{{"blocks", Json{{"upsert", Json::array({moved})}, {"delete", Json::array()}}}};
    std::optional<Json> delta;
    if (account)
      delta = Json{{"upsert", Json::array({projected(moved)})},
                   {"remove", Json::array()},
                   {"held", Json::array()},
                   {"holdWorkspace", false}};
    check(zarp::document::run_document_patch(*store.conn, patch, owner, std::nullopt, delta, std::nullopt));
  }
}

// The whole workspace saved per iteration; a signed-in account sends the full
// projection of its 10,000 records. The front end hands the projection over
// ready-made, so it is built once, outside the timed loop, and each round
// changes the one block in the document and in its record alike (the records
// follow the blocks' order, so record 4242 is block 4242).
void save_whole_workspace(benchmark::State& state, bool account) {
  Store store;
  if (account) store.cloud_account();
  const std::optional<std::string> owner = account ? std::optional<std::string>("acct") : std::nullopt;
  Json doc = workspace();
  std::optional<Json> projection = account ? std::optional<Json>(full_projection(doc)) : std::nullopt;
  int round = 0;
  for (auto _ : state) {
    const std::string title = "Moved " + std::to_string(++round);
    doc["blocks"][4242]["title"] = title;
    if (projection) (*projection)["records"][4242]["data"]["title"] = title;
    check(zarp::document::run_document_save(*store.conn, doc, owner, projection, std::nullopt));
  }
}

void BM_DocumentPatchOneBlock(benchmark::State& state) { patch_one_block(state, false); }
void BM_DocumentSaveWholeWorkspace(benchmark::State& state) { save_whole_workspace(state, false); }
void BM_AccountPatchOneBlockWithDelta(benchmark::State& state) { patch_one_block(state, true); }
void BM_AccountSaveWithFullProjection(benchmark::State& state) { save_whole_workspace(state, true); }

BENCHMARK(BM_DocumentPatchOneBlock)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_DocumentSaveWholeWorkspace)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_AccountPatchOneBlockWithDelta)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_AccountSaveWithFullProjection)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
