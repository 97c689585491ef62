/*
 * Checks the evaluation of decision requests against tiny ONNX models laid out as an installed
 * model folder. The expected numbers come from an independent path: the same tokenizer encodes the
 * pairs, a Python script computes the logits, and the softmax here turns them into scores. Further
 * tests damage the folder or the source and look at both the error text and state.model, since a
 * refused or failed load must leave the cache empty. Each test owns its folder and its
 * DecisionState, so nothing is shared between them.
 */
#include "zarp/decision/decision_evaluate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_models.h"
#include "zarp/base/crypto.h"
#include "zarp/base/fs.h"
#include "zarp/base/json_read.h"

namespace zarp::decision {
namespace {

namespace fs = std::filesystem;
using model_runtime::testing::run_python;
using model_runtime::testing::test_models;

// A model folder holding one of the tiny models as model.onnx, with the
// source that describes it.
struct ModelFolder {
  fs::path path;
  DecisionModelSource source;
  explicit ModelFolder(const std::string& model = "classifier_int8.onnx") {
    // mkdtemp replaces the X characters in place, which is why the template is a mutable string
    // and not a temporary.
    std::string tmpl = (fs::temp_directory_path() / "zarp-decision-model-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
    fs::copy_file(test_models() / model, path / "model.onnx");
    fs::copy_file(test_models() / "tokenizer.json", path / "tokenizer.json");
    source.hub_origin = "http://127.0.0.1:1";
    source.revision = "0123456789abcdef0123456789abcdef01234567";
    // The order matters: the tests below change files[0] and mean the model. Sizes and digests are
    // taken from the copied files, so an untouched folder passes the checks.
    for (const char* name : {"model.onnx", "tokenizer.json"}) {
      const std::string bytes = read_file(path / name, 1 << 24).value();
      source.files.push_back({name, name, bytes.size(), sha256_hex(bytes)});
    }
  }
  ~ModelFolder() { fs::remove_all(path); }
};

calendar::DecisionRequest request(std::string_view json) {
  return read_json_text<calendar::DecisionRequest>(json, calendar::decision_request_from_json).value();
}

// The numpy logits of the tiny classifier for the pairs as our tokenizer
// encodes them (with the truncation the evaluation sets).
std::vector<std::array<float, 3>> numpy_logits(const ModelFolder& folder, std::string_view premise,
                                               const std::vector<std::string>& hypotheses) {
  auto tokenizer = model_runtime::Tokenizer::from_file(folder.path / "tokenizer.json").value();
  // The limit has to equal the one used by the evaluation; otherwise a long pair would be cut
  // differently and the logits would not be comparable.
  EXPECT_TRUE(tokenizer.set_truncation(model_runtime::Truncation{kMaxPairTokens}).ok());
  Json rows = Json::array();
  for (const auto& h : hypotheses) rows.push_back(tokenizer.encode_pair(premise, h)->ids);
  // Written into the temporary folder, so it disappears with it. The script is given the ids, not
  // the text, and always runs classifier_int8.onnx, whichever model the folder holds.
  const fs::path ids_file = folder.path / "ids.json";
  EXPECT_TRUE(write_file_atomic(ids_file, dump_json(rows)).ok());
  const Json logits =
      parse_json(run_python("logits " + (test_models() / "classifier_int8.onnx").string() + " " + ids_file.string()))
          .value();
  std::vector<std::array<float, 3>> out;
  for (const auto& row : logits) out.push_back({row[0].get<float>(), row[1].get<float>(), row[2].get<float>()});
  return out;
}

// Subtracting the maximum makes the largest exponent 0, so exp cannot overflow. For logits 2 and 2
// both terms are exp(0) = 1, the sum is 2 and each share is 0.5. The input must not be empty,
// because logits[0] is read first.
std::vector<float> softmax(const std::vector<float>& logits) {
  float max = logits[0];
  for (float l : logits) max = std::max(max, l);
  std::vector<float> p;
  float sum = 0;
  // emplace_back returns a reference to the new element, so the term is stored and summed in one
  // step.
  for (float l : logits) sum += p.emplace_back(std::exp(l - max));
  for (float& x : p) x /= sum;
  return p;
}

// One request with all three question types, so the answers must also come back in question order.
TEST(DecisionEvaluate, ChoiceScoreAndYesNoMatchNumpy) {
  ModelFolder folder;
  DecisionState state;
  const std::string premise = "the meeting is urgent";
  const auto result = evaluate_decisions(folder.path, request(R"({"state":"the meeting is urgent","questions":[
      {"id":"pick","type":"choice","options":[{"id":"a","hypothesis":"calm"},{"id":"b","hypothesis":"会议很急"},
                                                 {"id":"c","hypothesis":"yes"}]},
      {"id":"scale","type":"score","options":[{"id":"low","hypothesis":"no"},{"id":"mid","hypothesis":"is"},
                                                  {"id":"high","hypothesis":"urgent"}]},
      {"id":"yn","type":"noul","hypothesis":"the meeting is calm","options":[{"id":"x","hypothesis":"ignored"}]}]})"),
                                         state, folder.source);
  ASSERT_TRUE(result.ok()) << result.error();
  const Json& r = *result;
  EXPECT_EQ(r["model"], "multilingual-minilm-nli-int8");
  EXPECT_EQ(r["calibrated"], false);
  ASSERT_EQ(r["answers"].size(), 3u);

  const auto choice_logits = numpy_logits(folder, premise, {"calm", "会议很急", "yes"});
  // Only column 0 of each pair's row counts for a choice; the softmax runs across the options, not
  // within a row.
  const auto p = softmax({choice_logits[0][0], choice_logits[1][0], choice_logits[2][0]});
  const Json& pick = r["answers"][0];
  EXPECT_EQ(pick["id"], "pick");
  EXPECT_EQ(pick["type"], "choice");
  const size_t best = std::max_element(p.begin(), p.end()) - p.begin();
  // The option ids are the letters a, b and c in order, so index 1 becomes "b".
  EXPECT_EQ(pick["selected"], std::string(1, static_cast<char>('a' + best)));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pick["scores"][i]["id"], std::string(1, static_cast<char>('a' + i)));
    EXPECT_NEAR(pick["scores"][i]["score"].get<double>(), p[i], 1e-5);
  }

  const auto score_logits = numpy_logits(folder, premise, {"no", "is", "urgent"});
  const auto q = softmax({score_logits[0][0], score_logits[1][0], score_logits[2][0]});
  const Json& scale = r["answers"][1];
  EXPECT_EQ(dump_json(Json{scale["id"], scale["type"]}), R"(["scale","score"])");
  // The options stand at 0, 0.5 and 1 on the scale, and the value is their weighted mean. Shares
  // of 0.2, 0.3 and 0.5 would give 0.15 + 0.5 = 0.65.
  EXPECT_NEAR(scale["value"].get<double>(), 0.5 * q[1] + q[2], 1e-5);
  EXPECT_EQ(scale["scores"].size(), 3u);
  EXPECT_EQ(scale["scores"][2]["id"], "high");

  const auto yn_logits = numpy_logits(folder, premise, {"the meeting is calm"});
  const Json& yn = r["answers"][2];
  EXPECT_EQ(dump_json(Json{yn["id"], yn["type"]}), R"(["yn","noul"])");
  EXPECT_FALSE(yn.contains("scores"));
  // Here the softmax runs within one row, over columns 0 and 2; column 1 is left out. The
  // question's own hypothesis is judged, and its options play no part.
  EXPECT_NEAR(yn["value"].get<double>(), softmax({yn_logits[0][0], yn_logits[0][2]})[0], 1e-5);
}

TEST(DecisionEvaluate, EqualStatementsTieAndTheLastWins) {
  ModelFolder folder;
  DecisionState state;
  const auto result = evaluate_decisions(folder.path, request(R"({"state":"calm","questions":[
      {"id":"q","type":"choice","options":[{"id":"first","hypothesis":"yes"},{"id":"second","hypothesis":"yes"}]}]})"),
                                         state, folder.source);
  ASSERT_TRUE(result.ok()) << result.error();
  // Identical statements get identical logits, so both shares are exactly 0.5. Comparing the
  // dumped text pins the key order as well.
  EXPECT_EQ(
      dump_json((*result)["answers"][0]),
      R"({"id":"q","type":"choice","selected":"second","scores":[{"id":"first","score":0.5},{"id":"second","score":0.5}]})");
}

const char* kOneQuestion = R"({"state":"calm","questions":[{"id":"q","type":"noul","hypothesis":"yes"}]})";

TEST(DecisionEvaluate, MissingFilesAreReportedEvenWithAModelLoaded) {
  ModelFolder folder;
  DecisionState state;
  ASSERT_TRUE(evaluate_decisions(folder.path, request(kOneQuestion), state, folder.source).ok());
  ASSERT_TRUE(state.model.has_value());
  // The model is already cached, so this error shows that the files are looked at on every
  // evaluation, not only before a load.
  fs::remove(folder.path / "tokenizer.json");
  EXPECT_EQ(evaluate_decisions(folder.path, request(kOneQuestion), state, folder.source).error(),
            "本地判断模型尚未安装，请先在设置中下载");
}

TEST(DecisionEvaluate, AModelWithAnotherDigestIsNeverLoaded) {
  ModelFolder folder;
  DecisionState state;
  std::string bytes = read_file(folder.path / "model.onnx", 1 << 24).value();
  // XOR with a non-zero value is sure to change the byte while the size stays the same. The
  // metadata check therefore passes, and only the digest can reveal the change.
  bytes[bytes.size() / 2] ^= 0x55;
  ASSERT_TRUE(write_file_atomic(folder.path / "model.onnx", bytes).ok());
  EXPECT_EQ(evaluate_decisions(folder.path, request(kOneQuestion), state, folder.source).error(),
            "model.onnx 未通过完整性校验，请重新下载");
  EXPECT_FALSE(state.model.has_value());
  auto unconfigured = folder.source;
  // One empty digest makes configured() false, so the answer is "not installed" and not the
  // corrupt-file text, although the file is still altered.
  unconfigured.files[0].sha256.clear();
  EXPECT_EQ(evaluate_decisions(folder.path, request(kOneQuestion), state, unconfigured).error(),
            "本地判断模型尚未安装，请先在设置中下载");
}

TEST(DecisionEvaluate, AnAbnormalEndDropsTheCachedModel) {
  ModelFolder folder;
  DecisionState state;
  ASSERT_TRUE(evaluate_decisions(folder.path, request(kOneQuestion), state, folder.source).ok());
  // The exception has to reach the caller unchanged, and the cached model has to be gone by then.
  EXPECT_THROW((void)with_loaded_model(state, folder.path, folder.source,
                                       [](LoadedDecisionModel&) -> Result<Json> { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_FALSE(state.model.has_value());
  // The lock is free and the next evaluation loads again.
  ASSERT_TRUE(evaluate_decisions(folder.path, request(kOneQuestion), state, folder.source).ok());
  EXPECT_TRUE(state.model.has_value());
}

TEST(DecisionEvaluate, ModelFaults) {
  ModelFolder encoder("encoder.onnx");  // answers hidden states, not three numbers
  DecisionState state;
  EXPECT_EQ(evaluate_decisions(encoder.path, request(kOneQuestion), state, encoder.source).error(),
            "模型返回了意外的结果形状");

  ModelFolder broken;
  // The filler has the recorded size and the next line records its digest, so both file checks
  // pass and the failure can come only from loading the model.
  ASSERT_TRUE(write_file_atomic(broken.path / "model.onnx", std::string(broken.source.files[0].size, 'x')).ok());
  broken.source.files[0].sha256 = sha256_hex(std::string(broken.source.files[0].size, 'x'));
  DecisionState fresh;
  auto loaded = evaluate_decisions(broken.path, request(kOneQuestion), fresh, broken.source);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().rfind("无法载入本地判断模型：", 0), 0u) << loaded.error();
  EXPECT_FALSE(fresh.model.has_value());

  // Checked again under the lock: the command's checks are not the only guard.
  EXPECT_EQ(
      evaluate_decisions(encoder.path, request(R"({"state":"  ","questions":[]})"), state, encoder.source).error(),
      "state 必须包含 1–16384 字节的文本");
}

}  // namespace
}  // namespace zarp::decision
