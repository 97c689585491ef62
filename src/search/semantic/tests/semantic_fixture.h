// A semantic runtime over a private temporary data folder, with the
// download's pauses and the standard-error lines recorded instead of taken,
// and the tiny encoder of the model runtime's tests as the embedding model.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "test_folder.h"
#include "zarp/semantic_search/runtime.h"

namespace zarp::semantic_search::testing {

struct RuntimeFixture {
  db::testing::TestFolder folder;
  std::mutex mutex;
  std::vector<std::chrono::seconds> pauses;  // guarded by mutex
  std::vector<std::string> lines;            // guarded by mutex
  // Runs at every pause, before it is recorded (tests look at the status there).
  std::function<void()> at_pause;

  std::filesystem::path data_folder() const { return folder.path / "data"; }
  std::filesystem::path model_folder() const { return data_folder() / "embedding-model" / "revision"; }

  RuntimeEnvironment environment(ModelSource source);
  std::shared_ptr<SemanticRuntime> make(ModelSource source, bool enabled, ModelStatus status = {});
  std::vector<std::chrono::seconds> recorded_pauses();
  std::vector<std::string> recorded_lines();
};

// The tiny encoder (hidden size 8) and its tokenizer copied into the folder
// as model.onnx and tokenizer.json, and a source naming their sizes and
// digests (the hub address is not used).
ModelSource install_tiny_model(const std::filesystem::path& model_folder);

}  // namespace zarp::semantic_search::testing
