// The chat's stoppable model calls against the real pieces: stand-in agents
// run once in the real sandbox, and an HTTPS fake of an own-key endpoint and
// of the hosted model API reached through the engine's pinned connection.
// What each prompt holds, where each request goes, the text limits, the
// run ids and the stops.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "model_fakes.h"
#include "once_fixture.h"
#include "zarp/agent/mod/model_calls.h"

namespace zarp::agent::mod {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using models::testing::FakeRequest;
using models::testing::FakeResponse;
using models::testing::ModelFakes;

// A Codex stand-in that keeps its whole prompt in $ZARP_SEEN and then runs
// `body`; `say TEXT` prints TEXT as one agent message.
std::string codex_body(const std::string& body) {
  return "[ \"$1\" = debug ] && exit 3\n"
         "cat > \"$ZARP_SEEN\"\n"
         "say() { printf '{\"type\":\"item.completed\",\"item\":{\"id\":\"m1\",\"type\":"
         "\"agent_message\",\"text\":\"%s\"}}\\n' \"$1\"; }\n" +
         body;
}

// What the stand-in read, without the line end the runtime ends a plain
// text turn with.
std::string read_turn(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string turn = text.str();
  if (turn.ends_with('\n')) turn.pop_back();
  return turn;
}

// The two messages of a Chat Completions request: system and user content.
std::pair<std::string, std::string> sent_messages(const FakeRequest& request) {
  Json body = parse_json(request.body).value();
  const Json& messages = body.at("messages");
  EXPECT_EQ(messages.size(), 2u) << request.body;
  return {messages.at(0).at("content").get<std::string>(), messages.back().at("content").get<std::string>()};
}

class ModelCalls : public oneshot::testing::OnceWorld {
 protected:
  void SetUp() override {
    OnceWorld::SetUp();
    seen = agents.root() / "seen.txt";
    ::setenv("ZARP_SEEN", seen.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("ZARP_SEEN"); }

  ModelCallPlaces places(ModelFakes& fakes) { return ModelCallPlaces{environment(), fakes.places()}; }

  fs::path seen;
  models::ByokRuns runs;
};

CompleteOnceRequest once_request(std::string run_id, std::string prompt = "Name this task") {
  CompleteOnceRequest r;
  r.run_id = std::move(run_id);
  r.system = "Reply briefly.";
  r.prompt = std::move(prompt);
  return r;
}

TEST_F(ModelCalls, AnAgentAnswersTheSystemTextAndThePromptAsOneTurn) {
  ModelFakes fakes([](const FakeRequest&) { return FakeResponse{500, {}, "no model call expected"}; });
  agents.program("codex", codex_body("say '  Write the weekly report  '"));
  CompleteOnceRequest request = once_request("r-agent");
  request.agent_id = "codex";
  request.expected = byok::ByokEndpoint{"chatgpt://plan", "gpt-hosted"};  // not looked at on the agent path
  auto answer = agent_complete_once(places(fakes), runs, request);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "Write the weekly report");
  EXPECT_EQ(read_turn(seen), "Reply briefly.\n\nName this task");
  EXPECT_TRUE(fakes.server->requests().empty());
  EXPECT_TRUE(runs.active.empty());

  // The agent runtime's texts pass through; an over-long answer is no content.
  agents.program("codex", codex_body("say " + std::string(4001, 'x')));
  EXPECT_EQ(agent_complete_once(places(fakes), runs, request).error(), "Agent 没有返回可用的内容");
  request.agent_id = "claude";  // not installed in this world
  EXPECT_EQ(agent_complete_once(places(fakes), runs, request).error(), "没有找到 claude");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ModelCalls, TheCompactionPromptIsTheSameForAnAgentAndAModel) {
  ModelFakes fakes([](const FakeRequest&) { return FakeResponse{200, {}, models::testing::chat_reply("新摘要")}; });
  fakes.save_key("openai");
  agents.program("codex", codex_body("say '用户偏好下午开会'"));
  CompactRequest request;
  request.previous_summary = "周一已确认写周报";
  request.history = {{"user", "明天下午两点\"开会\""}, {"assistant", "好的"}};
  const std::string expected_prompt =
      "你要为 Zarp Calendar 的日历助手压缩对话记忆。只输出更新后的中文摘要，不要调用工具，不要安排日程。\n"
      "保留用户偏好、明确的日期时间、已作决定、仍待处理的方案，以及提案是已确认、已取消还是仅口头建议。\n"
      "不确定的事写成不确定；不要猜测。不要保留密码、令牌或密钥。摘要控制在 3000 字以内。\n\n"
      "上一检查点：\n周一已确认写周报\n\n此后对话（JSON，按时间顺序）：\n"
      R"([{"role":"user","text":"明天下午两点\"开会\""},{"role":"assistant","text":"好的"}])";
  EXPECT_EQ(compaction_prompt(request.previous_summary, request.history), expected_prompt);
  EXPECT_TRUE(compaction_prompt("", {}).ends_with("上一检查点：\n\n\n此后对话（JSON，按时间顺序）：\n[]"));

  request.agent_id = "codex";
  request.expected = byok::ByokEndpoint{"https://elsewhere.example.test/v1", "other"};
  auto by_agent = agent_compact(places(fakes), runs, request);
  ASSERT_TRUE(by_agent.ok()) << by_agent.error();
  EXPECT_EQ(*by_agent, "用户偏好下午开会");
  EXPECT_EQ(read_turn(seen), expected_prompt);
  EXPECT_TRUE(fakes.server->requests().empty());

  // A null agent id is the model path: the saved own key, without a match check.
  request.agent_id.reset();
  request.expected.reset();
  auto by_model = agent_compact(places(fakes), runs, request);
  ASSERT_TRUE(by_model.ok()) << by_model.error();
  EXPECT_EQ(*by_model, "新摘要");
  ASSERT_EQ(fakes.server->requests().size(), 1u);
  EXPECT_EQ(sent_messages(fakes.server->requests().back()),
            (std::pair<std::string, std::string>{"只输出对话摘要，不要调用工具。", expected_prompt}));

  // An endpoint that no longer matches the saved key is refused by the engine.
  request.expected = byok::ByokEndpoint{"https://elsewhere.example.test/v1", "test-model"};
  EXPECT_EQ(agent_compact(places(fakes), runs, request).error(), "API 配置已变化，请重新发送消息");
  EXPECT_EQ(fakes.server->requests().size(), 1u);
}

TEST_F(ModelCalls, TextLimitsAreCheckedBeforeAnythingIsRegisteredOrSent) {
  ModelFakes fakes([](const FakeRequest&) { return FakeResponse{200, {}, models::testing::chat_reply("ok")}; });
  fakes.save_key("openai");
  struct Case {
    const char* what;
    std::string prompt;
    std::string system;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"white space only", " \n\t ", "s", "没有要发送的内容"},
      {"24,001 characters", std::string(24001, 'a'), "s", "没有要发送的内容"},
      {"a system text of 4,001", "p", std::string(4001, 's'), "没有要发送的内容"},
      {"24,000 characters", std::string(24000, 'a'), "s", ""},
      {"4,000 characters of system text, counted as characters", "p",
       [] {
         std::string s;
         for (int i = 0; i < 4000; ++i) s += "字";
         return s;
       }(),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompleteOnceRequest request = once_request("same-id", c.prompt);
    request.system = c.system;
    auto answer = agent_complete_once(places(fakes), runs, request);
    if (c.error.empty()) {
      EXPECT_TRUE(answer.ok()) << answer.error();
    } else {
      EXPECT_EQ(answer.error(), c.error);
    }
  }
  EXPECT_EQ(fakes.server->requests().size(), 2u);

  CompactRequest compact;
  compact.previous_summary = std::string(6001, 'x');
  EXPECT_EQ(agent_compact(places(fakes), runs, compact).error(), "对话摘要太长");
  compact.previous_summary.clear();
  for (int i = 0; i < 6000; ++i) compact.previous_summary += "摘";  // 18,000 bytes, 6,000 characters
  EXPECT_TRUE(agent_compact(places(fakes), runs, compact).ok());
  compact.history.assign(1001, {"user", "x"});
  EXPECT_EQ(agent_compact(places(fakes), runs, compact).error(), "对话历史太长或格式不正确");
  compact.history = {{"system", "x"}};
  EXPECT_EQ(agent_compact(places(fakes), runs, compact).error(), "对话历史太长或格式不正确");

  // The hosted account without a sign-in.
  CompleteOnceRequest hosted = once_request("hosted");
  hosted.expected = byok::ByokEndpoint{"chatgpt://plan", "gpt-hosted"};
  EXPECT_EQ(agent_complete_once(places(fakes), runs, hosted).error(), "CHATGPT_LOGIN_REQUIRED");
  EXPECT_TRUE(runs.active.empty());
}

TEST_F(ModelCalls, RunIdsAndStopsEndModelCallsAndAgentRuns) {
  // The model never answers: only the stop can end a call.
  ModelFakes fakes([](const FakeRequest&) {
    FakeResponse never;
    never.stall = true;
    return never;
  });
  fakes.save_key("openai");

  EXPECT_EQ(agent_complete_once(places(fakes), runs, once_request(std::string(129, 'x'))).error(),
            "无效的 BYOK 运行编号");
  CompactRequest compact;
  compact.run_id = "";
  EXPECT_EQ(agent_compact(places(fakes), runs, compact).error(), "无效的 BYOK 运行编号");

  // A stop that came first ends the call without a request, once.
  models::byok_run_stop(runs, "early");
  compact.run_id = "early";
  EXPECT_EQ(agent_compact(places(fakes), runs, compact).error(), "已停止");
  EXPECT_TRUE(fakes.server->requests().empty());

  // During a model request: a second call of the id is refused, the stop
  // ends the first (the model would never answer).
  auto running =
      std::async(std::launch::async, [&] { return agent_complete_once(places(fakes), runs, once_request("live")); });
  while (fakes.server->requests().empty()) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(agent_complete_once(places(fakes), runs, once_request("live")).error(), "BYOK 运行编号重复");
  models::byok_run_stop(runs, "live");
  ASSERT_EQ(running.wait_for(60s), std::future_status::ready) << "the stop did not end the model call";
  EXPECT_EQ(running.get().error(), "已停止");

  // During an agent run: the agent's process group goes with the stop.
  agents.program("codex", codex_body("sh -c 'sleep 300' compact-agent-marker"));
  compact.run_id = "agent-run";
  compact.agent_id = "codex";
  auto compacting = std::async(std::launch::async, [&] { return agent_compact(places(fakes), runs, compact); });
  while (!process_running("compact-agent-marker")) std::this_thread::sleep_for(20ms);
  models::byok_run_stop(runs, "agent-run");
  // The agent would sleep for five minutes.
  ASSERT_EQ(compacting.wait_for(60s), std::future_status::ready) << "the stop did not end the agent run";
  EXPECT_EQ(compacting.get().error(), "已停止");
  EXPECT_TRUE(processes_gone("compact-agent-marker"));
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(runs.active.empty());
}

TEST_F(ModelCalls, ChangesToWhatExistsAlwaysGoToTheUserOthersToTheReviewer) {
  std::string verdict;
  ModelFakes fakes([&verdict](const FakeRequest&) {
    return FakeResponse{200, {}, models::testing::chat_reply(verdict)};
  });
  fakes.save_key("openai");
  auto assess = [&](std::string tool, Json arguments) {
    RiskRequest request;
    request.run_id = "risk";
    request.tool_name = std::move(tool);
    request.arguments = std::move(arguments);
    return agent_assess_risk(places(fakes), runs, request);
  };
  verdict = R"({\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":false})";

  // Decided without a reviewer.
  EXPECT_EQ(*assess("delete_blocks", Json::object()), false);
  EXPECT_EQ(*assess("update_blocks", nullptr), false);
  EXPECT_EQ(*assess("propose_workspace", Json{{"tasks", {1}}, {"taskUpdates", {{{"id", "t1"}}}}}), false);
  EXPECT_EQ(*assess("propose_blocks", Json{{"blocks", Json::array()}, {"recurringDeletes", {"r1"}}}), false);
  EXPECT_TRUE(fakes.server->requests().empty());

  // Empty lists are no changes: the reviewer decides, and its prompt ends
  // with the record, every object's keys in ascending byte order.
  EXPECT_EQ(*assess("propose_blocks", Json{{"summary", "写周报"},
                                           {"deletes", Json::array()},
                                           {"blocks", {{{"title", "x"}, {"end", 2}, {"start", 1}}}}}),
            true);
  ASSERT_EQ(fakes.server->requests().size(), 1u);
  auto [system, prompt] = sent_messages(fakes.server->requests().back());
  EXPECT_EQ(system, "你只回复 JSON 对象。");
  EXPECT_TRUE(prompt.starts_with("你是工具调用的风险审核员。")) << prompt;
  EXPECT_TRUE(prompt.ends_with(
      "待审核的调用数据：\n"
      R"({"toolCall":{"kind":null,"name":"propose_blocks","rawInput":{"blocks":[{"end":2,"start":1,"title":"x"}],"deletes":[],"summary":"写周报"}}})"))
      << prompt;

  // The reviewer's verdict, as read.
  const std::vector<std::pair<std::string, bool>> verdicts = {
      {R"(```json\n{\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":false}\n```)", true},
      {R"({\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":false,\"note\":\"ok\"})", true},
      {R"(```json\n{\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":false})", false},
      {R"({\"risk\":\"LOW\",\"changesExternalSystem\":false,\"destructive\":false})", false},
      {R"({\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":\"false\"})", false},
      {R"(Looks fine. {\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":false})", false},
  };
  for (const auto& [reply, low] : verdicts) {
    verdict = reply;
    EXPECT_EQ(*assess("read_schedule", Json::object()), low) << reply;
  }

  // A failed review is a failure, which the caller takes as "ask the user".
  RiskRequest stale;
  stale.tool_name = "read_schedule";
  stale.expected = byok::ByokEndpoint{"https://models.example.test/v2", "test-model"};
  EXPECT_EQ(agent_assess_risk(places(fakes), runs, stale).error(), "API 配置已变化，请重新发送消息");

  // The hosted account reviews when the chat runs on it.
  fakes.sign_in();
  fakes.server->set_handler([](const FakeRequest&) {
    return FakeResponse{200,
                        {{"content-type", "text/event-stream"}},
                        models::testing::responses_stream(
                            R"({\"risk\":\"low\",\"changesExternalSystem\":false,\"destructive\":false})")};
  });
  RiskRequest hosted;
  hosted.tool_name = "search_notes";
  hosted.arguments = Json{{"query", "周报"}};
  hosted.expected = byok::ByokEndpoint{"chatgpt://plan", "gpt-hosted"};
  auto reviewed = agent_assess_risk(places(fakes), runs, hosted);
  ASSERT_TRUE(reviewed.ok()) << reviewed.error();
  EXPECT_TRUE(*reviewed);
  const FakeRequest sent = fakes.server->requests().back();
  EXPECT_EQ(sent.target, "/v1/responses");
  EXPECT_EQ(sent.header("authorization"), "Bearer hosted-token-SECRET");
}

TEST(ModelCallRequests, TheFrontEndsFormsAreRead) {
  auto once = complete_once_request_read(
      Json{{"runId", "r"}, {"system", "s"}, {"prompt", "p"}, {"agentId", nullptr}, {"expectedByok", nullptr}});
  ASSERT_TRUE(once.ok()) << once.error();
  EXPECT_FALSE(once->agent_id.has_value());
  EXPECT_EQ(once->model_options, Json::object());
  EXPECT_EQ(complete_once_request_read(Json{{"runId", "r"}, {"system", "s"}}).error(), "missing field `prompt`");

  auto compact = compact_request_read(Json{{"previousSummary", ""}, {"history", Json::array()}, {"runId", nullptr}});
  ASSERT_TRUE(compact.ok()) << compact.error();
  EXPECT_FALSE(compact->run_id.has_value());
  EXPECT_FALSE(
      compact_request_read(Json{{"previousSummary", ""}, {"history", Json::array()}, {"modelOptions", nullptr}}).ok());
  EXPECT_FALSE(compact_request_read(Json{{"history", Json::array()}}).ok());

  auto risk = risk_request_read(Json{{"toolName", "read_note"}, {"arguments", nullptr}});
  ASSERT_TRUE(risk.ok()) << risk.error();
  EXPECT_TRUE(risk->arguments.is_null());
  EXPECT_EQ(risk_request_read(Json{{"toolName", "read_note"}}).error(), "missing field `arguments`");
  EXPECT_FALSE(
      risk_request_read(Json{{"toolName", "read_note"}, {"arguments", 1}, {"modelOptions", Json::array()}}).ok());
}

}  // namespace
}  // namespace zarp::agent::mod
