/*
 * Checks the ONNX Runtime wrapper against small generated models and the reference numbers stored
 * beside them. Most tests take the shared runtime, create a session from a file in test_models(),
 * feed it a batch read from references.json and compare the floats. Others cover failure texts,
 * refused output types and thread counts. The last one runs in a child process, because it needs
 * every holder of the runtime's environment to be gone.
 */
#include "zarp/model_runtime/onnx_runtime.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ort_abi.h"
#include "test_models.h"
#include "zarp/base/fs.h"
#include "zarp/base/json.h"
#include "zarp/testing/threads.h"

namespace zarp::model_runtime {
namespace {

using testing::test_models;

// Gives null after recording a failure, since the ASSERT macros cannot be used in a function that
// returns a value.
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

// Each batch is stored as a pair: the rows of ids, then the rows of the mask. Rows are laid end to
// end, so two rows of four values become eight integers with shape {2, 4}. The width comes from
// the first row, so a batch needs at least one row and rows of equal length.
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

// The tensors are passed by pointer, so the batch must live until the run returns, as it does
// here.
Result<Tensor> run(const OnnxSession& session, const Batch& b) {
  return session.run_first_output({{"input_ids", &b.ids}, {"attention_mask", &b.mask}});
}

// The reference is a flat list in the same row-major order as the output. A size mismatch ends
// only this helper; the calling test goes on.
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
  // rfind with position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(missing.error().rfind("无法初始化 ONNX Runtime：", 0), 0u) << missing.error();
  auto not_runtime = load_onnx_runtime("libz.so.1");  // a library without the entry point
  ASSERT_FALSE(not_runtime.ok());
  EXPECT_NE(not_runtime.error().find("OrtGetApiBase"), std::string::npos);
}

TEST(OnnxRuntime, OneEnvironmentPerProcess) {
  auto first = runtime();
  ASSERT_TRUE(first);
  // Compares the pointers: a second call must answer the very same object.
  EXPECT_EQ(first, runtime());
  EXPECT_EQ(runtime_version(*first).rfind("1.", 0), 0u);
}

TEST(OnnxRuntime, EncoderMatchesNumpyForTwoBatchSizesOnOneSession) {
  for (const std::string model : {"encoder", "encoder_int8"}) {
    SCOPED_TRACE(model);
    // Both batches below run on this one session, first three rows of six and then one of five, so
    // neither size may be fixed by the first run.
    auto session = OnnxSession::create(runtime(), test_models() / (model + ".onnx"), SessionSettings{2});
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_EQ(session->input_names(), (std::vector<std::string>{"input_ids", "attention_mask"}));
    EXPECT_EQ(session->output_names(), (std::vector<std::string>{"last_hidden_state"}));
    EXPECT_FALSE(session->has_input("token_type_ids"));
    auto padded = run(*session, batch("padded"));
    ASSERT_TRUE(padded.ok()) << padded.error();
    EXPECT_EQ(padded->shape, (std::vector<int64_t>{3, 6, 8}));
    // Each model has its own reference entry, such as "encoder_int8/padded", so the quantized
    // model is not compared with the float one's numbers.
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
    // No settings are given here, so the session uses the runtime's default thread count.
    auto session = OnnxSession::create(runtime(), test_models() / (model + ".onnx"));
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_EQ(session->output_names(), (std::vector<std::string>{"logits"}));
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
  EXPECT_THAT(missing.error(), ::testing::HasSubstr("absent.onnx"));

  const auto not_a_model = test_models() / "not_a_model.onnx";
  // The file exists but holds no model, which reaches a different failure from the absent path
  // above.
  ASSERT_TRUE(write_file_atomic(not_a_model, "not a model").ok());
  EXPECT_FALSE(OnnxSession::create(runtime(), not_a_model).ok());

  auto session = OnnxSession::create(runtime(), test_models() / "classifier.onnx");
  ASSERT_TRUE(session.ok());
  Batch b = batch("single");
  // The tensor itself is fine and only its name is unknown to the model, so the error has to come
  // from the name.
  auto wrong_name = session->run_first_output({{"input_ids", &b.ids}, {"token_type_ids", &b.mask}});
  ASSERT_FALSE(wrong_name.ok());
  EXPECT_THAT(wrong_name.error(), ::testing::HasSubstr("token_type_ids"));
  // Two mask values against five ids: each tensor is valid alone, but they do not fit together in
  // the model.
  Tensor bad_shape = Tensor::of_ints({1, 2}, {0, 1});
  EXPECT_FALSE(session->run_first_output({{"input_ids", &b.ids}, {"attention_mask", &bad_shape}}).ok());
}

TEST(OnnxRuntime, AFirstOutputOtherThanFloatsIsRefusedByKind) {
  // Integers, doubles, and a sequence that is no tensor at all.
  for (const std::string model : {"int64_output", "double_output", "sequence_output"}) {
    SCOPED_TRACE(model);
    auto session = OnnxSession::create(runtime(), test_models() / (model + ".onnx"));
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_EQ(session->output_names(), (std::vector<std::string>{"out"}));
    auto out = run(*session, batch("single"));
    ASSERT_FALSE(out.ok());
    // The kind is what callers can branch on; the text is checked separately below.
    EXPECT_TRUE(out.is(kinds::kNotFloatOutput)) << out.error();
    EXPECT_EQ(out.error(), errors::kNotFloatOutput);
  }
}

using zarp::test_support::thread_count;

TEST(OnnxRuntime, IntraOpThreadsAreTheSessionsOwn) {
  // The runtime's default is one thread per core; a session told otherwise
  // starts that many less the calling thread, and keeps them while it lives.
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    // Fetched before counting, so threads started by loading the runtime are not charged to the
    // session.
    auto rt = runtime();
    const size_t before = thread_count();
    auto session = OnnxSession::create(rt, test_models() / "classifier.onnx", SessionSettings{threads});
    ASSERT_TRUE(session.ok()) << session.error();
    // With 3 threads the session adds two, since the calling thread does a share; with 1 it adds
    // none. Each round counts afresh after the previous session is gone.
    EXPECT_EQ(thread_count() - before, static_cast<size_t>(threads - 1));
    auto out = run(*session, batch("padded"));
    ASSERT_TRUE(out.ok()) << out.error();
    expect_near_reference(*out, "classifier/padded");
  }
}

// The runtime library hands every caller one shared environment while any
// holder keeps it; only once the last one is released does a new one take
// its own settings. Runs in a fresh process of its own, so no other holder
// (the process-wide runtime of other tests) exists.
void release_then_create_a_verbose_environment() {
  {
    // The inner block drops the session and then the runtime, leaving no holder of the
    // environment. Exit codes 2, 3 and 4 tell which stage failed; the test accepts only 0.
    auto own = load_onnx_runtime(configured_runtime_library());
    if (!own.ok()) std::exit(2);
    auto session = OnnxSession::create(*own, test_models() / "classifier.onnx");
    if (!session.ok()) std::exit(3);
  }
  // Straight through the table: a verbose environment logs under its own
  // name when a session is made with it.
  void* library = ::dlopen(configured_runtime_library().c_str(), RTLD_NOW | RTLD_LOCAL);
  auto get_base = reinterpret_cast<ort::GetApiBaseFn>(::dlsym(library, ort::kEntrySymbol));
  const void* api = get_base()->GetApi(ort::kApiVersion);
  ort::Env* env = nullptr;
  ort::SessionOptions* options = nullptr;
  ort::Session* session = nullptr;
  // A non-null status means failure, and || stops at the first one, so no later call receives a
  // handle that was not created.
  if (ort::entry<ort::CreateEnvFn>(api, ort::kCreateEnv)(ort::kLogVerbose, "fresh-environment", &env) ||
      ort::entry<ort::CreateSessionOptionsFn>(api, ort::kCreateSessionOptions)(&options) ||
      ort::entry<ort::CreateSessionFn>(api, ort::kCreateSession)(env, (test_models() / "classifier.onnx").c_str(),
                                                                 options, &session))
    std::exit(4);
  // The session goes before the environment it was created with.
  ort::entry<ort::ReleaseSessionFn>(api, ort::kReleaseSession)(session);
  ort::entry<ort::ReleaseSessionOptionsFn>(api, ort::kReleaseSessionOptions)(options);
  ort::entry<ort::ReleaseEnvFn>(api, ort::kReleaseEnv)(env);
  std::exit(0);
}

TEST(OnnxRuntimeDeathTest, DroppingARuntimeReleasesItsEnvironment) {
  // This style starts the test binary anew for the child; a plain fork would inherit the
  // process-wide runtime that earlier tests created.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The text is matched against the child's standard error. Had the first environment survived,
  // the second request would have shared it, with its old name and warning level, and this name
  // would not appear.
  EXPECT_EXIT(release_then_create_a_verbose_environment(), ::testing::ExitedWithCode(0),
              ::testing::HasSubstr("onnxruntime:fresh-environment"));
}

}  // namespace
}  // namespace zarp::model_runtime
