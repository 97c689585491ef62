// Pending requests end to end through the sessions' model over real held
// connections (socket pairs): the reply bytes of every decision, which
// request a later hook event settles, exactly one answer whatever races
// (hang-up, settle, tear-down, a late decision), the idle check after a
// hang-up on the injected clock, and the island's attention for a request.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "agents/hub/agent_sessions_model.h"
#include "agents_test_support.h"
#include "held_hook.h"
#include "recording_island.h"

namespace zarp::native_island {
namespace {

// Gives the process its single QCoreApplication. Qt allows one at a time, so an instance that
// already exists is used and `app` stays null. Qt keeps a reference to argc and the argv pointers,
// which is why they are statics that outlive this call. The object is not deleted.
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "requests_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

// Turns the event loop for at least `ms` of real time, so that queued calls and timers get
// delivered, which a plain sleep would not do. It does not move the model's injected `clock`.
void spin(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Entries of `extra` are written last and so replace a default of the same name. The "own
// assistant" row depends on this to put its own folder in `cwd`.
Json payloadOf(const char* event, const char* session, Json extra) {
  Json payload{{"hook_event_name", event}, {"session_id", session}, {"cwd", "/work/proj"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) payload[it.key()] = it.value();
  return payload;
}

// The default mode "send" is for events that only report. Requests whose hook waits for an answer
// are built with "wait".
Json envelope(const char* event, const char* session, Json extra = Json::object(), const char* source = "claude",
              const char* mode = "send") {
  return Json{{"v", 2}, {"source", source}, {"mode", mode}, {"payload", payloadOf(event, session, std::move(extra))}};
}

// `permission_suggestions` is sent even when there are none, as an empty array. A request without
// a tool name cannot be built here, so the row that needs one calls envelope() itself.
Json permissionEnvelope(const char* session, const char* tool, Json input, Json suggestions = Json::array(),
                        const char* source = "claude") {
  return envelope("PermissionRequest", session,
                  {{"tool_name", tool}, {"tool_input", std::move(input)}, {"permission_suggestions", suggestions}},
                  source, "wait");
}

// One suggestion of each of three types. The "remember" row expects only the addRules entry back
// in updatedPermissions; the addDirectories and setMode entries must not be granted along with it.
const Json kSuggestions = Json::array({
    {{"type", "addRules"},
     {"rules", Json::array({{{"toolName", "Bash"}, {"ruleContent", "npm test:*"}}})},
     {"behavior", "allow"},
     {"destination", "localSettings"}},
    {{"type", "addDirectories"}, {"directories", Json::array({"/tmp/x"})}, {"destination", "session"}},
    {{"type", "setMode"}, {"mode", "acceptEdits"}, {"destination", "session"}},
});

// Each test gets its own model, temporary folder and recording island, with time, request ids and
// the terminal probe replaced by fixed answers so that results do not depend on the machine.
class RequestsTest : public ::testing::Test {
 protected:
  // The application comes first because timers and queued calls need one before they can be
  // delivered.
  void SetUp() override {
    application();
    model = std::make_unique<AgentSessionsModel>(dir.path(), island, nullptr);
    // Reads the member at each call, so a test moves the model's time simply by assigning `clock`.
    model->now = [this] { return clock; };
    model->terminalProbe = [](const QString&) { return true; };
    // Ids count up from R1 within a test, so no two requests share one.
    model->newRequestId = [this] { return QString("R%1").arg(++ids); };
  }
  // A listed request of `hook`'s connection.
  const AgentPendingRequest& ask(HeldHook& hook, const Json& request) {
    // The request has to be listed by the time this call returns, without a turn of the event
    // loop. back() relies on the newest request being last, so tests must not set the clock back
    // between two calls. Deciding a request takes it off the list, so a test that needs it
    // afterwards keeps a copy.
    model->handleAgentRequest(request, hook.channel);
    EXPECT_FALSE(model->requests().empty());
    return model->requests().back();
  }
  QTemporaryDir dir;
  QDateTime clock = at(1000);
  RecordingIsland island;
  // Declared after the folder, the clock and the island, and therefore destroyed before them. The
  // model acts on that island, and its callbacks read `clock` and `ids` through the fixture.
  std::unique_ptr<AgentSessionsModel> model;
  int ids = 0;
};

// Sends each row's request over a held connection, takes one decision on the model and compares
// the reply byte for byte, so key order and the `\/` escapes count as well as the content.
TEST_F(RequestsTest, EveryDecisionWritesItsBytesSortedWithEscapedSlashes) {
  enum Decision { allow, remember, edited, acceptEdits, deny, answers, plan };
  struct Case {
    const char* source;
    const char* tool;
    Json input;
    Json suggestions;
    Decision decision;
    QString note;
    // Written without the newline that ends a reply; the comparison adds it.
    const char* bytes;
  };
  // Has a description beside the command so that the "edited" row can show that an edited input
  // replaces the whole object: its reply holds the new command and no description.
  const Json bash{{"command", "npm test"}, {"description", "run the tests"}};
  // The slash in the path is there to show the escape: `src/a.ts` must come back as `src\/a.ts`.
  const Json planInput{{"plan", "1. Read src/a.ts"}};
  const Json questionInput{{"questions", Json::array({{{"question", "Which?"}, {"header", "Pick"}}})}};
  // Neighbouring rows differ in one thing. "remember" returns a rule for claude with suggestions,
  // but a plain allow without suggestions or for codex. An approved plan echoes its input for
  // claude and not for codex. A note of only white space gives the stock refusal, while " use
  // pnpm/yarn instead\n" is sent trimmed.
  const std::vector<Case> cases{
      {"claude",
       "Bash",
       bash,
       kSuggestions,
       remember,
       {},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedPermissions":[{"behavior":"allow","destination":"localSettings","rules":[{"ruleContent":"npm test:*","toolName":"Bash"}],"type":"addRules"}]},"hookEventName":"PermissionRequest"}})"},
      {"claude",
       "Bash",
       bash,
       Json::array(),
       remember,
       {},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})"},
      {"codex",
       "Bash",
       bash,
       kSuggestions,
       remember,
       {},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})"},
      {"claude",
       "Bash",
       bash,
       kSuggestions,
       allow,
       {},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})"},
      {"claude",
       "ExitPlanMode",
       planInput,
       Json::array(),
       allow,
       {},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedInput":{"plan":"1. Read src\/a.ts"}},"hookEventName":"PermissionRequest"}})"},
      {"codex",
       "ExitPlanMode",
       planInput,
       Json::array(),
       allow,
       {},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})"},
      {"claude",
       "Bash",
       bash,
       Json::array(),
       edited,
       {},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedInput":{"command":"npm test -- --run"}},"hookEventName":"PermissionRequest"}})"},
      {"claude",
       "Edit",
       Json{{"file_path", "/w/a.ts"}},
       Json::array(),
       acceptEdits,
       {},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedInput":{"file_path":"\/w\/a.ts"},"updatedPermissions":[{"destination":"session","mode":"acceptEdits","type":"setMode"}]},"hookEventName":"PermissionRequest"}})"},
      {"claude", "Bash", bash, Json::array(), deny, "  \n ",
       R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"The user declined this in Zarp Island."},"hookEventName":"PermissionRequest"}})"},
      {"codex", "Bash", bash, Json::array(), deny, " use pnpm/yarn instead\n",
       R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"use pnpm\/yarn instead"},"hookEventName":"PermissionRequest"}})"},
      {"claude",
       "AskUserQuestion",
       questionInput,
       Json::array(),
       answers,
       {},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedInput":{"answers":{"Which?":"B"},"questions":[{"header":"Pick","question":"Which?"}]}},"hookEventName":"PermissionRequest"}})"},
      {"claude",
       "ExitPlanMode",
       planInput,
       Json::array(),
       plan,
       {},
       R"({"hookSpecificOutput":{"decision":{"behavior":"allow","updatedInput":{"plan":"1. Read src\/a.ts"}},"hookEventName":"PermissionRequest"}})"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(i) + " " + c.tool);
    HeldHook hook;
    // A session per row, s0, s1 and so on, so the status checked at the end cannot be left over
    // from an earlier row.
    const std::string session = "s" + std::to_string(i);
    // A copy, because the decision below removes the entry from the model's list.
    const AgentPendingRequest request =
        ask(hook, permissionEnvelope(session.c_str(), c.tool, c.input, c.suggestions, c.source));
    switch (c.decision) {
      case allow: model->approveAgentRequest(request, false); break;
      case remember: model->approveAgentRequest(request, true); break;
      case edited: model->approveAgentRequest(request, false, Json{{"command", "npm test -- --run"}}); break;
      // The row for this has no suggestions, yet its reply carries a setMode entry for the
      // session: the mode change comes from the decision and not from what the agent offered.
      case acceptEdits: model->approveAndAcceptEdits(request); break;
      case deny: model->denyAgentRequest(request, denyMessage(c.note)); break;
      // The answers are keyed by the question's text and are added to the original input, so the
      // reply keeps `questions` next to `answers`.
      case answers: model->answerQuestions(request, {{"Which?", "B"}}); break;
      case plan: model->approvePlan(request); break;
    }
    EXPECT_EQ(hook.answer(), std::string(c.bytes) + "\n");
    EXPECT_TRUE(model->requests().empty());
    // Holds for a refusal too: the agent carries on after either answer, so its session counts as
    // working.
    EXPECT_EQ(model->agents().at(QString::fromStdString(session)).status, AgentStatus::working);
  }
}

// For each reason to refuse, the hook must see its connection closed with no bytes, which leaves
// the decision to the agent's own dialog, and the island must not open.
TEST_F(RequestsTest, RequestsTheIslandDoesNotTakeAreClosedUnansweredAndNeverListed) {
  struct Case {
    const char* what;
    Json envelope;
    // Left empty by rows that need the default flags. Calling an empty std::function throws, hence
    // the test before the call.
    std::function<void(RecordingIsland&)> setUp;
  };
  // Each row breaks one condition of a request that would otherwise be taken. The PreToolUse row
  // still uses mode "wait", so it is the event name that rules it out, and the last row differs
  // from a normal Bash request by its folder.
  const std::vector<Case> cases{
      {"gemini", permissionEnvelope("g", "run_shell_command", {{"command", "ls"}}, Json::array(), "gemini"), {}},
      {"not a permission request", envelope("PreToolUse", "p", {{"tool_name", "Bash"}}, "claude", "wait"), {}},
      {"no tool", envelope("PermissionRequest", "t", Json::object(), "claude", "wait"), {}},
      {"approvals off", permissionEnvelope("a", "Bash", {{"command", "ls"}}),
       [](RecordingIsland& i) { i.flags["agentApprovals"] = false; }},
      {"island off", permissionEnvelope("e", "Bash", {{"command", "ls"}}),
       [](RecordingIsland& i) { i.flags["enabled"] = false; }},
      {"own assistant",
       envelope("PermissionRequest", "o",
                {{"tool_name", "Bash"}, {"tool_input", {{"command", "ls"}}}, {"cwd", "/tmp/zarp-calendar-agent-r1"}},
                "claude", "wait"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingIsland fresh;
    // Assigned in place because the model works on this very object. It clears the flags and the
    // open state that the previous row left.
    island = fresh;
    if (c.setUp) c.setUp(island);
    HeldHook hook;
    model->handleAgentRequest(c.envelope, hook.channel);
    // An empty string means closed without an answer; a connection still held open would give
    // nullopt.
    EXPECT_EQ(hook.answer(), std::string());
    EXPECT_TRUE(model->requests().empty());
    EXPECT_FALSE(island.open);
  }
}

// Builds the same three requests for every row, sends one event and checks all three connections,
// so a request closed by mistake shows up as well as one left open.
TEST_F(RequestsTest, ALaterHookEventSettlesTheRightRequest) {
  // Two pending "Bash" requests of s1 and one of s2; which one a finishing
  // event closes.
  struct Case {
    const char* what;
    Json event;
    // Positions in `hooks`: 0 is "npm test" of s1, 1 is "npm run lint" of s1, and 2 is "npm test"
    // of s2.
    std::vector<int> closed;  // of the three requests
  };
  const Json inputA{{"command", "npm test"}}, inputB{{"command", "npm run lint"}};
  // The rows for a finished tool pin the order of the rules. With id tu-b but the input of request
  // 0, request 1 closes, so the id outranks the input. With only the lint command, request 1
  // closes by equal input. With the input {"x":1}, which fits neither, request 0 closes, being a
  // second older.
  const std::vector<Case> cases{
      {"stop closes every request of its session only", payloadOf("Stop", "s1", Json::object()), {0, 1}},
      {"the end of the session", payloadOf("SessionEnd", "s2", Json::object()), {2}},
      // A follow-up typed while the agent still shows its own dialog is only
      // queued: the request stays until the agent is past it.
      {"a queued prompt leaves them", payloadOf("UserPromptSubmit", "s2", Json::object()), {}},
      {"a session start leaves them", payloadOf("SessionStart", "s1", Json::object()), {}},
      {"a request for another tool is past them",
       payloadOf("PermissionRequest", "s1", {{"tool_name", "Edit"}, {"tool_input", inputA}}),
       {0, 1}},
      {"a request for the same tool is not", payloadOf("PermissionRequest", "s1", {{"tool_name", "Bash"}}), {}},
      {"tool use id first",
       payloadOf("PostToolUse", "s1", {{"tool_name", "Bash"}, {"tool_input", inputA}, {"tool_use_id", "tu-b"}}),
       {1}},
      {"equal input without an id",
       payloadOf("PostToolUse", "s1", {{"tool_name", "Bash"}, {"tool_input", inputB}}),
       {1}},
      {"otherwise the oldest",
       payloadOf("PermissionDenied", "s1", {{"tool_name", "Bash"}, {"tool_input", {{"x", 1}}}}),
       {0}},
      {"other tool", payloadOf("PostToolUse", "s1", {{"tool_name", "Edit"}, {"tool_input", inputA}}), {}},
      {"other event", payloadOf("Notification", "s1", Json::object()), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model per row, so no session or request carries over. The clock has to be hooked up
    // again, since SetUp did that for the model replaced here.
    model = std::make_unique<AgentSessionsModel>(dir.path(), island, nullptr);
    model->now = [this] { return clock; };
    clock = at(1000);
    // A permission request carries no tool use id of its own. These two earlier calls give the
    // model the ids it later attaches to the requests by their equal input.
    model->handleHookEvent(
        envelope("PreToolUse", "s1", {{"tool_name", "Bash"}, {"tool_input", inputA}, {"tool_use_id", "tu-a"}}));
    model->handleHookEvent(
        envelope("PreToolUse", "s1", {{"tool_name", "Bash"}, {"tool_input", inputB}, {"tool_use_id", "tu-b"}}));
    HeldHook hooks[3];
    ask(hooks[0], permissionEnvelope("s1", "Bash", inputA));
    // One second later, so that "the oldest" of the two s1 requests is clearly the first.
    clock = at(1001);
    ask(hooks[1], permissionEnvelope("s1", "Bash", inputB));
    ask(hooks[2], permissionEnvelope("s2", "Bash", inputA));
    EXPECT_EQ(model->requests()[0].toolUseId, QString("tu-a"));
    EXPECT_EQ(model->requests()[1].toolUseId, QString("tu-b"));
    // s2 reported no call beforehand, so there is no id to find, although its input equals inputA.
    // Ids are not borrowed from another session.
    EXPECT_EQ(model->requests()[2].toolUseId, std::nullopt);
    model->handleHookEvent(Json{{"source", "claude"}, {"payload", c.event}});
    for (int i = 0; i < 3; ++i) {
      const bool closed = std::find(c.closed.begin(), c.closed.end(), i) != c.closed.end();
      // Settled requests are closed with no bytes, as the agent is already past the question; the
      // others must still be waiting, which reads as nullopt.
      EXPECT_EQ(hooks[i].answer(), closed ? std::optional<std::string>("") : std::nullopt) << i;
    }
    EXPECT_EQ(model->requests().size(), 3 - c.closed.size());
  }
}

// Calls the matching function directly on hand-made records, so no connection is needed and the
// channel is null.
TEST_F(RequestsTest, SettleMatchingWithoutAToolUseIdPrefersEqualInputThenTheOldest) {
  const Json inputA{{"command", "a"}}, inputB{{"command", "b"}};
  std::vector<AgentPendingRequest> requests(3);
  // The youngest request stands first in the list, so that position cannot pass for age.
  requests[0] = {"new", "s", "claude", "Bash", inputA, {}, at(5), nullptr, std::nullopt};
  requests[1] = {"old", "s", "claude", "Bash", inputB, {}, at(1), nullptr, std::nullopt};
  requests[2] = {"same", "s", "claude", "Bash", inputB, {}, at(1), nullptr, std::nullopt};
  // Equal input beats age: "new" is chosen although it is four seconds younger than the other two.
  EXPECT_EQ(
      requestsSettledByEvent(requests, payloadOf("PostToolUse", "s", {{"tool_name", "Bash"}, {"tool_input", inputA}})),
      QStringList{"new"});
  // Both "old" and "same" have this input and the same time, so the one earlier in the list wins.
  EXPECT_EQ(
      requestsSettledByEvent(requests, payloadOf("PostToolUse", "s", {{"tool_name", "Bash"}, {"tool_input", inputB}})),
      QStringList{"old"});
  // With no input to compare, age alone decides.
  EXPECT_EQ(requestsSettledByEvent(requests, payloadOf("PostToolUse", "s", {{"tool_name", "Bash"}})),
            QStringList{"old"});
  // A request whose call has another id is no candidate at all.
  requests[1].toolUseId = "x";
  // "old" now belongs to call x and drops out for an event of call y. Of the two without an id,
  // "same" at 1 is older than "new" at 5.
  EXPECT_EQ(
      requestsSettledByEvent(requests, payloadOf("PostToolUse", "s", {{"tool_name", "Bash"}, {"tool_use_id", "y"}})),
      QStringList{"same"});
  // Same instant: arrival order kept.
  const std::vector<AgentPendingRequest> sorted = sortedAgentRequests(requests);
  EXPECT_EQ(sorted[0].id, "old");
  EXPECT_EQ(sorted[1].id, "same");
  EXPECT_EQ(sorted[2].id, "new");
}

// Each block keeps a copy of its request, so it can hand the model a decision on an entry that is
// already gone, as a card still on the screen would.
TEST_F(RequestsTest, EachConnectionGetsExactlyOneAnswerWhateverComesFirst) {
  // The agent hangs up: the request goes, a late allow writes nothing.
  {
    HeldHook hook;
    const AgentPendingRequest request = ask(hook, permissionEnvelope("s1", "Bash", {{"command", "ls"}}));
    hook.channel->hangUp();
    // Gives the event loop time to bring the hang-up to the model before the list is checked.
    spin(30);
    EXPECT_TRUE(model->requests().empty());
    model->approveAgentRequest(request, false);
    EXPECT_EQ(hook.answer(), std::string());
  }
  // A decision first, then a settling event and a second decision: one
  // answer only.
  {
    HeldHook hook;
    const AgentPendingRequest request = ask(hook, permissionEnvelope("s2", "Bash", {{"command", "ls"}}));
    model->denyAgentRequest(request, denyMessage("no"));
    model->handleHookEvent(envelope("Stop", "s2"));
    // Comes after both an answer and a settling event. Had it been written, an allow would follow
    // the deny in the bytes read below.
    model->approveAgentRequest(request, true);
    hook.channel->hangUp();
    spin(30);
    EXPECT_EQ(
        hook.answer(),
        R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"no"},"hookEventName":"PermissionRequest"}})"
        "\n");
  }
  // Settled by the turn's end, then a stale card answers: nothing written.
  {
    HeldHook hook;
    const AgentPendingRequest request = ask(hook, permissionEnvelope("s3", "Bash", {{"command", "ls"}}));
    model->handleHookEvent(envelope("Stop", "s3"));
    model->approveAgentRequest(request, false);
    EXPECT_EQ(hook.answer(), std::string());
    EXPECT_TRUE(model->requests().empty());
  }
  // Tear-down closes every open one unanswered.
  {
    // Two sessions and two tools, so the tear-down cannot pass by closing just one session's
    // requests.
    HeldHook a, b;
    ask(a, permissionEnvelope("s4", "Bash", {{"command", "ls"}}));
    ask(b, permissionEnvelope("s5", "Edit", {{"file_path", "/x"}}));
    model->dismissAllRequests();
    EXPECT_EQ(a.answer(), std::string());
    EXPECT_EQ(b.answer(), std::string());
    EXPECT_TRUE(model->requests().empty());
  }
}

TEST_F(RequestsTest, AHangUpLeavesTheSessionIdleUnlessItMovedOn) {
  // This delay runs in real milliseconds, while the question of whether the session moved on is
  // put to the injected clock. The 150 ms spin below is well past it.
  model->hangUpIdleDelayMs = 40;
  HeldHook quiet, busy;
  ask(quiet, permissionEnvelope("quiet", "Bash", {{"command", "ls"}}));
  ask(busy, permissionEnvelope("busy", "Bash", {{"command", "ls"}}));
  // Lies between the requests at 1000 and the notification at 1002. "quiet" has no news after the
  // hang-up and goes idle; "busy" has some and keeps its status.
  clock = at(1000.5);
  quiet.channel->hangUp();
  busy.channel->hangUp();
  clock = at(1002);
  model->handleHookEvent(envelope("Notification", "busy", {{"notification_type", "permission_prompt"}}));
  // Checked before the delay runs out, so the last line proves that the waiting status survived
  // the idle check.
  ASSERT_EQ(model->agents().at("busy").status, AgentStatus::waiting);
  spin(150);
  EXPECT_EQ(model->agents().at("quiet").status, AgentStatus::idle);
  EXPECT_EQ(model->agents().at("busy").status, AgentStatus::waiting);
}

TEST_F(RequestsTest, ARequestOpensTheIslandOnItsSessionUnlessPopUpsAreOff) {
  HeldHook hook;
  ask(hook, permissionEnvelope("s1", "Bash", {{"command", "ls"}}));
  EXPECT_TRUE(island.open);
  EXPECT_EQ(island.tab, kAgentsTab);
  EXPECT_EQ(model->detail(), QString("s1"));
  // ASSERT and not EXPECT, because the next line dereferences the optional.
  ASSERT_TRUE(model->listFrozen());
  EXPECT_EQ(model->listFrozen()->front(), "s1");

  // A second island, since the first one is already open. With `showAgents` off the request is
  // still listed and can be decided; only the pop-up is left out.
  RecordingIsland quietIsland;
  quietIsland.flags["showAgents"] = false;
  AgentSessionsModel other(dir.path(), quietIsland, nullptr);
  HeldHook second;
  other.handleAgentRequest(permissionEnvelope("s2", "Bash", {{"command", "ls"}}), second.channel);
  EXPECT_EQ(other.requests().size(), 1u);
  EXPECT_FALSE(quietIsland.open);
}

TEST(RequestRecords, QuestionsPlanAndKindComeFromTheInput) {
  EXPECT_EQ(requestKind("AskUserQuestion"), AgentRequestKind::question);
  EXPECT_EQ(requestKind("ExitPlanMode"), AgentRequestKind::plan);
  // Tool names are matched with their case; anything else is an ordinary permission.
  EXPECT_EQ(requestKind("askuserquestion"), AgentRequestKind::permission);
  // The second question and the plan have values of the wrong type on purpose. The input comes
  // from outside, and reading it must give empty values instead of failing.
  const Json input{{"questions", Json::array({{{"question", "Which database?"},
                                               {"header", "DB"},
                                               {"multiSelect", true},
                                               {"options", Json::array({{{"label", "SQLite"}, {"description", "local"}},
                                                                        {{"label", "Postgres"}}})}},
                                              {{"question", 3}, {"options", "none"}}})},
                   {"plan", 7}};
  const QList<AgentQuestion> questions = requestQuestions(input);
  ASSERT_EQ(questions.size(), 2);
  EXPECT_EQ(questions[0].header, "DB");
  EXPECT_TRUE(questions[0].multi);
  ASSERT_EQ(questions[0].options.size(), 2);
  EXPECT_EQ(questions[0].options[0].detail, "local");
  EXPECT_EQ(questions[0].options[1].detail, "");
  // A question that is an object with unusable fields stays in the list with empty text and no
  // options. An entry that is no object, like the 1 below, is dropped.
  EXPECT_EQ(questions[1].question, "");
  EXPECT_TRUE(questions[1].options.isEmpty());
  EXPECT_TRUE(requestQuestions(Json{{"questions", Json::array({1})}}).isEmpty());
  EXPECT_EQ(requestPlan(input), "");
  // Old answers are replaced as a whole and not merged; the other keys stay.
  EXPECT_EQ(answersInput(Json{{"answers", "old"}, {"a", 1}}, {{"Q", "A"}}),
            (Json{{"answers", {{"Q", "A"}}}, {"a", 1}}));
}

}  // namespace
}  // namespace zarp::native_island

namespace zarp::native_island {
namespace {

TEST_F(RequestsTest, CleanUpOffersStaleSessionsAndRemovesOnlyThoseStillStale) {
  const QDateTime t = at(100000);
  // Adds one session last heard of `secondsAgo` before t, by changing a copy of the map and
  // handing it back to the model.
  auto put = [&](const char* id, AgentStatus status, double secondsAgo) {
    AgentSessionMap next = model->agents();
    AgentSession session = sessionOf(id, status, t.addMSecs(static_cast<qint64>(-secondsAgo * 1000)));
    next[id] = session;
    model->setAgents(next);
  };
  // The ages sit on the edges: an ended session is stale at 1801 seconds but not at 1800, a failed
  // one at 7201, while a ready one at exactly 7200 is not. Sessions that wait for the user are not
  // offered even after a day.
  put("ended-1801", AgentStatus::ended, 1801);
  put("ended-1800", AgentStatus::ended, 1800);
  put("failed-7201", AgentStatus::failed, 7201);
  put("ready-7200", AgentStatus::ready, 7200);
  put("question-day", AgentStatus::question, 86400);
  put("waiting-day", AgentStatus::waiting, 86400);
  put("idle-asking", AgentStatus::idle, 86400);
  clock = t;
  HeldHook hook;
  model->handleAgentRequest(permissionEnvelope("idle-asking", "Bash", {{"command", "ls"}}), hook.channel);
  // The session with a pending request is never offered.
  QStringList offered;
  for (const AgentSession& s : model->cleanUpCandidates(t)) offered.append(s.id);
  // Sorted because the order of the offer is not what is tested.
  offered.sort();
  EXPECT_EQ(offered, (QStringList{"ended-1801", "failed-7201"}));

  const auto alert = model->cleanUpAlert(2);
  EXPECT_EQ(alert.message, "Clean up 2 sessions?");
  EXPECT_EQ(alert.buttons, (QStringList{"Clean up", "Cancel"}));
  // Index 1 is "Cancel", so pressing Return by habit removes nothing.
  EXPECT_EQ(alert.defaultButton, 1);
  EXPECT_EQ(model->cleanUpAlert(0).buttons, QStringList{"OK"});
  EXPECT_EQ(model->cleanUpAlert(0).message, "No sessions to clean up");

  // Return (the default button) cancels: nothing changes.
  model->cleanUpSessions([](const AgentSessionsModel::CleanUpAlert& a) { return a.defaultButton; });
  EXPECT_EQ(model->agents().count("ended-1801"), 1u);

  // A candidate that got news while the alert was open stays.
  QStringList log;
  model->removalLog = [&](const QString& line) { log.append(line); };
  // The callback plays the user: it runs while the alert is open and returns the index of the
  // pressed button, 0 for "Clean up". The new prompt arrives inside it, so staleness has to be
  // judged again after the answer and not taken from the list offered before.
  model->cleanUpSessions([&](const AgentSessionsModel::CleanUpAlert&) {
    model->handleHookEvent(envelope("UserPromptSubmit", "failed-7201", {{"prompt", "again"}}));
    return 0;
  });
  EXPECT_EQ(model->agents().count("ended-1801"), 0u);
  EXPECT_EQ(model->agents().count("failed-7201"), 1u);
  // One line for the session really removed, and none for the candidate that was spared.
  EXPECT_EQ(log, QStringList{"Zarp Island session removed: id=ended-1801 reason=manual-cleanup"});
}

}  // namespace
}  // namespace zarp::native_island
