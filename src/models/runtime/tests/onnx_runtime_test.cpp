#include "zarp/model_runtime/onnx_runtime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_models.h"
#include "zarp/base/fs.h"
#include "zarp/base/json.h"

namespace zarp::model_runtime {
namespace {

using testing::test_models;

std::shared_ptr<OnnxRuntime> runtime() {
  auto rt = ensure_onnx_runtime();
  if (!rt.ok()) ADD_FAILURE() << rt.error() << " (scripts/bootstrap installs the runtime library)";
  return rt.ok() ? *rt : nullptr;
}

const Json& references() {
  static const Json refs = parse_json(read_file(test_models() / "references.json", 1 << 20).value()).value();
  return refs;
}

struct Batch {
  Tensor ids, mask;
};

Batch batch(const std::string& name) {
  const Json& rows = references()["batches"][name];
  Batch b;
  const auto rows_of = [](const Json& list, Tensor& t) {
    for (const auto& row : list)
      for (const auto& v : row) t.ints.push_back(v.get<int64_t>());
    t.shape = {static_cast<int64_t>(list.size()), static_cast<int64_t>(list[0].size())};
  };
  rows_of(rows[0], b.ids);
  rows_of(rows[1], b.mask);
  return b;
}

Result<Tensor> run(const OnnxSession& session, const Batch& b) {
  return session.run_first_output({{"input_ids", &b.ids}, {"attention_mask", &b.mask}});
}

void expect_near_reference(const Tensor& out, const std::string& key) {
  const Json& expected = references()[key];
  ASSERT_EQ(out.floats.size(), expected.size()) << key;
  float worst = 0;
  for (size_t i = 0; i < out.floats.size(); ++i)
    worst = std::max(worst, std::abs(out.floats[i] - expected[i].get<float>()));
  EXPECT_LE(worst, 1e-5f) << key;
}

TEST(OnnxRuntime, MissingLibraryIsUnavailableNotACrash) {
  auto missing = load_onnx_runtime("/nonexistent/libonnxruntime.so.1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("无法初始化 ONNX Runtime：", 0), 0u) << missing.error();
  auto not_runtime = load_onnx_runtime("libz.so.1");  // a library without the entry point
  ASSERT_FALSE(not_runtime.ok());
  EXPECT_NE(not_runtime.error().find("OrtGetApiBase"), std::string::npos);
}

TEST(OnnxRuntime, OneEnvironmentPerProcess) {
  auto first = runtime();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, runtime());
  EXPECT_EQ(runtime_version(*first).rfind("1.", 0), 0u);
}

TEST(OnnxRuntime, EncoderMatchesNumpyForTwoBatchSizesOnOneSession) {
  for (const std::string model : {"encoder", "encoder_int8"}) {
    SCOPED_TRACE(model);
    auto session = OnnxSession::create(runtime(), test_models() / (model + ".onnx"), SessionSettings{2});
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_EQ(session->input_names(), (std::vector<std::string>{"input_ids", "attention_mask"}));
    EXPECT_FALSE(session->has_input("token_type_ids"));
    auto padded = run(*session, batch("padded"));
    ASSERT_TRUE(padded.ok()) << padded.error();
    EXPECT_EQ(padded->shape, (std::vector<int64_t>{3, 6, 8}));
    expect_near_reference(*padded, model + "/padded");
    auto single = run(*session, batch("single"));
    ASSERT_TRUE(single.ok()) << single.error();
    EXPECT_EQ(single->shape, (std::vector<int64_t>{1, 5, 8}));
    expect_near_reference(*single, model + "/single");
  }
}

TEST(OnnxRuntime, ClassifierMatchesNumpy) {
  for (const std::string model : {"classifier", "classifier_int8"}) {
    SCOPED_TRACE(model);
    auto session = OnnxSession::create(runtime(), test_models() / (model + ".onnx"));
    ASSERT_TRUE(session.ok()) << session.error();
    for (const std::string name : {"padded", "single"}) {
      auto out = run(*session, batch(name));
      ASSERT_TRUE(out.ok()) << out.error();
      EXPECT_EQ(out->shape.back(), 3);
      expect_near_reference(*out, model + "/" + name);
    }
  }
}

TEST(OnnxRuntime, FailuresCarryTheRuntimesText) {
  auto missing = OnnxSession::create(runtime(), test_models() / "absent.onnx");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().empty());

  const auto not_a_model = test_models() / "not_a_model.onnx";
  ASSERT_TRUE(write_file_atomic(not_a_model, "not a model").ok());
  EXPECT_FALSE(OnnxSession::create(runtime(), not_a_model).ok());

  auto session = OnnxSession::create(runtime(), test_models() / "classifier.onnx");
  ASSERT_TRUE(session.ok());
  Batch b = batch("single");
  auto wrong_name = session->run_first_output({{"input_ids", &b.ids}, {"token_type_ids", &b.mask}});
  ASSERT_FALSE(wrong_name.ok());
  EXPECT_FALSE(wrong_name.error().empty());
  Tensor bad_shape = Tensor::of_ints({1, 2}, {0, 1});
  EXPECT_FALSE(session->run_first_output({{"input_ids", &b.ids}, {"attention_mask", &bad_shape}}).ok());
}

}  // namespace
}  // namespace zarp::model_runtime
