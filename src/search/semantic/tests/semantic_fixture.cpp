/*
 * Wires a semantic runtime to a test fixture. The pause and report hooks append to the fixture's
 * vectors under its mutex, and the recorded_ getters copy them out under the same lock, so a test
 * can read while a worker thread writes. The hooks capture the fixture's address, so the fixture
 * must outlive whatever still calls them.
 */
#include "semantic_fixture.h"

#include "test_models.h"
#include "zarp/base/crypto.h"

namespace zarp::semantic_search::testing {

RuntimeEnvironment RuntimeFixture::environment(ModelSource source) {
  RuntimeEnvironment env;
  env.source = std::move(source);
  env.pause = [this](std::chrono::seconds seconds) {
    // Called before the lock is taken: std::mutex is not recursive, so a callback that reads
    // recorded_pauses() would otherwise block itself.
    if (at_pause) at_pause();
    std::lock_guard lock(mutex);
    pauses.push_back(seconds);
  };
  env.report = [this](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  };
  env.failure_rest = std::chrono::milliseconds(0);
  return env;
}

std::shared_ptr<SemanticRuntime> RuntimeFixture::make(ModelSource source, bool enabled, ModelStatus status) {
  return std::make_shared<SemanticRuntime>(data_folder(), model_folder(), enabled, std::move(status),
                                           environment(std::move(source)));
}

std::vector<std::chrono::seconds> RuntimeFixture::recorded_pauses() {
  std::lock_guard lock(mutex);
  return pauses;
}

std::vector<std::string> RuntimeFixture::recorded_lines() {
  std::lock_guard lock(mutex);
  return lines;
}

ModelSource install_tiny_model(const std::filesystem::path& model_folder) {
  const auto& made = model_runtime::testing::test_models();
  std::filesystem::create_directories(model_folder);
  std::filesystem::copy_file(made / "encoder.onnx", model_folder / "model.onnx",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(made / "tokenizer.json", model_folder / "tokenizer.json",
                             std::filesystem::copy_options::overwrite_existing);
  ModelSource source;
  source.hub_base = "http://127.0.0.1:9";
  source.account = "unused";
  for (const char* name : {"model.onnx", "tokenizer.json"}) {
    const auto path = model_folder / name;
    // Size and digest are computed from the copies just made, so the source describes exactly what
    // is on disk.
    source.files.push_back({name, name, std::filesystem::file_size(path), sha256_file_hex(path).value()});
  }
  return source;
}

}  // namespace zarp::semantic_search::testing
