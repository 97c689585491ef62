// A machine without the ONNX Runtime library: evaluations answer the
// runtime's unavailable text and load nothing; nothing crashes.
#include <gtest/gtest.h>

#include "test_models.h"
#include "zarp/base/crypto.h"
#include "zarp/base/fs.h"
#include "zarp/base/json_read.h"
#include "zarp/decision/decision_evaluate.h"

namespace zarp::decision {
namespace {

namespace fs = std::filesystem;

TEST(DecisionRuntimeUnavailable, EvaluationAnswersTheRuntimesText) {
  // Remembered so that the end of the test can put the working library back. The wrong path has to
  // be set before the first evaluation, which is when the runtime is needed.
  const std::string configured = model_runtime::configured_runtime_library();
  model_runtime::set_runtime_library("/nonexistent/libonnxruntime.so.1");
  const fs::path folder = model_runtime::testing::test_models();
  DecisionModelSource source{"http://127.0.0.1:1", "0123456789abcdef0123456789abcdef01234567", {}};
  fs::copy_file(folder / "classifier.onnx", folder / "model.onnx");
  for (const char* name : {"model.onnx", "tokenizer.json"}) {
    // Sizes and digests come from the files themselves, so the file checks pass and the error can
    // come only from the runtime.
    const std::string bytes = read_file(folder / name, 1 << 24).value();
    source.files.push_back({name, name, bytes.size(), sha256_hex(bytes)});
  }
  const auto request = read_json_text<calendar::DecisionRequest>(
                           R"({"state":"calm","questions":[{"id":"q","type":"noul","hypothesis":"yes"}]})",
                           calendar::decision_request_from_json)
                           .value();
  DecisionState state;
  // The second round shows that a failed attempt leaves nothing behind that changes the next
  // answer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto result = evaluate_decisions(folder, request, state, source);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("无法初始化 ONNX Runtime：", 0), 0u) << result.error();
    EXPECT_FALSE(state.model.has_value());
  }
  // Once the library is there, the same process loads it.
  model_runtime::set_runtime_library(configured);
  // Uses the same state object as the failed attempts, so the empty cache must still be able to
  // load a model.
  EXPECT_TRUE(evaluate_decisions(folder, request, state, source).ok());
}

}  // namespace
}  // namespace zarp::decision
