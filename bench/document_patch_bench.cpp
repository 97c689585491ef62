// A patch of one block against a full save of the same 10,000-block
// workspace, each through the document commands' blocking bodies (one
// immediate transaction with the projection step, local workspace).
#include <benchmark/benchmark.h>
#include <stdexcept>

#include "db/main_database.h"
#include "document/document_commands.h"
#include "temp_main_database.h"

namespace {

using zarp::Json;
namespace db = zarp::db;

constexpr int kBlocks = 10000;

Json block(int i, const std::string& title) {
  return Json{{"id", "block-" + std::to_string(i)},
              {"title", title},
              {"date", "2026-12-" + std::to_string(1 + i % 28)},
              {"startMin", (i % 40) * 30},
              {"endMin", (i % 40) * 30 + 60},
              {"category", "focus"},
              {"projectId", "project-" + std::to_string(i % 50)},
              {"status", "confirmed"},
              {"notes", "a short note carried in extras"}};
}

Json workspace() {
  Json doc = Json::object();
  doc["view"] = "week";
  Json blocks = Json::array();
  for (int i = 0; i < kBlocks; ++i) blocks.push_back(block(i, "Focus block " + std::to_string(i)));
  doc["blocks"] = std::move(blocks);
  return doc;
}

struct Store : zarp::bench::TempMainDatabase {
  Store() : TempMainDatabase("zarp-patch-bench") {}
};

void check(const zarp::Result<zarp::document::DocumentSaveResult>& r) {
  if (!r.ok()) throw std::runtime_error(r.error());
}

void BM_DocumentPatchOneBlock(benchmark::State& state) {
  Store store;
  check(zarp::document::run_document_save(*store.conn, workspace(), std::nullopt, std::nullopt, std::nullopt));
  int round = 0;
  for (auto _ : state) {
    Json patch = Json{{"blocks", Json{{"upsert", Json::array({block(4242, "Moved " + std::to_string(++round))})},
                                      {"delete", Json::array()}}}};
    check(zarp::document::run_document_patch(*store.conn, patch, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt));
  }
}
BENCHMARK(BM_DocumentPatchOneBlock)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_DocumentSaveWholeWorkspace(benchmark::State& state) {
  Store store;
  Json doc = workspace();
  int round = 0;
  for (auto _ : state) {
    doc["blocks"][4242]["title"] = "Moved " + std::to_string(++round);
    check(zarp::document::run_document_save(*store.conn, doc, std::nullopt, std::nullopt, std::nullopt));
  }
}
BENCHMARK(BM_DocumentSaveWholeWorkspace)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
