/*
 * Drives the decision model commands through the command harness and compares the complete
 * answers, Chinese texts included. A scoped object swaps the process-wide model source for one
 * that points at a loopback address, and puts the earlier one back when the test ends. It has to
 * exist before a call that should see a configured source.
 */
#include <gtest/gtest.h>

#include "command_harness.h"
#include "zarp/base/json.h"
#include "zarp/decision/decision_model.h"

namespace zarp::dispatch {
namespace {

using testing::CommandHarness;

// A configured source whose hub is nowhere: nothing here downloads.
struct ConfiguredSource {
  // Initialised before the constructor body runs, so it holds the source from before the swap, and
  // the destructor can restore exactly that.
  decision::DecisionModelSource previous = decision::decision_model_source();
  ConfiguredSource() {
    auto source = previous;
    source.hub_origin = "http://127.0.0.1:9";
    source.revision = "fedcba9876543210fedcba9876543210fedcba98";
    for (auto& file : source.files) file.sha256 = std::string(64, 'a');
    decision::set_decision_model_source(source);
  }
  ~ConfiguredSource() { decision::set_decision_model_source(previous); }
};

TEST(DecisionCommands, StatusWithoutAModel) {
  CommandHarness h;
  ConfiguredSource configured;
  auto status = h.call("decision_model_status", Json::object());
  ASSERT_TRUE(status->resolved) << status->value.dump();
  EXPECT_EQ(dump_json(status->value),
            R"({"model":"multilingual-minilm-nli-int8","installed":false,"downloadBytes":124498008,)"
            R"("qualityNote":"零样本语义判断；分数未经校准，不能作为自动执行的唯一依据"})");
}

TEST(DecisionCommands, InstallFailuresAreTheDownloadsTexts) {
  CommandHarness h;
  {
    // Has to run before ConfiguredSource exists, because this text belongs to a source without a
    // revision and checksums.
    auto unconfigured = h.call("decision_model_install", Json::object());
    EXPECT_FALSE(unconfigured->resolved);
    EXPECT_EQ(unconfigured->value, Json("本地判断模型未配置版本与校验值，无法下载"));
  }
  ConfiguredSource configured;
  auto nowhere = h.call("decision_model_install", Json::object());
  EXPECT_FALSE(nowhere->resolved);
  // A search from position 0 can only match at the very start, so this tests the prefix and leaves
  // the rest of the error text open.
  EXPECT_EQ(nowhere->value.get<std::string>().rfind("模型下载失败：", 0), 0u) << nowhere->value.dump();
}

TEST(DecisionCommands, EvaluateChecksBeforeAnyWork) {
  CommandHarness h;
  ConfiguredSource configured;
  struct Case {
    std::string args;
    std::string text;
  };
  const std::string prefix = "invalid args `request` for command `decision_evaluate`: ";
  // Each request gets past the failure shown by the one before it. The fourth offers one option
  // where 2 to 10 are needed, and the last is well formed and fails only because no model is
  // installed.
  const Case cases[] = {
      {"{}", prefix + "command decision_evaluate missing required key request"},
      {R"({"request":{"state":"s","questions":[{"id":"q","type":"maybe"}]}})",
       prefix + "unknown variant `maybe`, expected one of `choice`, `score`, `noul`"},
      {R"({"request":{"state":" ","questions":[{"id":"q","type":"noul","hypothesis":"h"}]}})",
       "state 必须包含 1–16384 字节的文本"},
      {R"({"request":{"state":"s","questions":[{"id":"q","type":"choice","options":[{"id":"a","hypothesis":"h"}]}]}})",
       "每个 choice/score 问题需要 2–10 个选项"},
      {R"({"request":{"state":"s","questions":[{"id":"q","type":"noul","hypothesis":"h"}]}})",
       "本地判断模型尚未安装，请先在设置中下载"},
  };
  for (const auto& c : cases) {
    auto r = h.call_text("decision_evaluate", c.args);
    EXPECT_FALSE(r->resolved) << c.args;
    EXPECT_EQ(r->value, Json(c.text)) << c.args;
  }
}

}  // namespace
}  // namespace zarp::dispatch
