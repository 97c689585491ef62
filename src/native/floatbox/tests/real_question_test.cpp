// The float box's question worker with the real Claude Code, in the sandbox
// of every agent start, against a local fake of the Messages API: the
// answer streams back as "delta" updates before "done", the model is offered
// no tools at all, and a stop while the model is still thinking ends the
// question with "stopped" and leaves no process and no folder behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <set>
#include <thread>

#include "fake_model_services.h"
#include "floatbox_world.h"
#include "once_fixture.h"
#include "zarp/agent/sandbox/net_gate.h"
#include "zarp/checkout/paths.h"
#include "zarp/testing/peers.h"

namespace zarp::floatbox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using agent::oneshot::testing::OnceWorld;
using net::testing::FakeRequest;
using net::testing::FakeResponse;

const fs::path kPeerBin = zarp::checkout::source_path(ZARP_AGENT_PEERS_DIR) / "node_modules" / ".bin";

std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

bool model_request(const FakeRequest& request) {
  return request.method == "POST" && path_of(request.target) == "/v1/messages";
}

class RealQuestion : public OnceWorld {
 protected:
  void SetUp() override {
    ZARP_REQUIRE_PEER(fs::exists(kPeerBin / "claude"))
        << "claude in " << kPeerBin.string() << " (scripts/bootstrap installs it)";
    OnceWorld::SetUp();
    agents.program("claude", "exec '" + (kPeerBin / "claude").string() + "' \"$@\"");
    fs::create_directories(agents.root() / "claude-config");
    ::setenv("CLAUDE_CONFIG_DIR", (agents.root() / "claude-config").c_str(), 1);
    ::setenv("DISABLE_TELEMETRY", "1", 1);
    ::setenv("DISABLE_AUTOUPDATER", "1", 1);
    ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
    ::setenv("ANTHROPIC_API_KEY", "sk-ant-test", 1);
    ::unsetenv("ANTHROPIC_AUTH_TOKEN");
  }

  // The float box with the one-shot road as its runner; the environment is
  // read after the model's address is set.
  std::unique_ptr<FloatBox> float_box(const std::string& base_url) {
    ::setenv("ANTHROPIC_BASE_URL", base_url.c_str(), 1);
    // The fake model service is on this machine: listed for agents, as a
    // person lists a model service of their own.
    const char* listed = std::getenv(agent::sandbox::kLocalServicesVariable);
    const std::string local_services = (listed != nullptr ? std::string(listed) + "," : std::string()) +
                                       base_url.substr(std::string_view("http://").size());
    ::setenv(agent::sandbox::kLocalServicesVariable, local_services.c_str(), 1);
    FloatBoxServices services;
    services.send = [this](const std::string& text) { updates.add(text); };
    services.run = once_question_runner(OnceWorld::environment());
    services.start_thread = [](std::function<void()> work) -> Status {
      std::thread(std::move(work)).detach();
      return ok();
    };
    return std::make_unique<FloatBox>(std::move(services));
  }

  testing::Updates updates;
};

// The answer in two pieces with a pause between them, so that what the
// float box gets first is the first piece alone.
FakeResponse slow_answer(const FakeRequest& request, const std::string& text) {
  Result<Json> body = parse_json(request.body);
  const std::string model = body.ok() ? body->value("model", "fake-model") : "fake-model";
  const std::string stream = agent::testing::messages_api_stream({text, 10, 4}, model);
  const std::size_t second = stream.find("event: content_block_delta", stream.find("event: content_block_delta") + 1);
  FakeResponse response{200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}}, ""};
  response.pieces = {stream.substr(0, second), stream.substr(second)};
  response.piece_gap = 1500ms;
  return response;
}

TEST_F(RealQuestion, TheAnswerStreamsAsDeltasAndTheModelIsOfferedNoTools) {
  const std::string answer = "The launch review is on Thursday at 14:00.";
  net::testing::FakeHttpServer api([&](const FakeRequest& request) {
    if (path_of(request.target) == "/v1/messages/count_tokens")
      return FakeResponse{200, {{"Content-Type", "application/json"}}, R"({"input_tokens":10})"};
    if (model_request(request)) return slow_answer(request, answer);
    return FakeResponse{404, {{"Content-Type", "application/json"}}, R"({"type":"error"})"};
  });
  auto box = float_box(api.url(""));
  box->handle_request(R"({"action":"ask","id":"q1","agent":"claude","prompt":"When is the review?","locale":"en",
    "window":{"app":"Mail","title":"Inbox","text":"Launch review moved to Thursday 14:00"}})");
  ASSERT_TRUE(updates.wait_for("done", "q1")) << dump_json(Json(updates.all()));

  const std::vector<Json> sent = updates.of("q1");
  ASSERT_GE(sent.size(), 3u) << dump_json(Json(sent));
  std::string streamed;
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    EXPECT_EQ(sent[i].at("type"), "delta") << dump_json(Json(sent));
    streamed += sent[i].value("text", "");
  }
  EXPECT_EQ(streamed, answer);
  EXPECT_EQ(sent.back(), (Json{{"type", "done"}, {"id", "q1"}, {"text", answer}}));

  // Every model request carries the question and offers no tool.
  std::vector<FakeRequest> asked;
  for (const FakeRequest& r : api.requests())
    if (model_request(r)) asked.push_back(r);
  ASSERT_FALSE(asked.empty());
  bool question_sent = false;
  for (const FakeRequest& r : asked) {
    Result<Json> body = parse_json(r.body);
    ASSERT_TRUE(body.ok()) << r.body;
    const Json tools = body->value("tools", Json::array());
    EXPECT_TRUE(tools.empty()) << "tools offered: " << dump_json(tools);
    question_sent = question_sent || (r.body.find("[Question]\\nWhen is the review?") != std::string::npos &&
                                      r.body.find("Launch review moved to Thursday 14:00") != std::string::npos);
  }
  EXPECT_TRUE(question_sent) << "the prompt never reached the model";
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(RealQuestion, AStopWhileTheModelThinksLeavesNoProcess) {
  net::testing::FakeHttpServer api([](const FakeRequest& request) {
    FakeResponse response{404, {{"Content-Type", "application/json"}}, R"({"type":"error"})"};
    if (model_request(request)) response.stall = true;
    return response;
  });
  auto box = float_box(api.url(""));
  box->handle_request(R"({"action":"ask","id":"q2","agent":"claude","prompt":"Summarise my day"})");

  // While the model is asked, the agent's processes run in the runtime folder.
  std::set<pid_t> groups;
  for (int i = 0; i < 1200 && groups.empty(); ++i) {
    bool asked = false;
    for (const FakeRequest& r : api.requests()) asked = asked || model_request(r);
    if (asked) groups = process_groups(runtime.string());
    else std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(groups.empty()) << "the agent never asked its model";

  box->handle_request(R"({"action":"stop","id":"q2"})");
  ASSERT_TRUE(updates.wait_for("stopped", "q2"));
  EXPECT_EQ(updates.of("q2"), (std::vector<Json>{{{"type", "stopped"}, {"id", "q2"}, {"message", "已停止"}}}));
  // The agent's own group is killed before "stopped"; what it started in
  // groups of their own ends with the sandbox's process namespace, a moment
  // later.
  for (pid_t group : groups) EXPECT_TRUE(group_gone(group)) << "process group " << group;
  EXPECT_TRUE(processes_gone(runtime.string()));
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace zarp::floatbox

namespace zarp::floatbox {
namespace {

// The same worker with the real Codex against the fake Responses API: the
// model is offered no tool that runs commands, edits files or reaches out.
class RealCodexQuestion : public RealQuestion {
 protected:
  void SetUp() override {
    ZARP_REQUIRE_PEER(fs::exists(kPeerBin / "codex"))
        << "codex in " << kPeerBin.string() << " (scripts/bootstrap installs it)";
    RealQuestion::SetUp();
    if (IsSkipped()) return;
    agents.program("codex", "exec '" + (kPeerBin / "codex").string() + "' \"$@\"");
    fs::create_directories(agents.root() / "codex-home");
    ::setenv("CODEX_HOME", (agents.root() / "codex-home").c_str(), 1);
    ::setenv("CODEX_DISABLE_UPDATE_CHECK", "1", 1);
    ::unsetenv("OPENAI_API_KEY");
  }

  void use_model(const agent::testing::FakeResponsesApi& api) {
    std::ofstream(agents.root() / "codex-home" / "config.toml", std::ios::trunc)
        << "model = \"gpt-fake\"\nmodel_provider = \"fake\"\n\n[model_providers.fake]\nname = \"fake\"\n"
        << "base_url = \"" << api.base_url() << "\"\nenv_key = \"ZARP_FAKE_MODEL_KEY\"\nwire_api = \"responses\"\n";
    ::setenv("ZARP_FAKE_MODEL_KEY", "sk-test", 1);
  }
};

TEST_F(RealCodexQuestion, TheAnswerComesBackAndTheModelIsOfferedNoToolThatActs) {
  agent::testing::FakeResponsesApi api(agent::testing::ScriptedAnswer{"Thursday at 14:00.", 10, 4});
  use_model(api);
  auto box = float_box("http://127.0.0.1:1");
  box->handle_request(R"({"action":"ask","id":"c1","agent":"codex","prompt":"When is the review?","locale":"en"})");
  ASSERT_TRUE(updates.wait_for("done", "c1")) << dump_json(Json(updates.all()));
  EXPECT_EQ(updates.of("c1").back(), (Json{{"type", "done"}, {"id", "c1"}, {"text", "Thursday at 14:00."}}));
  const auto requests = api.model_requests();
  ASSERT_FALSE(requests.empty());
  // What is left reads or asks: viewing an image, asking the user.
  const std::set<std::string> read_only{"view_image", "request_user_input"};
  for (const FakeRequest& r : requests) {
    Result<Json> body = parse_json(r.body);
    ASSERT_TRUE(body.ok()) << r.body;
    for (const Json& tool : body->value("tools", Json::array())) {
      const std::string name = tool.value("name", tool.value("type", std::string("?")));
      EXPECT_TRUE(read_only.count(name)) << "offered: " << name;
    }
  }
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace zarp::floatbox
