// The real Codex CLI (the pinned version of tests/agents) with the island's
// hooks installed in a temporary HOME and trusted through its own app
// server, as the integration switch does: a `codex exec` run against the
// local fake of the Responses API, with one shell call, delivers its own hook
// events through the hook script to the hook socket, the reducer walks the
// session through its statuses, and the run's rollout gives the transcript
// readers the prompt, the reply and the end of the turn.
//
// What this Codex fires under `exec`: SessionStart, UserPromptSubmit,
// PreToolUse and PostToolUse (tool "Bash" for its exec_command function),
// Stop and SessionEnd; every payload but SessionEnd's carries the model and
// the rollout's path. PermissionRequest fires only when approvals go through
// its automatic review (--approve-for-me): plain exec runs with the approval
// policy "never" ("permission_mode":"bypassPermissions" in the payloads) and
// rejects a call outside the sandbox without asking anyone, and then fires
// PreToolUse but no PostToolUse. Not fired by these runs: PreCompact,
// PostCompact and SubagentStop, which need a compaction or a sub-agent that
// one short turn does not have. Exec writes no title where the island looks:
// the rollout holds no title record and there is no
// ".codex/session_index.jsonl", so the session keeps no title; its model
// comes from the hooks, since a rollout has no Claude-style model key.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <sstream>

#include "agents/hooks/agent_hooks.h"
#include "agents/hooks/codex_trust.h"
#include "agents/hub/agent_sessions_model.h"
#include "agents/transcripts/transcript_tail.h"
#include "agents/transcripts/transcript_title.h"
#include "fake_model_services.h"
#include "real_agent_peer.h"
#include "recording_island.h"

namespace zarp::native_island {
namespace {

using namespace std::chrono_literals;
using agent::testing::FakeResponsesApi;
using agent::testing::ScriptedAnswer;
using agent::testing::ScriptedToolUse;

const std::string kReply = "Your note says to buy oat milk.";

// Each test: a home whose Codex configuration names the local fake model
// service and holds a hook of the user's own, the island's hooks installed
// and trusted through the real app server, and the hub listening; `run`
// starts one `codex exec` in a working folder with a note to read.
class RealCodexHooks : public ::testing::Test {
 protected:
  // `shellCall`: the arguments of the model's one exec_command call.
  explicit RealCodexHooks(const std::string& shellCall = R"({"cmd":"cat notes.txt"})")
      : api({ScriptedToolUse{"exec_command", shellCall}}, ScriptedAnswer{kReply, 30, 8}) {}

  void SetUp() override {
    if (auto missing = missingPeer("codex")) GTEST_SKIP() << *missing;
    writeTextFile(work + "/notes.txt", "Buy oat milk.\n");
    // The user's own configuration (the model service) and hook: trusting
    // the island's hooks keeps the first, and leaves the second untrusted.
    writeTextFile(home + "/.codex/config.toml", QByteArray::fromStdString("model = \"gpt-fake\"\n"
                                                                          "model_provider = \"fake\"\n\n"
                                                                          "[model_providers.fake]\n"
                                                                          "name = \"fake\"\n"
                                                                          "base_url = \"" +
                                                                          api.base_url() +
                                                                          "\"\n"
                                                                          "env_key = \"ZARP_FAKE_MODEL_KEY\"\n"
                                                                          "wire_api = \"responses\"\n"));
    writeTextFile(home + "/.codex/hooks.json",
                  R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"touch \"$HOME/own-hook-ran\""}]}]}})");

    ASSERT_TRUE(hooks.writeHookScript().ok());
    for (const AgentHookFile& candidate : hooks.hookFiles())
      if (candidate.source == "codex") file = candidate;
    ASSERT_TRUE(file.has_value());
    const Status installed = hooks.installHooks(*file);
    ASSERT_TRUE(installed.ok()) << installed.error();
    ASSERT_TRUE(hooks.isFileCurrent(*file));
    auto trusted = trustCodexHooks(QString::fromStdString((peerBin() / "codex").string()), home, 60s, environment);
    ASSERT_TRUE(trusted.ok()) << trusted.error();
    EXPECT_EQ(*trusted, static_cast<int>(codexHookEvents().size()));
    ASSERT_FALSE(codexTrustNeeded(hooks));
    hub.emplace(home);
    ASSERT_TRUE(hub->hub.listening());
  }

  // `codex exec` with `flags` before the prompt; its exit status checked.
  Result<ChildOutput> run(const std::vector<std::string>& flags = {}) {
    ChildSpec spec;
    spec.program = peerBin() / "codex";
    spec.args = {"exec", "--json", "--skip-git-repo-check"};
    spec.args.insert(spec.args.end(), flags.begin(), flags.end());
    spec.args.push_back("What does notes.txt say?");
    spec.working_dir = work.toStdString();
    spec.input_from_null = true;
    spec.own_group = true;
    spec.environment = environment;
    spec.environment->insert(spec.environment->end(),
                             {"ZARP_FAKE_MODEL_KEY=sk-test", "CODEX_DISABLE_UPDATE_CHECK=1", "TERM_PROGRAM=tmux"});
    Result<ChildOutput> output = hub->run(spec);
    if (output.ok()) {
      EXPECT_EQ(output->exit_code, 0) << output->err;
    }
    return output;
  }

  // The items of a run's JSON lines of one type.
  static std::vector<Json> items(const ChildOutput& output, const std::string& type) {
    std::vector<Json> found;
    std::istringstream lines(output.out);
    for (std::string line; std::getline(lines, line);) {
      auto event = parse_json(line);
      if (event.ok() && event->value("type", "") == "item.completed" && (*event)["item"].value("type", "") == type)
        found.push_back((*event)["item"]);
    }
    return found;
  }

  QTemporaryDir root;
  QString home = QFileInfo(root.path()).canonicalFilePath() + "/home";
  QString work = QFileInfo(root.path()).canonicalFilePath() + "/work";
  FakeResponsesApi api;
  AgentHooks hooks{home};
  std::optional<AgentHookFile> file;
  std::vector<std::string> environment{"HOME=" + home.toStdString(), "CODEX_HOME=" + home.toStdString() + "/.codex",
                                       "PATH=" + peerSearchPath()};
  std::optional<ReducingHub> hub;
};

// Switched off through the sessions' model, as the island's settings
// switch does: Codex's hooks file holds the user's hook alone, its
// configuration keeps the user's model service, and a real run reports
// nothing to the socket.
TEST_F(RealCodexHooks, SwitchedOffTheHooksFileIsTheUsersAgainAndARunReportsNothing) {
  RecordingIsland island;
  AgentSessionsModel model(home, island, nullptr);
  model.refreshAgentHooks();
  ASSERT_TRUE(model.hooksInstalled());
  model.setAgentHooks(false);
  EXPECT_FALSE(model.hooksInstalled());
  EXPECT_TRUE(model.hookError().isEmpty()) << model.hookError().toStdString();
  const Json left = readJSONObjectFile(file->url).value();
  EXPECT_TRUE(json_equal(
      left,
      parse_json(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"touch \"$HOME/own-hook-ran\""}]}]}})")
          .value()))
      << dump_json(left);
  QFile config(home + "/.codex/config.toml");
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  EXPECT_TRUE(config.readAll().contains("[model_providers.fake]"));

  const Result<ChildOutput> output = run();
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(items(*output, "agent_message").size(), 1u) << output->out;
  EXPECT_TRUE(hub->envelopes.empty()) << hub->envelopes.size() << " envelopes after the switch-off";
}

TEST_F(RealCodexHooks, AnExecRunReportsItsSessionThroughTheHookScriptToTheSocket) {
  const Result<ChildOutput> output = run();
  ASSERT_TRUE(output.ok()) << output.error();

  // Its own report of the run: the answer, and no complaint about the
  // island's hook entries (Codex reports one as an error item).
  std::vector<std::string> messages, errors;
  for (const Json& item : items(*output, "agent_message")) messages.push_back(item.value("text", ""));
  for (const Json& item : items(*output, "error"))
    if (item.value("message", "").find("hook") != std::string::npos) errors.push_back(item.value("message", ""));
  EXPECT_EQ(messages, std::vector<std::string>{kReply}) << output->out;
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(api.model_requests().size(), 2u) << "the shell call's output went back to the model";
  EXPECT_FALSE(QFile::exists(home + "/own-hook-ran")) << "the user's own hook was never trusted by the island";

  ASSERT_EQ(hub->sessions.size(), 1u) << output->out;
  const AgentSession& session = hub->sessions.begin()->second;
  EXPECT_EQ(session.source, "codex");
  EXPECT_EQ(session.cwd, work);
  EXPECT_EQ(session.prompt, "What does notes.txt say?");
  EXPECT_EQ(session.firstPrompt, QString("What does notes.txt say?"));
  EXPECT_EQ(session.terminal, "tmux");
  EXPECT_EQ(session.model, QString("gpt-fake"));
  EXPECT_EQ(session.lastMessage, QString::fromStdString(kReply));
  EXPECT_EQ(session.status, AgentStatus::ended);

  // The walk of the turn with its shell call, and nothing else.
  const StatusWalk expected = oneToolTurnWalk();
  ASSERT_EQ(hub->statusWalk(), expected);
  const AgentSession runningTool = hub->stateAfter("PreToolUse");
  EXPECT_EQ(runningTool.tool, "Bash");
  EXPECT_EQ(runningTool.detail, "cat notes.txt");
  for (const Json& envelope : hub->envelopes) {
    EXPECT_EQ(envelope["source"], "codex");
    if (envelope["payload"].value("hook_event_name", "") == "PreToolUse") {
      EXPECT_EQ(envelope["mode"], "guard") << "the shell call went through the danger guard";
    }
  }

  // The rollout the hooks named: the run's own file under CODEX_HOME.
  ASSERT_TRUE(session.transcript.has_value());
  const QFileInfo rollout(*session.transcript);
  EXPECT_TRUE(rollout.exists());
  EXPECT_TRUE(rollout.fileName().startsWith("rollout-")) << rollout.fileName().toStdString();
  EXPECT_TRUE(rollout.fileName().endsWith("-" + session.id + ".jsonl")) << rollout.fileName().toStdString();
  EXPECT_TRUE(rollout.absoluteFilePath().startsWith(home + "/.codex/sessions/"));

  // Its tail: the prompt, the reply, the finished turn and a time.
  const AgentTranscriptTail tail = readTranscriptTail(*session.transcript);
  EXPECT_EQ(tail.prompt, "What does notes.txt say?");
  EXPECT_EQ(tail.reply, QString::fromStdString(kReply));
  EXPECT_EQ(tail.working, std::optional<bool>(false));
  ASSERT_TRUE(tail.at.has_value());
  EXPECT_LE(tail.at->secsTo(QDateTime::currentDateTimeUtc()), 120);
  EXPECT_FALSE(tail.question.has_value());
  // No title, and no Claude model to replace the hooks' one.
  EXPECT_EQ(readTranscriptTitle(*session.transcript), std::nullopt);
  EXPECT_EQ(latestClaudeModel(*session.transcript), std::nullopt);
  EXPECT_FALSE(QFile::exists(home + "/.codex/session_index.jsonl"));

  // The reconciliation over the real rollout, as if the rollout had moved on
  // after the last hook: a session whose Stop never came is brought to the
  // end of its turn with the rollout's reply; one that saw its Stop gets
  // nothing more.
  auto before = [&](AgentSession state) {
    state.updated = tail.at->addSecs(-1);
    return state;
  };
  const AgentSession afterPrompt = before(hub->stateAfter("UserPromptSubmit"));
  const std::vector<Json> missed = codexSyntheticEvents(tail, afterPrompt);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0]["payload"]["hook_event_name"], "Stop");
  const auto caughtUp = reduceHookEvent(missed[0], afterPrompt, QDateTime::currentDateTimeUtc());
  ASSERT_TRUE(caughtUp.has_value());
  EXPECT_EQ(caughtUp->status, AgentStatus::ready);
  EXPECT_EQ(caughtUp->lastMessage, QString::fromStdString(kReply));
  EXPECT_TRUE(codexSyntheticEvents(tail, before(hub->stateAfter("Stop"))).empty());
  EXPECT_TRUE(codexSyntheticEvents(tail, session).empty()) << "an ended session stays ended";

  // The user's own hook stayed in its place, untrusted; the configuration
  // kept its model service.
  auto written = readJSONObjectFile(file->url);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ((*written)["hooks"]["Stop"][0]["hooks"][0]["command"], "touch \"$HOME/own-hook-ran\"");
  EXPECT_EQ((*written)["hooks"]["Stop"].size(), 2u);
  QFile config(home + "/.codex/config.toml");
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  EXPECT_TRUE(config.readAll().contains("[model_providers.fake]"));
}

// With approvals routed through Codex's automatic review (--approve-for-me;
// plain exec never asks), a shell call outside the sandbox asks for
// permission: Codex runs its PermissionRequest hook, which waits on the
// socket, and follows the island's answer. With no answer (what the island
// gives while it has no approval card) Codex asks its own reviewer, a model
// request that the fake answers with plain text, so the call is declined.
class RealCodexPermission : public RealCodexHooks {
 protected:
  RealCodexPermission()
      : RealCodexHooks(
            R"({"cmd":"cat notes.txt","sandbox_permissions":"require_escalated","justification":"Read the note?"})") {}
};

TEST_F(RealCodexPermission, TheIslandsAnswerDecidesTheShellCall) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    std::optional<std::string> execution;  // the command item's status; none: no command item
    std::string toolOutput;                // a part of what the model hears of the call
  };
  const std::vector<Case> cases{
      {"allowed", R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})",
       "completed", "Buy oat milk."},
      {"denied",
       R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"The user declined this in Zarp Island."},)"
       R"("hookEventName":"PermissionRequest"}})",
       std::nullopt, "The user declined this in Zarp Island."},
      {"undecided", std::nullopt, "declined", "automatic approval review could not be completed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hub->clear();
    hub->answer = c.answer;
    const Result<ChildOutput> output = run({"--approve-for-me"});
    ASSERT_TRUE(output.ok()) << output.error();
    EXPECT_EQ(hub->requests, 1);
    EXPECT_EQ(hub->replied, std::vector<bool>{true}) << "the one answer took the connection";

    const bool ran = c.execution == std::optional<std::string>("completed");
    // The request holds the call; a call that never ran has no result.
    StatusWalk expected = oneToolTurnWalk();
    expected.insert(expected.begin() + 3, {"PermissionRequest", AgentStatus::waiting});
    if (!ran) expected.erase(expected.begin() + 4);
    EXPECT_EQ(hub->statusWalk(), expected) << output->out;
    EXPECT_EQ(hub->stateAfter("PermissionRequest").tool, "Bash");
    EXPECT_NE(std::find(hub->modes.begin(), hub->modes.end(), "wait"), hub->modes.end());

    const std::vector<Json> commands = items(*output, "command_execution");
    ASSERT_EQ(commands.size(), c.execution ? 1u : 0u) << output->out;
    if (c.execution) {
      EXPECT_EQ(commands[0]["status"], *c.execution) << output->err;
      EXPECT_EQ(commands[0].value("aggregated_output", "") == "Buy oat milk.\n", ran);
    }
    const std::vector<std::string> outputs = agent::testing::responses_api_tool_outputs(api.model_requests().back());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_NE(outputs[0].find(c.toolOutput), std::string::npos) << outputs[0];
  }
}

}  // namespace
}  // namespace zarp::native_island
