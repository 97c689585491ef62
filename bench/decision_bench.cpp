// decision_evaluate's work on 16 pairs (two choice questions of eight
// options) with the tiny classifier of the model runtime's tests, the model
// already loaded: tokenizing, sixteen runs and the scoring.
#include <benchmark/benchmark.h>

#include "test_models.h"
#include "zarp/base/crypto.h"
#include "zarp/base/fs.h"
#include "zarp/base/json_read.h"
#include "zarp/decision/decision_evaluate.h"

namespace {

namespace fs = std::filesystem;
using namespace zarp;

void BM_DecisionEvaluate16Pairs(benchmark::State& state) {
  const fs::path models = model_runtime::testing::test_models();
  const fs::path folder = models / "decision";
  fs::create_directories(folder);
  // Lays the test model out under the file names listed in the source below. Overwriting lets the
  // benchmark run again over an earlier copy.
  fs::copy_file(models / "classifier_int8.onnx", folder / "model.onnx", fs::copy_options::overwrite_existing);
  fs::copy_file(models / "tokenizer.json", folder / "tokenizer.json", fs::copy_options::overwrite_existing);
  // The file list starts empty and is filled from the copies just made, so the sizes and SHA-256
  // sums describe exactly the bytes on disk.
  decision::DecisionModelSource source{"http://127.0.0.1:1", "0123456789abcdef0123456789abcdef01234567", {}};
  for (const char* name : {"model.onnx", "tokenizer.json"}) {
    const std::string bytes = read_file(folder / name, 1 << 24).value();
    source.files.push_back({name, name, bytes.size(), sha256_hex(bytes)});
  }
  Json questions = Json::array();
  const char* hypotheses[] = {"the meeting is urgent", "calm",    "会议很急", "yes", "no",
                              "the meeting",           "is calm", "urgent"};
  for (const char* id : {"first", "second"}) {
    Json options = Json::array();
    // Both questions take the same eight hypotheses, with ids o0 to o7, which gives 2 x 8 = 16
    // pairs. One hypothesis is not ASCII, so the tokenizer also meets multi-byte text.
    for (int i = 0; i < 8; ++i) options.push_back({{"id", "o" + std::to_string(i)}, {"hypothesis", hypotheses[i]}});
    questions.push_back({{"id", id}, {"type", "choice"}, {"options", options}});
  }
  const auto request = calendar::decision_request_from_json(
                           Json{{"state", "the meeting is urgent and the team is calm"}, {"questions", questions}})
                           .value();
  decision::DecisionState cache;
  // This untimed call fills the cache that the loop goes on using; without it the first iteration
  // would also pay for loading the model. If it fails, the benchmark is marked as skipped and
  // returns before the loop.
  if (!decision::evaluate_decisions(folder, request, cache, source).ok()) {
    state.SkipWithError("the tiny model does not evaluate (is the runtime installed?)");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(decision::evaluate_decisions(folder, request, cache, source));
}
BENCHMARK(BM_DecisionEvaluate16Pairs)->Unit(benchmark::kMicrosecond);

}  // namespace
