// The one-shot client against the SDK-built agent: the whole protocol
// session of one prompt, the sign-in retry, options, images, Cursor's
// hold-back and an agent that dies mid-turn.
#include <gtest/gtest.h>

#include "scripted_agent.h"
#include "zarp/agent/acp/prompt_turn.h"
#include "zarp/agent/defs/agent_defs.h"

namespace zarp::agent::acp {
namespace {

using testing::parse;
using testing::ScriptedAgent;

// One step of an agent script: an update carrying a piece of reply text. Such steps are put into
// the script's "prompt" list and play while the prompt is being answered.
Json message_chunk(const std::string& text) {
  return Json{{"update", {{"sessionUpdate", "agent_message_chunk"}, {"content", {{"type", "text"}, {"text", text}}}}}};
}

// The agent logs its params as the SDK parsed them, in the schema's member
// order; the wire order is checked by the connection tests.
void expect_params(const std::vector<Json>& received, const std::vector<std::string>& expected) {
  // A failed ASSERT leaves this helper but not the calling test. It still has to stop here,
  // because the loop below indexes received by the length of expected.
  ASSERT_EQ(received.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(json_equal(received[i]["params"], parse(expected[i]))) << dump_json(received[i]["params"]);
}

// The reply starts out as a failure, so a run that never reached the client cannot pass for a
// successful one.
struct OnceRun {
  Result<std::string> reply = fail(std::string("not run"));
  std::vector<std::string> chunks;
};

// Plays one complete turn: starts the scripted agent under the given id, fills in what depends on
// that agent, lets the client run to its end and then reaps the child. The request is taken by
// value so that it can be completed here without touching the caller's copy. The id must be one
// that agent_def_find knows, as the definition is used at once.
OnceRun run_once(const ScriptedAgent& agent, const std::string& agent_id, OnceRequest request) {
  ChildProcess child = agent.start(agent_id);
  OnceRun run;
  const AgentDef* def = agent_def_find(agent_id);
  request.agent_id = agent_id;
  // Whether a sign-in happens follows from the agent's definition: cursor has a method and sends
  // authenticate, while qwen goes straight from initialize to session/new.
  if (def->auth_method) request.auth_method = std::string(*def->auth_method);
  request.folder = agent.work();
  // Capturing run by reference works because the client has returned before run leaves this
  // function.
  request.on_chunk = [&run](const std::string& chunk) { run.chunks.push_back(chunk); };
  // Copied into the callback below, so the model list is looked up on the scripted agent's path
  // and not on that of the machine running the tests.
  const std::string search_path = agent.search_path();
  request.full_model_list = [search_path](const std::filesystem::path& folder) {
    return opencode_model_list_on(folder, search_path);
  };
  // The pipe ends are released to the client, while the child object keeps the process itself,
  // which is still to be killed and reaped afterwards.
  run.reply = acp_once_client(child.release_input(), child.release_output(), request);
  (void)child.kill_and_reap();
  return run;
}

TEST(AcpOnceClient, OnePromptGivesTheReplyAndEveryAgentRequestIsDeclined) {
  ScriptedAgent agent(parse(R"({"prompt":[
    {"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"Hel"}}},
    {"request":{"method":"session/request_permission","params":{"toolCall":{"toolCallId":"t1","name":"mcp__zarpcalendar__read_schedule"},"options":[{"optionId":"a1","name":"Allow","kind":"allow_once"}]}}},
    {"request":{"method":"cursor/ask_question","params":{"title":"Which?","questions":[{"id":"q1","prompt":"Pick","options":[{"id":"a","label":"A"}]}]}}},
    {"request":{"method":"cursor/create_plan","params":{"plan":"x"}}},
    {"request":{"method":"fs/read_text_file","params":{"path":"/etc/passwd"}}},
    {"update":{"sessionUpdate":"agent_thought_chunk","content":{"type":"text","text":"hidden"}}},
    {"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"lo"}}}
  ]})"));
  OnceRequest request;
  request.prompt = "Reply with only: ok";
  OnceRun run = run_once(agent, "qwen", request);
  ASSERT_TRUE(run.reply.ok()) << run.reply.error();
  EXPECT_EQ(*run.reply, "Hello");
  // The thought between the two pieces appears neither in the chunks nor in the reply. The pieces
  // arrive as they were sent, without the hold-back that applies to Cursor.
  EXPECT_EQ(run.chunks, (std::vector<std::string>{"Hel", "lo"}));
  EXPECT_EQ(agent.methods(), (std::vector<std::string>{"initialize", "session/new", "session/prompt"}));

  const Json init = agent.received("initialize").at(0)["params"];
  EXPECT_EQ(init["clientInfo"]["version"], "0.1.0-beta.2");
  // A one-shot session is opened without any MCP servers.
  EXPECT_EQ(dump_json(agent.received("session/new").at(0)["params"]["mcpServers"]), "[]");
  EXPECT_TRUE(json_equal(agent.received("session/prompt").at(0)["params"]["prompt"],
                         parse(R"([{"type":"text","text":"Reply with only: ok"}])")));

  // The answers come in the order of the script's four requests: permission and question are
  // cancelled, the plan is rejected with a reason, and the file read gets a JSON-RPC error because
  // the method is not offered.
  const std::vector<Json> answers = agent.answers();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(dump_json(answers[0]["result"]), R"({"outcome":{"outcome":"cancelled"}})");
  EXPECT_EQ(dump_json(answers[1]["result"]), R"({"outcome":{"outcome":"cancelled"}})");
  EXPECT_EQ(dump_json(answers[2]["result"]),
            R"({"outcome":{"outcome":"rejected","reason":"Zarp Calendar 只接受日历建议"}})");
  EXPECT_EQ(answers[3]["error"]["code"], -32601);
  EXPECT_EQ(answers[3]["error"]["message"], "Zarp Calendar 不提供文件系统和终端");
}

// Cursor signs in with "cursor_login"; a dropped connection is tried again
// after half a second, with a new request id each time, at most three times.
TEST(AcpOnceClient, SignInIsRetriedOnlyAfterADroppedConnection) {
  // attempts is a JSON list with the agent's outcome for each authenticate call in turn, an empty
  // object meaning success; sent is how many calls the client is expected to make.
  struct Case {
    std::string attempts;
    int sent;
    std::string error;  // empty: the turn succeeds
  };
  // The first row succeeds on the third call. The second fails three times and reports the last
  // error, not the first. The other two stop after one call: a TLS handshake failure is not
  // retried even though the text contains EPIPE, and neither is a missing login.
  const std::vector<Case> cases{
      {R"([{"error":"read ECONNRESET"},{"error":"socket disconnected"},{}])", 3, ""},
      {R"([{"error":"read ECONNRESET"},{"error":"ECONNRESET"},{"error":"ECONNRESET again"}])", 3,
       "authenticate：ECONNRESET again"},
      {R"([{"error":"EPIPE tls handshake eof"}])", 1, "authenticate：EPIPE tls handshake eof"},
      {R"([{"error":"Not logged in"}])", 1, "authenticate：Not logged in"},
  };
  for (const Case& k : cases) {
    // The prompt step is in each script, so a row whose sign-in succeeds can finish its turn with
    // "ok".
    ScriptedAgent agent(
        parse(R"({"authenticate":)" + k.attempts + R"(,"prompt":[)" + dump_json(message_chunk("ok")) + "]}"));
    OnceRequest request;
    request.prompt = "p";
    OnceRun run = run_once(agent, "cursor", request);
    const std::vector<Json> sent = agent.received("authenticate");
    ASSERT_EQ(static_cast<int>(sent.size()), k.sent) << k.attempts;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      // With three attempts the ids are 2, 3 and 4: a retry is a new request, not the old one sent
      // again.
      EXPECT_EQ(sent[i]["id"], 2 + i);  // initialize took 1
      EXPECT_EQ(sent[i]["params"]["methodId"], "cursor_login");
    }
    if (k.error.empty()) {
      ASSERT_TRUE(run.reply.ok()) << run.reply.error();
      EXPECT_EQ(*run.reply, "ok");
    } else {
      ASSERT_FALSE(run.reply.ok());
      EXPECT_EQ(run.reply.error(), k.error);
      // A failed sign-in ends the run before a session is opened.
      EXPECT_TRUE(agent.received("session/new").empty());
    }
  }
}

TEST(AcpOnceClient, ImagesFollowTheTextAndNeedTheAgentsImageCapability) {
  const std::vector<Json> images{Json{{"type", "image"}, {"mimeType", "image/png"}, {"data", "iVBORw0KGgo="}},
                                 Json{{"type", "image"}, {"mimeType", "image/gif"}, {"data", "R0lGODlh"}}};
  {
    ScriptedAgent agent(parse(R"({"initialize":{"agentCapabilities":{"promptCapabilities":{"image":true}}}})"));
    OnceRequest request;
    // An empty prompt still produces its text block, so the images start at index 1 and two images
    // make three blocks.
    request.prompt = "";
    request.image_blocks = images;
    OnceRun run = run_once(agent, "copilot", request);
    ASSERT_TRUE(run.reply.ok()) << run.reply.error();
    const Json prompt = agent.received("session/prompt").at(0)["params"]["prompt"];
    ASSERT_EQ(prompt.size(), 3u);
    EXPECT_TRUE(json_equal(prompt[0], parse(R"({"type":"text","text":""})")));
    EXPECT_EQ(prompt[1]["mimeType"], "image/png");
    EXPECT_EQ(prompt[2]["mimeType"], "image/gif");
  }
  {
    // Kimi CLI signs in; without the capability nothing gets that far.
    ScriptedAgent agent(parse(R"({"initialize":{"agentCapabilities":{"promptCapabilities":{"image":false}}}})"));
    OnceRequest request;
    request.prompt = "p";
    request.image_blocks = images;
    OnceRun run = run_once(agent, "kimi", request);
    ASSERT_FALSE(run.reply.ok());
    EXPECT_EQ(run.reply.error(), "当前助手不支持图片输入，请移除图片后重试");
    // The refusal comes right after initialize, where the capability is announced: no sign-in, no
    // session and no prompt follow.
    EXPECT_EQ(agent.methods(), std::vector<std::string>{"initialize"});
  }
}

// Three select options and a boolean one without a category. The ids sort as alpha, effort, fast,
// which is the order expected once the model has been dealt with.
Json model_and_effort_options() {
  return parse(R"([
    {"id":"model","name":"Model","category":"model","type":"select","currentValue":"m1",
     "options":[{"value":"m1","name":"M1"},{"value":"m2","name":"M2"}]},
    {"id":"alpha","name":"Alpha","category":"model_config","type":"select","currentValue":"a1",
     "options":[{"value":"a1","name":"A1"},{"value":"a2","name":"A2"}]},
    {"id":"effort","name":"Reasoning effort","category":"thought_level","type":"select","currentValue":"low",
     "options":[{"value":"low","name":"Low"},{"value":"high","name":"High"}]},
    {"id":"fast","name":"Fast mode","type":"boolean","currentValue":false}
  ])");
}

// The model goes first whatever the order the user chose in, then the other
// options by id; a value already current is not sent again.
TEST(AcpOnceClient, OptionsAreAppliedModelFirstThenByIdAndCheckedAgainstTheSession) {
  Json script = Json::object();
  script["newSession"] = {{"configOptions", model_and_effort_options()}};
  {
    ScriptedAgent agent(script);
    OnceRequest request;
    request.prompt = "p";
    // Chosen as fast, effort, alpha, model, but sent as model, effort, fast. Alpha is missing from
    // the calls because a1 is its current value already. The boolean call carries an extra type
    // member that the select calls lack.
    request.options = parse(R"({"fast":true,"effort":"high","alpha":"a1","model":"m2"})");
    OnceRun run = run_once(agent, "qwen", request);
    ASSERT_TRUE(run.reply.ok()) << run.reply.error();
    expect_params(agent.received("session/set_config_option"),
                  {R"({"sessionId":"session-new","configId":"model","value":"m2"})",
                   R"({"sessionId":"session-new","configId":"effort","value":"high"})",
                   R"({"sessionId":"session-new","configId":"fast","value":true,"type":"boolean"})"});
  }
  struct Refused {
    std::string options;
    std::string error;
  };
  // A value is refused when the session does not list it, when it is empty, or when a boolean
  // option gets a string. In the last row the empty model passes without complaint, unlike the
  // empty effort, and the unknown option temperature is what fails.
  const std::vector<Refused> refused{
      {R"({"model":"m9"})", "ACP 当前模型不支持 model 的这个值"},
      {R"({"effort":""})", "ACP 当前模型不支持 effort 的这个值"},
      {R"({"fast":"yes"})", "ACP 当前模型不支持 fast 的这个值"},
      {R"({"model":"","temperature":"hot"})", "ACP 当前模型不支持 temperature"},
  };
  for (const Refused& k : refused) {
    ScriptedAgent agent(script);
    OnceRequest request;
    request.prompt = "p";
    request.options = parse(k.options);
    OnceRun run = run_once(agent, "qwen", request);
    ASSERT_FALSE(run.reply.ok()) << k.options;
    EXPECT_EQ(run.reply.error(), k.error);
    // Options are settled before the prompt goes out, so a refused choice costs no turn.
    EXPECT_TRUE(agent.received("session/prompt").empty());
  }
}

TEST(AcpOnceClient, AnOlderAgentOfferingOnlyModelsIsSwitchedWithSetModel) {
  // This session has a models member and no configOptions. The choice therefore travels as
  // session/set_model with a modelId, not as a config option call.
  ScriptedAgent agent(parse(R"({"newSession":{"models":{"currentModelId":"m1",
    "availableModels":[{"modelId":"m1","name":"One"},{"modelId":"m2","name":"Two"}]}}})"));
  OnceRequest request;
  request.prompt = "p";
  request.options = parse(R"({"model":"m2"})");
  OnceRun run = run_once(agent, "qwen", request);
  ASSERT_TRUE(run.reply.ok()) << run.reply.error();
  expect_params(agent.received("session/set_model"), {R"({"sessionId":"session-new","modelId":"m2"})"});
}

TEST(AcpOnceClient, CursorHoldsTheLastBytesOfTheReplyBack) {
  // pieces are the texts the agent sends, chunks what on_chunk is expected to receive, and error
  // the failure of the whole turn, empty where the reply stands.
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> chunks;
    std::string error;
  };
  const std::string thousand(1000, 'x');
  // Byte 488 falls inside a three-byte character: the release stops before it.
  const std::string wide = std::string(487, 'a') + "中" + std::string(510, 'b');
  // The client keeps the last 512 bytes until the turn ends: of 1000 bytes, 488 go out at once. In
  // the wide row the cut moves back to 487 so that the character stays whole. The third reply is
  // 65 bytes long, so all of it is still held when its last line turns out to be a lost
  // connection; that line becomes the error and just the text before it is released. The last
  // row's error line is not about a connection and remains ordinary reply text.
  const std::vector<Case> cases{
      {{thousand}, {thousand.substr(0, 488), thousand.substr(488)}, ""},
      {{wide}, {wide.substr(0, 487), wide.substr(487)}, ""},
      {{"partial answer\n", "Error: socket connection was closed unexpectedly\n\n"},
       {"partial answer\n"},
       "Error: socket connection was closed unexpectedly"},
      {{"Error: the model refused\n"}, {"Error: the model refused\n"}, ""},
  };
  for (const Case& k : cases) {
    Json script = Json::object();
    script["prompt"] = Json::array();
    // Each piece is an update of its own, so the lost-connection line arrives apart from the
    // answer before it.
    for (const std::string& piece : k.pieces) script["prompt"].push_back(message_chunk(piece));
    ScriptedAgent agent(script);
    OnceRequest request;
    request.prompt = "p";
    request.options = parse(R"({"model":"ignored"})");
    request.options.erase("model");  // the runner drops Cursor's model: it went on the command line
    OnceRun run = run_once(agent, "cursor", request);
    EXPECT_EQ(run.chunks, k.chunks);
    if (k.error.empty()) {
      ASSERT_TRUE(run.reply.ok()) << run.reply.error();
    } else {
      ASSERT_FALSE(run.reply.ok());
      EXPECT_EQ(run.reply.error(), k.error);
    }
    // With the model erased the options are an empty object, and nothing is left to set.
    EXPECT_TRUE(agent.received("session/set_config_option").empty());
  }
}

TEST(AcpOnceClient, AnAgentThatDiesMidTurnEndsItAndTheReplyIsDiscarded) {
  // The text is sent well before the exit, so the client is in the middle of a reply when the
  // output ends. The turn then fails with the early-exit text and does not return "half" as an
  // answer.
  ScriptedAgent agent(parse(R"({"prompt":[
    {"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"half"}}},
    {"sleepMs":100},{"exit":3}]})"));
  OnceRequest request;
  request.prompt = "p";
  OnceRun run = run_once(agent, "codebuddy", request);
  ASSERT_FALSE(run.reply.ok());
  EXPECT_EQ(run.reply.error(), "Agent 提前退出");
}

TEST(AcpOnceClient, OpenCodeTakesAModelFromItsFullListAndSwitchesToTheAppProfile) {
  // "models" is what the agent's model listing prints, here with a line that is no model id and a
  // repeated entry; prov/z must be found all the same. The session itself offers prov/a and
  // prov/b, and its mode list contains the app's own profile.
  Json script = parse(R"({
    "models":["prov/a","noise line","prov/z","prov/z"],
    "newSession":{"configOptions":[
      {"id":"model","name":"Model","category":"model","type":"select","currentValue":"prov/a",
       "options":[{"value":"prov/a","name":"A"},{"value":"prov/b","name":"B"}]},
      {"id":"mode","name":"Agent","category":"mode","type":"select","currentValue":"build",
       "options":[{"value":"build","name":"Build"},{"value":"zarp-calendar","name":"Zarp"}]}]}})");
  ScriptedAgent agent(script);
  OnceRequest request;
  request.prompt = "p";
  // Absent from the session's options, so it can be accepted only through the full_model_list
  // callback that run_once installs.
  request.options = parse(R"({"model":"prov/z"})");
  OnceRun run = run_once(agent, "opencode", request);
  ASSERT_TRUE(run.reply.ok()) << run.reply.error();
  // The session's list lacks prov/z; `opencode models` has it. No model is
  // restored after the switch: the agent's list no longer offers prov/z.
  expect_params(agent.received("session/set_config_option"),
                {R"({"sessionId":"session-new","configId":"model","value":"prov/z"})",
                 R"({"sessionId":"session-new","configId":"mode","value":"zarp-calendar"})"});
}

}  // namespace
}  // namespace zarp::agent::acp
