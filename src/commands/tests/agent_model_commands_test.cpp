// The agent command interface through the dispatcher: the kinds and grants
// of its commands, the order in which arguments and checks refuse a call,
// what a command answers when its worker dies, and the chat's model calls,
// among them a streamed model request whose events reach the calling page's
// channel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <thread>

#include "account_fake.h"
#include "command_harness.h"
#include "model_fakes.h"
#include "recording_channel.h"
#include "zarp/acl/authorize.h"
#include "zarp/agent/byok/config.h"
#include "zarp/checkout/paths.h"
#include "zarp/credentials/store.h"

namespace zarp::dispatch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CommandHarness;
using testing::RecordingChannel;
using Answer = std::shared_ptr<zarp::testing::RecordingResponder>;

// Records a failure if the answer resolved but doesn't stop the test, and returns the text either
// way. A value that is not a string comes back as its JSON dump, so a comparison fails with
// something readable and not with a type error from get.
std::string rejection(const Answer& answer) {
  EXPECT_FALSE(answer->resolved) << answer->value.dump();
  return answer->value.is_string() ? answer->value.get<std::string>() : answer->value.dump();
}

// The commands of the agent layer and the kind each runs as.
const std::vector<std::pair<std::string, Kind>>& agent_layer_commands() {
  // Filled once, by the lambda called on first use. The static outlives each caller, so the loops
  // may hold references to its pairs.
  static const std::vector<std::pair<std::string, Kind>> table = [] {
    std::vector<std::pair<std::string, Kind>> t;
    for (const char* name :
         {"chatgpt_sign_in_cancel", "agent_stop", "agent_respond_permission", "agent_tool_catalog",
          "agent_tool_session_close", "agent_byok_stop", "durable_store_epoch", "durable_model_abort"})
      t.emplace_back(name, Kind::main_thread);
    for (const char* name : {"agent_detect",
                             "agent_reap",
                             "agent_probe",
                             "agent_refresh",
                             "agent_login",
                             "chatgpt_status",
                             "chatgpt_sign_in",
                             "chatgpt_sign_out",
                             "chatgpt_models",
                             "agent_start",
                             "agent_wait",
                             "agent_cursor_models",
                             "agent_codex_models",
                             "agent_rate_limits",
                             "agent_usage_bridge_status",
                             "agent_usage_bridge_set",
                             "agent_model_options",
                             "agent_byok_status",
                             "agent_byok_save",
                             "agent_byok_clear",
                             "agent_byok_complete",
                             "agent_tool_session_open",
                             "agent_tool_call",
                             "agent_assess_risk",
                             "agent_compact",
                             "agent_complete_once",
                             "durable_sql",
                             "durable_model_request",
                             "ai_schedules"})
      t.emplace_back(name, Kind::async);
    return t;
  }();
  return table;
}

TEST(AgentCommandInterface, KindsAndGrantsOfTheThirtySevenCommands) {
  CommandHarness h;
  // Eight main-thread names and 29 async ones. The loop below walks this table and not the
  // registry, so a row dropped by mistake would pass unnoticed without the count; a new command
  // needs a row and a new total.
  ASSERT_EQ(agent_layer_commands().size(), 37u);
  for (const auto& [name, kind] : agent_layer_commands()) {
    SCOPED_TRACE(name);
    const Command* command = h.registry.find(name);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->kind, kind);
    // An empty optional means the call is granted. The inner loop then changes only the two
    // arguments that say "main" and keeps the origin, so the refusal it expects hangs on those two
    // alone.
    EXPECT_EQ(acl::authorize(name, "main", "main", acl::OriginKind::app, "zarp-app://localhost"), std::nullopt);
    for (const char* other : {"tray", "plugin-dev-x", "onboarding"})
      EXPECT_EQ(acl::authorize(name, other, other, acl::OriginKind::app, "zarp-app://localhost"),
                "Command " + name + " not allowed by ACL")
          << other;
  }
}

// Each row is dispatched as a whole call, and the argument named in the refusal shows how far the
// reading came before it stopped.
TEST(AgentCommandInterface, ArgumentsAreReadInTheirOrderBeforeAnyWork) {
  CommandHarness h;
  struct Case {
    const char* command;
    Json args;
    const char* key;  // the argument the refusal names
  };
  // A row may lack later arguments too, and that is what proves the order. The row with
  // modelOptions 3 has no onEvent either, yet the refusal names modelOptions; the row whose header
  // value is the number 1 likewise names headers. Reordering the reads in a command changes which
  // name comes back.
  const std::vector<Case> cases = {
      {"durable_model_request", Json::object(), "id"},
      {"durable_model_request", Json{{"id", "m"}, {"body", "{}"}}, "url"},
      {"durable_model_request", Json{{"id", "m"}, {"url", "u"}, {"body", "{}"}, {"modelOptions", 3}}, "modelOptions"},
      {"durable_model_request", Json{{"id", "m"}, {"url", "u"}, {"body", "{}"}, {"headers", {{"a", 1}}}}, "headers"},
      {"durable_model_request", Json{{"id", "m"}, {"url", "u"}, {"body", "{}"}}, "onEvent"},
      {"durable_model_request", Json{{"id", "m"}, {"url", "u"}, {"body", "{}"}, {"onEvent", "__CHANNEL__:9"}},
       "onEvent"},
      {"agent_respond_permission", Json{{"optionIds", Json::array()}}, "runId"},
      {"agent_tool_call", Json{{"name", "read_schedule"}}, "handle"},
      {"agent_complete_once", Json{{"request", {{"runId", "r"}, {"system", "s"}}}}, "request"},
      {"agent_compact", Json{{"request", {{"previousSummary", ""}, {"history", {}}, {"modelOptions", nullptr}}}},
       "request"},
      {"agent_assess_risk", Json{{"request", {{"toolName", "read_note"}}}}, "request"},
      {"agent_byok_complete", Json::object(), "request"},
      {"chatgpt_sign_in", Json{{"locale", 5}}, "locale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const std::string text = rejection(h.call(c.command, c.args));
    // Only the part up to the colon is compared, so the wording of the reason may change while the
    // argument and command names may not.
    EXPECT_TRUE(text.starts_with(std::string("invalid args `") + c.key + "` for command `" + c.command + "`: "))
        << text;
  }
  // A command without arguments takes any object.
  EXPECT_TRUE(h.call("chatgpt_sign_in_cancel", Json{{"anything", 1}})->resolved);
}

// Checks which refusal wins when a turn's request is wrong in more than one way, by laying each
// row's faults over a request that is otherwise in order.
TEST(AgentCommandInterface, ATurnsChecksRefuseInTheirOrder) {
  CommandHarness h;
  const Json image = {{"mimeType", "image/png"}, {"data", "iVBORw0KGgo="}};
  const auto start = [&](Json request) { return rejection(h.call("agent_start", Json{{"request", request}})); };
  struct Case {
    const char* what;
    Json request;
    std::string text;
  };
  // A row that names an order breaks both rules at once, so its text tells which check ran first.
  // In the third row the first of five images is an empty bmp, yet the answer is about the number
  // of images. The lengths 200,001 and 6,001 are refused as too long; no row tests the longest
  // length that is accepted.
  const std::vector<Case> cases = {
      {"a blank message before images",
       {{"message", " \n"}, {"images", Json::array({image, image, image, image, image})}},
       "没有要发送的内容"},
      {"the schedule before images",
       {{"scheduleJson", std::string(200'001, ' ')},
        {"images", Json::array({{{"mimeType", "image/bmp"}, {"data", "x"}}})}},
       "日程太长，无法放进这次请求"},
      {"five images before any one is looked at",
       {{"images", Json::array({{{"mimeType", "image/bmp"}, {"data", ""}}, image, image, image, image})}},
       "一次最多附带 4 张图片"},
      {"an empty image",
       {{"images", Json::array({{{"mimeType", "image/png"}, {"data", ""}}})}},
       "单张图片不能超过 5 MB"},
      {"images before history",
       {{"images", Json::array({{{"mimeType", "image/png"}, {"data", "***"}}})},
        {"history", Json::array({{{"role", "system"}, {"text", "x"}}})}},
       "图片数据无效"},
      {"history before the summary",
       {{"history", Json::array({{{"role", "system"}, {"text", "x"}}})}, {"memorySummary", std::string(6001, 'm')}},
       "对话历史太长或格式不正确"},
      {"the summary before the mode", {{"memorySummary", std::string(6001, 'm')}, {"mode", "Agent"}}, "对话摘要太长"},
      {"the mode before the approval", {{"mode", "Agent"}, {"approvalMode", "ask"}}, "无效的聊天模式"},
      {"the approval before the agent", {{"approvalMode", "ask"}, {"agentId", "nobody"}}, "无效的权限模式"},
      {"then the agent table", {{"agentId", "nobody"}}, "没有这个 Agent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's keys replace these defaults one by one, and those it leaves out stay. The last row
    // swaps only codex for nobody, so message and schedule pass and the agent lookup is what
    // refuses.
    Json request = {{"agentId", "codex"}, {"message", "hi"}, {"scheduleJson", "{}"}};
    for (const auto& [key, value] : c.request.items()) request[key] = value;
    EXPECT_EQ(start(request), c.text);
  }
}

// A credential folder whose lookup throws: every worker that reaches the
// credential store dies.
struct DyingCredentialStore {
  // The resolver belongs to the process and not to a harness, so it stays in force for each later
  // lookup until another is set.
  DyingCredentialStore() {
    credentials::set_data_folder_resolver(
        []() -> std::optional<fs::path> { throw std::runtime_error("credential folder gone"); });
  }
  // Puts in an empty resolver and not the one that was there before, so a test that needs its own
  // folder must set it after this object is gone.
  ~DyingCredentialStore() { credentials::set_data_folder_resolver({}); }
};

// Runs well-formed requests into the throwing credential lookup and compares what the page is
// told: the command's own text where it has one, a general text where it has not.
TEST(AgentCommandInterface, AWorkerThatDiesAnswersWithItsCommandsOwnText) {
  CommandHarness h;
  // Declared after the harness, so the throwing resolver is installed once the harness is built
  // and removed before the harness is destroyed.
  DyingCredentialStore dying;
  const Json once = {{"runId", "r1"}, {"system", "s"}, {"prompt", "p"}};
  const Json compact = {{"runId", "r2"}, {"previousSummary", ""}, {"history", Json::array()}};
  const Json config = {{"baseUrl", "https://models.example.test/v1"}, {"model", "m"}, {"apiKey", "k"}};
  struct Case {
    const char* command;
    Json args;
    bool resolved;
    Json value;
  };
  // The status row is the one that resolves: it reports an unconfigured provider with empty fields
  // instead of refusing. The run id r1 occurs in the first and the last row, so the last also
  // depends on the first having given the id back; otherwise it would answer with the duplicate
  // text.
  const std::vector<Case> cases = {
      {"agent_complete_once", {{"request", once}}, false, "Agent 运行中断"},
      {"agent_compact", {{"request", compact}}, false, "压缩对话时中断"},
      {"agent_byok_save", {{"config", config}}, false, "无法保存 API Key，请重试"},
      {"agent_byok_clear", Json::object(), false, "无法删除 API Key，请重试"},
      {"agent_byok_status",
       Json::object(),
       true,
       {{"configured", false},
        {"provider", "openai"},
        {"baseUrl", ""},
        {"model", ""},
        {"contextWindowTokens", nullptr}}},
      // No text of their own: the runtime's description of the failed task.
      {"agent_assess_risk",
       {{"request", {{"toolName", "read_note"}, {"arguments", nullptr}}}},
       false,
       "后台任务已中断"},
      {"agent_byok_complete", {{"request", once}}, false, "后台任务已中断"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Answer answer = h.call(c.command, c.args);
    EXPECT_EQ(answer->resolved, c.resolved);
    EXPECT_EQ(answer->value, c.value) << answer->value.dump();
  }
  // A dead worker still released its run id.
  credentials::set_data_folder_resolver({});
  // With the resolver cleared the call may still be refused for some other reason, so only the
  // duplicate text is ruled out and no particular answer is expected.
  EXPECT_NE(rejection(h.call("agent_complete_once", Json{{"request", once}})), "BYOK 运行编号重复");
}

TEST(AgentCommandInterface, ModelCallsRefuseAndStopBeforeAnyRequest) {
  CommandHarness h;
  const auto ask = [&](const char* command, Json request) { return h.call(command, Json{{"request", request}}); };
  // These three requests have the right types and fail on their values: a prompt of nothing but
  // whitespace, a summary of 6,001 characters and a run id of 129. The answers are therefore the
  // checks' own texts and not the "invalid args" form.
  EXPECT_EQ(rejection(ask("agent_complete_once", {{"runId", "a"}, {"system", "s"}, {"prompt", " \n "}})),
            "没有要发送的内容");
  EXPECT_EQ(rejection(ask("agent_compact", {{"previousSummary", std::string(6001, 'x')}, {"history", Json::array()}})),
            "对话摘要太长");
  EXPECT_EQ(rejection(ask("agent_byok_complete", {{"runId", std::string(129, 'r')}, {"system", "s"}, {"prompt", "p"}})),
            "无效的 BYOK 运行编号");

  // A stop that came first ends each of them, once.
  for (const char* id : {"s1", "s2", "s3", "s4"}) EXPECT_TRUE(h.call("agent_byok_stop", Json{{"runId", id}})->resolved);
  // The stop arrived before any run had its id, so it has to be remembered until the run turns up.
  // Each command gets an id of its own, since one stop ends one run.
  EXPECT_EQ(rejection(ask("agent_complete_once", {{"runId", "s1"}, {"system", "s"}, {"prompt", "p"}})), "已停止");
  EXPECT_EQ(rejection(ask("agent_compact", {{"runId", "s2"}, {"previousSummary", ""}, {"history", Json::array()}})),
            "已停止");
  EXPECT_EQ(rejection(ask("agent_assess_risk", {{"runId", "s3"}, {"toolName", "read_note"}, {"arguments", nullptr}})),
            "已停止");
  EXPECT_EQ(rejection(ask("agent_byok_complete", {{"runId", "s4"}, {"system", "s"}, {"prompt", "p"}})), "已停止");

  // Deletions are never reviewed: the answer needs no model at all.
  auto deletion =
      ask("agent_assess_risk", {{"runId", "s3"}, {"toolName", "delete_blocks"}, {"arguments", {{"ids", {"b1"}}}}});
  // The id s3 was stopped above and that stop ended the earlier review, so the same id can be used
  // again here. The assertion comes first because a refusal would carry a text in place of the
  // boolean.
  ASSERT_TRUE(deletion->resolved) << deletion->value.dump();
  EXPECT_EQ(deletion->value, false);

  // The hosted account is not enabled in this build.
  EXPECT_EQ(rejection(h.call("chatgpt_sign_in", Json{{"locale", "zh"}})), "这个版本没有启用 ChatGPT 登录");
}

// Follows one request from the dispatcher to the local model server and back through the page's
// channel, then an error reply and an early abort on the same channel.
TEST(AgentCommandInterface, AStreamedModelRequestReachesTheCallingPageAndNeverCarriesTheKey) {
  using agent::models::testing::FakeRequest;
  using agent::models::testing::FakeResponse;
  // The words in the request body choose the reply: "limit me" gets the 429, anything else the
  // stream. The 429 holds the key in its body and a header the page must not see, so that
  // redaction and header filtering both have something to remove.
  agent::models::testing::ModelFakes fakes([](const FakeRequest& q) {
    if (q.body.find("limit me") != std::string::npos)
      return FakeResponse{429,
                          {{"retry-after", "3"}, {"x-secret-header", "no"}},
                          std::string(R"({"error":{"message":"slow down )") + agent::models::testing::kKey + R"("}})"};
    // The body stays empty because the pieces carry the reply. The first piece ends after \xE5,
    // the first of the character's three UTF-8 bytes, so the reader has to hold that byte back
    // until \x86\x99 arrive; decoding each piece alone would spoil the text.
    FakeResponse streamed{200, {{"content-type", "text/event-stream"}}, ""};
    streamed.pieces = {"data: \xE5", "\x86\x99\n\n", "data: [DONE]\n\n"};  // "写" split across frames
    return streamed;
  });
  CommandHarness h;
  // Set before the configuration is saved, so that the save below and the command later look in
  // the same folder. The root is captured by value and doesn't depend on the fakes object.
  credentials::set_data_folder_resolver([root = fakes.root] { return std::optional<fs::path>(root / "process"); });
  auto saved = agent::byok::byok_config_save(
      agent::byok::process_byok_places(),
      {"openai", fakes.own_key_url("/v1"), "test-model", agent::models::testing::kKey, std::nullopt});
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto channel = std::make_shared<RecordingChannel>();
  // Only the reference ending in 7 opens a channel; any other gets null. The lambda shares
  // ownership of the recorder, so the test can still read it after the calls.
  h.open_channel = [channel](const std::string& reference) -> std::shared_ptr<shell::Channel> {
    return reference == "__CHANNEL__:7" ? channel : nullptr;
  };
  // The text is spliced into the JSON body unescaped, so it must not contain quotes or
  // backslashes. The body asks for the model "front-end" while expectedByok repeats the saved
  // address and model, which lets the test see which model name is sent on.
  const auto request = [&](const std::string& id, const std::string& text) {
    return h.call("durable_model_request",
                  Json{{"id", id},
                       {"url", fakes.own_key_url("/v1/chat/completions")},
                       {"body", R"({"model":"front-end","stream":true,"messages":[{"role":"user","content":")" + text +
                                    R"("}]})"},
                       {"expectedByok", {{"baseUrl", fakes.own_key_url("/v1")}, {"model", "test-model"}}},
                       {"onEvent", "__CHANNEL__:7"}});
  };

  auto streamed = request("m-1", "hi");
  ASSERT_TRUE(streamed->resolved) << streamed->value.dump();
  // The reply travels in the channel's events; the command itself answers null.
  EXPECT_TRUE(streamed->value.is_null());
  std::vector<Json> events = channel->messages();
  // At least a head, one chunk and an end. The number of chunks is left open because the three
  // pieces may be joined or divided on their way.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(),
            (Json{{"type", "head"}, {"status", 200}, {"headers", {{"content-type", "text/event-stream"}}}}));
  std::string text;
  // Starts after the head and stops before the end event. Writing i + 1 < size keeps the unsigned
  // bound from wrapping round, as size - 1 would on an empty list. The chunks are joined before
  // comparing, so their boundaries don't matter.
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].at("type"), "chunk");
    text += events[i].at("data").get<std::string>();
  }
  EXPECT_EQ(text, "data: 写\n\ndata: [DONE]\n\n");
  EXPECT_EQ(events.back(), (Json{{"type", "end"}}));
  // What the server received: the stored key is added as the bearer token, and the saved
  // "test-model" has replaced the body's "front-end".
  const FakeRequest sent = fakes.server->requests().back();
  EXPECT_EQ(sent.header("authorization"), std::string("Bearer ") + agent::models::testing::kKey);
  EXPECT_EQ(parse_json(sent.body).value().at("model"), "test-model");

  // An error reply is an ordinary reply, its key redacted.
  auto limited = request("m-2", "limit me");
  ASSERT_TRUE(limited->resolved) << limited->value.dump();
  events = channel->messages();
  // Whole events are dumped, not just their data, so the search for the key covers headers as
  // well.
  const std::string all = [&] {
    std::string joined;
    for (const Json& e : events) joined += dump_json(e);
    return joined;
  }();
  EXPECT_EQ(all.find(agent::models::testing::kKey), std::string::npos);
  EXPECT_NE(all.find("[redacted]"), std::string::npos);
  // The brace right after retry-after is part of the match: it shows that x-secret-header was not
  // passed on.
  EXPECT_NE(all.find(R"({"type":"head","status":429,"headers":{"retry-after":"3"}})"), std::string::npos) << all;

  // An abort that came first: refused, and nothing reaches the page.
  const size_t before = channel->messages().size();
  EXPECT_TRUE(h.call("durable_model_abort", Json{{"id", "m-3"}})->resolved);
  EXPECT_EQ(rejection(request("m-3", "hi")), "模型请求已取消");
  EXPECT_EQ(channel->messages().size(), before);
  credentials::set_data_folder_resolver({});
}

}  // namespace
}  // namespace zarp::dispatch

#ifdef ZARP_SERVICE_TEST_HOOKS
namespace zarp::dispatch {
namespace {

// Looks without waiting. The lock is needed because an async command may answer on another thread
// while the test polls the count.
bool answered(zarp::testing::RecordingResponder& answer) {
  std::lock_guard lock(answer.mutex);
  return answer.answers > 0;
}

// The hosted account's sign-in through the dispatcher: the account service
// is a local HTTPS fake, the browser a real program (the test builds' own
// browser) that follows the authorize page back to the loopback listener.
class HostedSignIn : public ::testing::Test {
 protected:
  // The settings are built from the account fixture's own, so account_ must be declared before
  // settings_: members are built in that order and destroyed in reverse. The environment is set
  // here, before a test starts a sign-in and with it the browser.
  HostedSignIn() : settings_(account_.settings) {
    credentials::set_data_folder_resolver([root = account_.root] { return std::optional<fs::path>(root / "process"); });
    ::setenv("ZARP_TEST_ONLY_BROWSER", zarp::checkout::source_path(ZARP_TEST_BROWSER).c_str(), 1);
    ::setenv("CURL_CA_BUNDLE", account_.certs.ca_file.c_str(), 1);  // the browser trusts the fake's CA
  }
  // Runs before the members are destroyed. The two variables are removed and not restored, so
  // values from outside the test are lost for the rest of the process.
  ~HostedSignIn() override {
    ::unsetenv("ZARP_TEST_ONLY_BROWSER");
    ::unsetenv("CURL_CA_BUNDLE");
    credentials::set_data_folder_resolver({});
  }

  agent::chatgpt::testing::AccountFixture account_;
  agent::chatgpt::ScopedChatgptSettings settings_;
};

// Signs in twice, then out, and asks for the status before and after the sign-out.
TEST_F(HostedSignIn, SignsInOnceFirstThenSignsOut) {
  CommandHarness h;
  const Json signed_in = {
      {"available", true}, {"connected", true}, {"email", "ada@example.test"}, {"planUsage", true}, {"first", true}};
  auto first = h.call("chatgpt_sign_in", Json{{"locale", "zh"}, {"theme", "dark"}});
  ASSERT_TRUE(first->resolved) << first->value.dump();
  EXPECT_EQ(first->value, signed_in);
  auto again = h.call("chatgpt_sign_in", Json::object());
  ASSERT_TRUE(again->resolved) << again->value.dump();
  EXPECT_EQ(again->value.at("first"), false);
  // One token call for each sign-in: the second went through the exchange again and did not just
  // repeat the stored account, and only "first" tells the two answers apart.
  EXPECT_EQ(account_.service.token_calls.load(), 2);

  auto status = h.call("chatgpt_status", Json::object());
  ASSERT_TRUE(status->resolved);
  EXPECT_EQ(status->value.at("connected"), true);
  auto out = h.call("chatgpt_sign_out", Json::object());
  ASSERT_TRUE(out->resolved) << out->value.dump();
  EXPECT_EQ(out->value, (Json{{"revoked", true}}));
  EXPECT_EQ(h.call("chatgpt_status", Json::object())->value.at("connected"), false);
}

TEST_F(HostedSignIn, ACancelEndsTheSignInThatWaitsForTheBrowser) {
  ::setenv("ZARP_TEST_ONLY_BROWSER", "/bin/true", 1);  // a browser that never comes back
  CommandHarness h;
  // Start hands back the responder while the command is still running, which leaves this thread
  // free to send the cancel.
  auto waiting = h.start("chatgpt_sign_in", Json::object());
  // The cancel ends only a sign-in that already waits: repeat it until one does.
  for (int i = 0; i < 500 && !answered(*waiting); ++i) {
    // A cancel resolves even if nothing waits yet, so its own answer can't show that it took
    // effect. The sleeps add up to ten seconds at most, 500 times 20 ms, and the loop ends as soon
    // as the sign-in has answered.
    EXPECT_TRUE(h.call("chatgpt_sign_in_cancel", Json::object())->resolved);
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(waiting->wait_for_answer());
  EXPECT_EQ(rejection(waiting), "CHATGPT_SIGN_IN_CANCELLED");
  // The sign-in ended before any code was exchanged for a token.
  EXPECT_EQ(account_.service.token_calls.load(), 0);
}

}  // namespace
}  // namespace zarp::dispatch
#endif
