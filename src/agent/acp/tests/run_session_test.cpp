// The run driver against the SDK-built agent: what the user sees of a turn,
// resuming a conversation, the permission profiles, the agent's requests
// decided by the run's modes and the user, and how failed turns read.
#include "zarp/agent/acp/run_session.h"

#include <gtest/gtest.h>

#include <thread>

#include "scripted_agent.h"
#include "zarp/agent/acp/agent_requests.h"
#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/defs/command_line.h"

namespace zarp::agent::acp {
namespace {

using testing::parse;
using testing::ScriptedAgent;

struct Turn {
  // Starts as a failure, so a turn that never reached the run cannot pass for a success.
  Result<std::string> session = fail(std::string("not run"));
  std::vector<std::string> events;  // agent-event payloads in order
};

// What a test can change about a turn. With no resume the run opens a new session. With no user
// callback a question is recorded but nobody answers it, so scripts that ask the user need one.
struct TurnSetup {
  std::optional<std::string> resume;
  Json options = Json::object();
  std::string chat = "agent";
  std::string approval = "request";
  std::chrono::milliseconds profile_wait{5000};
  std::function<void(const ApprovalRequestEvent&, PendingPermissions&, ApprovalContext&)> user;
};

// Runs one whole turn: starts the agent, hands its pipes to the run, records the events and ends
// the agent. The agent_id has to be one that agent_def_find knows, because the definition it
// returns is read straight away.
Turn run_turn(const ScriptedAgent& agent, const std::string& agent_id, RunOutputSink& sink,
              const TurnSetup& setup = {}) {
  ChildProcess child = agent.start(agent_id);
  const AgentDef* def = agent_def_find(agent_id);
  AcpRunRequest request;
  // The request takes over both pipe ends, while child stays here to end and reap the process
  // after the run.
  request.write_fd = child.release_input();
  request.read_fd = child.release_output();
  request.folder = agent.work();
  request.prompt = "plan my day";
  request.resume = setup.resume;
  if (def->auth_method) request.auth_method = std::string(*def->auth_method);
  request.agent_id = agent_id;
  request.mcp_servers = Json::array({acp_mcp_server("/opt/zarp/zarp-calendar", "/run/r1/snapshot.json",
                                                    "/run/r1/proposals.jsonl", "agent", "request")});
  request.model_options = setup.options;
  request.opencode_profile_wait = setup.profile_wait;
  request.full_model_list = {};

  Turn turn;
  // The lambdas below capture locals of this function by reference, so the sink's and the
  // context's emit may be called only until run_turn returns.
  std::mutex events_lock;
  sink.run_id = "run-1";
  // The lock is held just for this call. approvals.emit therefore runs the user callback without
  // it, and an event raised from there does not block on a mutex its own thread holds.
  sink.emit = [&](const AgentEvent& event) {
    std::lock_guard guard(events_lock);
    turn.events.push_back(agent_event_json(event));
  };
  PendingPermissions pending;
  ApprovalContext approvals;
  approvals.pending = &pending;
  approvals.run_id = "run-1";
  approvals.chat_mode = setup.chat;
  approvals.approval_mode = setup.approval;
  // Records the event first and calls the user callback after, so a question is in turn.events
  // before the callback can answer it. Other kinds of event are only recorded.
  approvals.emit = [&](AgentEvent event) {
    sink.emit(event);
    if (auto* asked = std::get_if<ApprovalRequestEvent>(&event); asked && setup.user)
      setup.user(*asked, pending, approvals);
  };
  // Returns when the turn is over. The agent is killed only afterwards, because ending it earlier
  // would close its pipes in the middle of the conversation.
  turn.session = acp_session_run(request, sink, approvals);
  (void)child.kill_and_reap();
  return turn;
}

// Builds one step of a prompt script: chunk("agent_message_chunk", "ok") gives an update whose
// sessionUpdate is agent_message_chunk and whose content is the text ok.
Json chunk(const std::string& kind, const std::string& text) {
  return Json{{"update", {{"sessionUpdate", kind}, {"content", {{"type", "text"}, {"text", text}}}}}};
}

TEST(AcpRunSession, EveryUpdateBecomesAnEventInOrderAndTheSinkCollectsTheTurn) {
  ScriptedAgent agent(parse(R"({"prompt":[
    {"update":{"sessionUpdate":"agent_thought_chunk","content":{"type":"text","text":"hmm"}}},
    {"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"Hi "}}},
    {"update":{"sessionUpdate":"tool_call","toolCallId":"t1","title":"Read schedule","rawInput":{"day":"2026-12-17"}}},
    {"update":{"sessionUpdate":"tool_call_update","toolCallId":"t1","status":"completed","rawOutput":"3 events"}},
    {"update":{"sessionUpdate":"usage_update","used":5,"size":100}},
    {"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"there"}}}
  ]})"));
  AgentRuns runs;
  auto [stop, shared] = run_registry_register(runs, "run-1", 0);
  const auto registered_at = shared->last_activity;
  RunOutputSink sink;
  // The turn's link to the registry, on which the growth of last_activity checked below depends.
  // run_turn sets the sink's run id to run-1, which has to match the id registered above.
  sink.runs = &runs;
  Turn turn = run_turn(agent, "qwen", sink);
  ASSERT_TRUE(turn.session.ok()) << turn.session.error();
  EXPECT_EQ(*turn.session, "session-new");
  // Seven events for one session and six updates. A structured tool input arrives as JSON text
  // inside a string, while the plain string output is passed on as it is. The usage event fills
  // used and size and leaves input and output null.
  EXPECT_EQ(
      turn.events,
      (std::vector<std::string>{
          R"({"kind":"session","runId":"run-1","sessionId":"session-new"})",
          R"({"kind":"thought","runId":"run-1","text":"hmm"})", R"({"kind":"text","runId":"run-1","text":"Hi "})",
          R"({"kind":"toolCall","runId":"run-1","id":"t1","name":"Read schedule","input":"{\"day\":\"2026-12-17\"}"})",
          R"({"kind":"toolResult","runId":"run-1","id":"t1","output":"3 events"})",
          R"({"kind":"usage","runId":"run-1","metric":"context","used":5,"size":100,"input":null,"output":null})",
          R"({"kind":"text","runId":"run-1","text":"there"})"}));
  // Only message chunks make up the reply, joined without a separator: "Hi " and "there" give "Hi
  // there". The thought is collected apart.
  EXPECT_EQ(sink.reply.get(), "Hi there");
  EXPECT_EQ(sink.thought.get(), "hmm");
  EXPECT_TRUE(sink.tool_activity.load());
  EXPECT_EQ(sink.outputs.load(), 8u);  // the session, six updates and the turn's end
  {
    std::lock_guard guard(shared->activity_mutex);
    EXPECT_GT(shared->last_activity, registered_at);
  }
  // The in-app tool server was offered to the agent as the run built it.
  const Json servers = agent.received("session/new").at(0)["params"]["mcpServers"];
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0]["name"], "zarpcalendar");
  EXPECT_EQ(servers[0]["args"][0], "mcp-serve");
}

TEST(AcpRunSession, AResumedConversationLoadsItsSessionOrFallsBackToANewOne) {
  struct Case {
    std::string load;
    std::vector<std::string> methods;
    std::string outcome;  // the session id, or the failure
    bool ok;
  };
  // The message as a whole has to say that the session was not found, whatever its letter case and
  // with or without the quoted id, for the run to fall back to session/new. A trailing full stop
  // or an id after a colon breaks the match, and the run then fails with the method's name in
  // front of the message. A successful load keeps the id abc.
  const std::vector<Case> cases{
      {R"({"error":{"message":"Session \"abc\" not found"}})",
       {"initialize", "session/load", "session/new", "session/prompt"},
       "session-new",
       true},
      {R"({"error":{"message":"SESSION NOT FOUND"}})",
       {"initialize", "session/load", "session/new", "session/prompt"},
       "session-new",
       true},
      {R"({"error":{"message":"session not found."}})",
       {"initialize", "session/load"},
       "session/load：session not found.",
       false},
      {R"({"error":{"message":"session not found: abc"}})",
       {"initialize", "session/load"},
       "session/load：session not found: abc",
       false},
      {R"({"replay":[{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"old answer"}}]})",
       {"initialize", "session/load", "session/prompt"},
       "abc",
       true},
  };
  for (const Case& k : cases) {
    Json script = Json::object();
    script["loadSession"] = parse(k.load);
    script["prompt"] = Json::array({chunk("agent_message_chunk", "new answer")});
    ScriptedAgent agent(script);
    RunOutputSink sink;
    TurnSetup setup;
    setup.resume = "abc";
    Turn turn = run_turn(agent, "copilot", sink, setup);
    EXPECT_EQ(agent.methods(), k.methods) << k.load;
    ASSERT_EQ(turn.session.ok(), k.ok) << k.load;
    EXPECT_EQ(k.ok ? *turn.session : turn.session.error(), k.outcome);
    if (k.ok) {
      // What the agent replayed while loading is not shown again.
      EXPECT_EQ(sink.reply.get(), "new answer") << k.load;
      // The two events are the session and the new answer; a replayed "old answer" would make a
      // third.
      EXPECT_EQ(turn.events.size(), 2u) << k.load;
    }
  }
}

// The current mode stays build even when the app's profile is offered, so the announcement alone
// switches nothing and the run has to request zarp-calendar itself. With two models listed, a test
// can choose one that is not current.
Json opencode_session(bool offers_profile) {
  Json modes = parse(R"([{"value":"build","name":"Build"}])");
  if (offers_profile) modes.push_back(parse(R"({"value":"zarp-calendar","name":"Zarp"})"));
  Json options = Json::array();
  options.push_back(parse(R"({"id":"model","name":"Model","category":"model","type":"select","currentValue":"prov/a",
     "options":[{"value":"prov/a","name":"A"},{"value":"prov/b","name":"B"}]})"));
  options.push_back({{"id", "mode"},
                     {"name", "Agent"},
                     {"category", "mode"},
                     {"type", "select"},
                     {"currentValue", "build"},
                     {"options", modes}});
  return options;
}

// OpenCode loads the app's permission profile a moment after the session
// opens; the set-up waits for the announcement, switches, and sets the
// user's model back because switching agents may change it.
TEST(AcpRunSession, OpenCodeWaitsForTheAppProfileThenRestoresTheModel) {
  struct Case {
    int announce_after_ms;
    std::string options;
    std::vector<std::string> sent;  // configId=value of each set_config_option
    std::string error;
  };
  // The wait is 1500 ms, so an announcement at 200 ms is in time and one at 3500 ms is not; the
  // run then fails without sending a change. With no choice by the user the session's prov/a is
  // set back. With prov/b chosen the model goes out twice, before the switch and after it.
  const std::vector<Case> cases{
      {200, "{}", {"mode=zarp-calendar", "model=prov/a"}, ""},
      {200, R"({"model":"prov/b"})", {"model=prov/b", "mode=zarp-calendar", "model=prov/b"}, ""},
      {3500, "{}", {}, "OpenCode 未加载应用权限配置，请更新 CLI 或检查配置后重试"},
  };
  for (const Case& k : cases) {
    Json script = Json::object();
    script["newSession"] = {{"configOptions", opencode_session(false)}};
    script["afterNew"] = Json::array({{{"delayMs", k.announce_after_ms}, {"configOptions", opencode_session(true)}}});
    script["prompt"] = Json::array({chunk("agent_message_chunk", "ok")});
    ScriptedAgent agent(script);
    RunOutputSink sink;
    TurnSetup setup;
    setup.options = parse(k.options);
    setup.profile_wait = std::chrono::milliseconds(1500);  // the program waits 5 s
    Turn turn = run_turn(agent, "opencode", sink, setup);
    std::vector<std::string> sent;
    for (const Json& entry : agent.received("session/set_config_option"))
      sent.push_back(entry["params"]["configId"].get<std::string>() + "=" +
                     entry["params"]["value"].get<std::string>());
    EXPECT_EQ(sent, k.sent) << k.announce_after_ms << " " << k.options;
    if (k.error.empty()) {
      EXPECT_TRUE(turn.session.ok()) << turn.session.error();
    } else {
      ASSERT_FALSE(turn.session.ok());
      EXPECT_EQ(turn.session.error(), k.error);
    }
  }
}

TEST(AcpRunSession, ApprovalModeProfilesOfKimiAndAntigravity) {
  struct Case {
    std::string agent_id;
    std::string session;
    std::string set_config;
    std::vector<std::string> methods;
    std::string error;
  };
  // The two agents differ in what a missing mode means. Kimi is switched when it offers default
  // and goes on to the prompt when it lists no modes. Antigravity must offer a mode option with
  // the value default and confirm the change; otherwise the calls end before session/prompt, so no
  // message reaches an agent whose approval mode is not set.
  const std::vector<Case> cases{
      {"kimi",
       R"({"modes":{"currentModeId":"yolo","availableModes":[{"id":"default","name":"Default"},{"id":"yolo","name":"Yolo"}]}})",
       "{}",
       {"initialize", "authenticate", "session/new", "session/set_mode", "session/prompt"},
       ""},
      {"kimi", "{}", "{}", {"initialize", "authenticate", "session/new", "session/prompt"}, ""},
      {"antigravity",
       "{}",
       "{}",
       {"initialize", "session/new"},
       "Antigravity 未提供应用审批模式，请更新官方 ACP 运行时"},
      {"antigravity",
       R"({"configOptions":[{"id":"mode","name":"Mode","type":"select","currentValue":"auto","options":[{"value":"auto","name":"Auto"}]}]})",
       "{}",
       {"initialize", "session/new"},
       "ACP 助手没有提供应用审批模式，请更新运行时后重试"},
      {"antigravity",
       R"({"configOptions":[{"id":"mode","name":"Mode","type":"select","currentValue":"auto","options":[{"value":"auto","name":"Auto"},{"value":"default","name":"Ask"}]}]})",
       R"({"confirm":false})",
       {"initialize", "session/new", "session/set_config_option"},
       "ACP 助手未确认应用审批模式，已停止发送消息"},
      {"antigravity",
       R"({"configOptions":[{"id":"mode","name":"Mode","type":"select","currentValue":"auto","options":[{"value":"auto","name":"Auto"},{"value":"default","name":"Ask"}]}]})",
       "{}",
       {"initialize", "session/new", "session/set_config_option", "session/prompt"},
       ""},
  };
  for (const Case& k : cases) {
    Json script = Json::object();
    script["newSession"] = parse(k.session);
    script["setConfigOption"] = parse(k.set_config);
    ScriptedAgent agent(script);
    RunOutputSink sink;
    Turn turn = run_turn(agent, k.agent_id, sink);
    EXPECT_EQ(agent.methods(), k.methods) << k.agent_id << " " << k.session;
    if (k.error.empty()) {
      EXPECT_TRUE(turn.session.ok()) << turn.session.error();
    } else {
      ASSERT_FALSE(turn.session.ok());
      EXPECT_EQ(turn.session.error(), k.error);
    }
  }
}

TEST(AcpRunSession, TheAgentsRequestsAreDecidedByTheRunsModesAndTheUser) {
  // Four requests with different outcomes: the calendar tool is allowed without a question, the
  // shell command and the cursor question go to the user, and terminal/create is refused. The
  // first entry in the cursor form has no id and is left out, so only q2 is asked.
  ScriptedAgent agent(parse(R"({"prompt":[
    {"request":{"method":"session/request_permission","params":{"toolCall":{"toolCallId":"c1","name":"zarpcalendar_update_blocks"},
      "options":[{"optionId":"a1","name":"Allow","kind":"allow_once"}]}}},
    {"request":{"method":"session/request_permission","params":{"toolCall":{"toolCallId":"c2","name":"Bash","title":"rm -rf build","rawInput":{"command":"rm -rf build"}},
      "options":[{"optionId":"once","name":"Allow","kind":"allow_once"},{"optionId":"always","name":"Always","kind":"allow_always"},
                 {"optionId":"no","name":"Reject","kind":"reject_once"},{"optionId":"never","name":"Never","kind":"reject_always"}]}}},
    {"request":{"method":"cursor/ask_question","params":{"title":"Plan","questions":[
      {"prompt":"No id","options":[{"id":"x","label":"X"}]},
      {"id":"q2","prompt":"Which day?","allowMultiple":false,"options":[{"id":"a","label":"Monday"},{"id":"b"}]}]}}},
    {"request":{"method":"terminal/create","params":{"command":"ls"}}},
    {"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"done"}}}
  ]})"));
  RunOutputSink sink;
  TurnSetup setup;
  std::vector<std::pair<std::string, std::vector<std::string>>> asked;  // title, options offered
  // Runs inside the run's own emit, so it records the question and leaves the answer to a thread.
  // Both questions offer two options and the first id tells them apart: once, no picks once, and
  // a, b picks b. The thread copies the request id because the event may be gone once this
  // returns.
  setup.user = [&](const ApprovalRequestEvent& event, PendingPermissions& pending, ApprovalContext&) {
    std::vector<std::string> ids;
    for (const Json& option : event.options) ids.push_back(option["optionId"].get<std::string>());
    asked.emplace_back(event.title, ids);
    // The shell command is allowed once; the day question is answered "b".
    std::thread([&pending, id = event.request_id, pick = ids.size() == 2 && ids[0] == "once" ? "once" : "b"] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_TRUE(pending.respond("run-1", id, {pick}).ok());
    }).detach();
  };
  Turn turn = run_turn(agent, "cursor", sink, setup);
  ASSERT_TRUE(turn.session.ok()) << turn.session.error();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, "rm -rf build");
  // The lasting choices, always and never, are not offered: only the kinds allow_once and
  // reject_once remain.
  EXPECT_EQ(asked[0].second, (std::vector<std::string>{"once", "no"}));
  // The title is the question's own prompt, not the form's title "Plan".
  EXPECT_EQ(asked[1].first, "Which day?");
  EXPECT_EQ(asked[1].second, (std::vector<std::string>{"a", "b"}));
  const std::vector<Json> answers = agent.answers();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_TRUE(json_equal(answers[0]["result"], parse(R"({"outcome":{"outcome":"selected","optionId":"a1"}})")));
  EXPECT_TRUE(json_equal(answers[1]["result"], parse(R"({"outcome":{"outcome":"selected","optionId":"once"}})")));
  EXPECT_TRUE(json_equal(
      answers[2]["result"],
      parse(R"({"outcome":{"outcome":"answered","answers":[{"questionId":"q2","selectedOptionIds":["b"]}]}})")))
      << dump_json(answers[2]);
  // The JSON-RPC code for an unknown method. The refusal does not end the turn: the script's last
  // chunk still arrives as the reply.
  EXPECT_EQ(answers[3]["error"]["code"], -32601);
  EXPECT_EQ(sink.reply.get(), "done");
}

TEST(AcpRunSession, StoppingARunWhileTheUserIsAskedAnswersCancelled) {
  ScriptedAgent agent(parse(R"({"prompt":[
    {"request":{"method":"session/request_permission","params":{"toolCall":{"toolCallId":"c2","name":"Bash"},
      "options":[{"optionId":"once","name":"Allow","kind":"allow_once"}]}}}]})"));
  RunOutputSink sink;
  TurnSetup setup;
  setup.user = [](const ApprovalRequestEvent&, PendingPermissions&, ApprovalContext& context) {
    // The stop handle is copied, so the thread does not need the context after the callback has
    // returned. Nobody answers the question; setting the flag after 100 ms is what ends the wait.
    std::thread([stop = context.stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      stop->store(true);
    }).detach();
  };
  Turn turn = run_turn(agent, "qwen", sink, setup);
  // A stop during a question does not make the run fail: the agent hears "cancelled" and the turn
  // still ends with its session.
  ASSERT_TRUE(turn.session.ok()) << turn.session.error();
  const std::vector<Json> answers = agent.answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(dump_json(answers[0]["result"]), R"({"outcome":{"outcome":"cancelled"}})");
}

TEST(AcpRunSession, FailedTurnsReadAsTheUserSeesThem) {
  struct Case {
    std::string prompt;
    std::string failure;
    std::optional<std::string> shown;  // nothing: a dropped turn
  };
  // failure is the run's own error and shown is what acp_run_failure_text makes of it. The
  // handshake drop with nothing produced shows no text, while the drop after a tool call shows a
  // request to try again. The other two pass unchanged, the last with the agent's details joined
  // by a full-width colon.
  const std::vector<Case> cases{
      {R"([{"sleepMs":50},{"exit":2}])", "Agent 提前退出", "Agent 提前退出"},
      {R"([{"error":{"message":"Error: tls handshake eof"}}])", "session/prompt：Error: tls handshake eof",
       std::nullopt},
      {R"([{"update":{"sessionUpdate":"tool_call","toolCallId":"t"}},{"error":{"message":"WritableIterable is closed"}}])",
       "session/prompt：WritableIterable is closed", "Cursor 与模型服务的连接中断，请重试。"},
      {R"([{"error":{"message":"quota exceeded","data":{"details":"try tomorrow"}}}])",
       "session/prompt：quota exceeded：try tomorrow", "session/prompt：quota exceeded：try tomorrow"},
  };
  for (const Case& k : cases) {
    Json script = Json::object();
    script["prompt"] = parse(k.prompt);
    ScriptedAgent agent(script);
    RunOutputSink sink;
    Turn turn = run_turn(agent, "qwen", sink);
    ASSERT_FALSE(turn.session.ok()) << k.prompt;
    EXPECT_EQ(turn.session.error(), k.failure);
    EXPECT_EQ(acp_run_failure_text(turn.session.error(), sink), k.shown) << k.prompt;
  }
}

// Wired as the run thread wires it: only the sink names the run's registry
// and event sink; the question waits in the registry's table, its events go
// out with the others, and the front end's answer reaches the agent.
TEST(AcpRunSession, QuestionsWaitInTheRunRegistrysTableAndAreAnnouncedWithTheRunsEvents) {
  ScriptedAgent agent(parse(R"({"prompt":[
    {"request":{"method":"session/request_permission","params":{"toolCall":{"toolCallId":"c1","name":"Bash","title":"make"},
      "options":[{"optionId":"once","name":"Allow","kind":"allow_once"},{"optionId":"no","name":"Reject","kind":"reject_once"}]}}}]})"));
  AgentRuns runs;
  auto registered = run_registry_register(runs, "run-1", 0);
  ChildProcess child = agent.start("qwen");
  AcpRunRequest request;
  request.write_fd = child.release_input();
  request.read_fd = child.release_output();
  request.folder = agent.work();
  request.prompt = "p";
  request.agent_id = "qwen";
  RunOutputSink sink;
  sink.runs = &runs;
  sink.run_id = "run-1";
  std::vector<std::string> events;
  // Answers at once, inside the announcement. That works only if the run has put the question into
  // the table before it emits the event; in the opposite order has_run would be false and respond
  // would have nothing to answer.
  sink.emit = [&](const AgentEvent& event) {
    events.push_back(agent_event_json(event));
    if (auto* asked = std::get_if<ApprovalRequestEvent>(&event)) {
      EXPECT_TRUE(runs.pending().has_run("run-1"));
      EXPECT_TRUE(runs.pending().respond("run-1", asked->request_id, {"no"}).ok());
    }
  };
  // pending and emit are left unset here, unlike in run_turn, so the run has to get both through
  // the sink: the table from sink.runs and the events from sink.emit.
  ApprovalContext approvals;
  approvals.run_id = "run-1";
  approvals.stop = registered.first;
  approvals.chat_mode = "agent";
  approvals.approval_mode = "request";
  Result<std::string> session = acp_session_run(request, sink, approvals);
  (void)child.kill_and_reap();
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[1].starts_with(R"({"kind":"approvalRequest","runId":"run-1",)")) << events[1];
  EXPECT_NE(events[1].find(R"("title":"make","toolName":"Bash")"), std::string::npos) << events[1];
  const std::vector<Json> answers = agent.answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(json_equal(answers[0]["result"], parse(R"({"outcome":{"outcome":"selected","optionId":"no"}})")));
  // An answered question leaves the table, so the registry no longer lists the run as waiting.
  EXPECT_FALSE(runs.pending().has_run("run-1"));
}

}  // namespace
}  // namespace zarp::agent::acp
