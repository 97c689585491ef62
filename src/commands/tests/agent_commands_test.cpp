// The agent commands through the dispatcher: their kinds, argument errors,
// the turn's checks before anything starts, and one whole run of a stand-in
// Codex from agent_start to agent_wait with its events on the page, and the
// reap of a run folder whose agent's id another process now has.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "command_harness.h"
#include "zarp/acl/authorize.h"
#include "zarp/agent/folders/run_folders.h"
#include "zarp/base/fs.h"
#include "zarp/commands/agent_commands.h"
#include "zarp_build_settings.h"

namespace zarp::dispatch {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;

// Returns the text of a refused call. An unexpected success is recorded as a failure but does not
// stop the test, and a value that is not a string comes back as its JSON text, so the caller's
// comparison shows what arrived.
std::string rejection(const std::shared_ptr<zarp::testing::RecordingResponder>& answer) {
  EXPECT_FALSE(answer->resolved) << answer->value.dump();
  return answer->value.is_string() ? answer->value.get<std::string>() : answer->value.dump();
}

// Checks how the commands are registered, then sends calls that must be answered without an agent
// being started.
TEST(AgentCommands, KindsAndArgumentsAreCheckedBeforeAnyWork) {
  CommandHarness h;
  for (const char* name : {"agent_stop", "agent_respond_permission"}) {
    // The lookup is asserted first because the next line dereferences its result.
    ASSERT_NE(h.registry.find(name), nullptr) << name;
    EXPECT_EQ(h.registry.find(name)->kind, Kind::main_thread) << name;
  }
  for (const char* name : {"agent_start", "agent_wait", "agent_reap", "agent_detect", "agent_refresh", "agent_probe",
                           "agent_login", "agent_codex_models", "agent_cursor_models", "agent_model_options"}) {
    ASSERT_NE(h.registry.find(name), nullptr) << name;
    EXPECT_EQ(h.registry.find(name)->kind, Kind::async) << name;
  }

  // Only the command and argument names are looked for, which leaves the rest of the message free
  // to change.
  const std::string missing = rejection(h.call("agent_wait", Json::object()));
  EXPECT_NE(missing.find("agent_wait"), std::string::npos) << missing;
  EXPECT_NE(missing.find("runId"), std::string::npos) << missing;
  EXPECT_EQ(rejection(h.call("agent_stop", Json{{"runId", "never-started"}})), "这次运行已经结束");
  // Ids are matched by case: `Antigravity` is refused here as unsupported, while `antigravity`
  // below gets as far as the search for its runtime.
  for (const char* agent : {"cursor", "kimi", "opencode", "Antigravity"}) {
    EXPECT_EQ(rejection(h.call("agent_login", Json{{"agentId", agent}})), "这个助手不支持在应用里登录") << agent;
  }
  // Antigravity signs in inside the application, once its runtime is found.
  EXPECT_EQ(rejection(h.call("agent_login", Json{{"agentId", "antigravity"}})),
            "没有找到 Google Antigravity ACP，请先安装官方运行时");
  // A run id names a folder, as the reap test below shows, so one with a slash is refused. The
  // next line does the same for 65 plain letters, where only the length can be at fault.
  EXPECT_EQ(rejection(h.call("agent_reap", Json{{"runId", "a/b"}})), "无效的运行 id");
  EXPECT_EQ(rejection(h.call("agent_reap", Json{{"runId", std::string(65, 'a')}})), "无效的运行 id");
  // A well-formed id that has no run folder is not an error: the call succeeds and answers `none`.
  auto none = h.call("agent_reap", Json{{"runId", "abc123"}});
  EXPECT_TRUE(none->resolved);
  EXPECT_EQ(none->value, Json("none"));

  // Probing an unknown agent succeeds with `ok` false, unlike a refresh, which rejects it.
  // Comparing the dumped text also fixes the order of the keys.
  auto probe = h.call("agent_probe", Json{{"agentId", "nobody"}});
  EXPECT_TRUE(probe->resolved);
  EXPECT_EQ(probe->value.dump(), R"({"ok":false,"kind":"not_installed","detail":"没有这个 Agent","sample":""})");
  for (const char* agent : {"nobody", "Claude"}) {
    EXPECT_EQ(rejection(h.call("agent_refresh", Json{{"agentId", agent}})), "未知的助手") << agent;
  }
}

// Asks for settings that were never saved and expects usable answers, not errors; the two commands
// that write are called without their argument, so they change nothing.
TEST(AgentCommands, UsageBridgeAndOwnKeyAnswerFromAFreshDataFolder) {
  CommandHarness h;
  auto status = h.call("agent_byok_status", Json::object());
  ASSERT_TRUE(status->resolved) << status->value.dump();
  EXPECT_EQ(status->value.at("configured"), false);
  const std::string missing = rejection(h.call("agent_byok_save", Json::object()));
  EXPECT_NE(missing.find("config"), std::string::npos) << missing;

  auto bridge = h.call("agent_usage_bridge_status", Json::object());
  ASSERT_TRUE(bridge->resolved) << bridge->value.dump();
  for (const char* key : {"available", "enabled", "chained"}) EXPECT_TRUE(bridge->value.contains(key)) << key;
  const std::string no_flag = rejection(h.call("agent_usage_bridge_set", Json::object()));
  EXPECT_NE(no_flag.find("enabled"), std::string::npos) << no_flag;
  // Limits for an unknown agent resolve to null, so the page needs no error path for them.
  auto limits = h.call("agent_rate_limits", Json{{"agentId", "nobody"}});
  ASSERT_TRUE(limits->resolved) << limits->value.dump();
  EXPECT_TRUE(limits->value.is_null());
}

// With no account connected, the status reports that plainly and has a null email.
TEST(AgentCommands, TheHostedAccountIsSignedOutAndStopsAreAlwaysTaken) {
  CommandHarness h;
  auto status = h.call("chatgpt_status", Json::object());
  ASSERT_TRUE(status->resolved) << status->value.dump();
  EXPECT_EQ(status->value.at("connected"), false);
  EXPECT_TRUE(status->value.at("email").is_null());
  // Nothing is running under these ids, yet each call resolves with null. This differs from
  // `agent_stop`, which rejects a run it does not know.
  for (const auto& [name, args] :
       std::vector<std::pair<std::string, Json>>{{"chatgpt_sign_in_cancel", Json::object()},
                                                 {"agent_byok_stop", Json{{"runId", "r1"}}},
                                                 {"durable_model_abort", Json{{"id", "m1"}}}}) {
    auto answer = h.call(name, args);
    EXPECT_TRUE(answer->resolved) << name << answer->value.dump();
    EXPECT_TRUE(answer->value.is_null()) << name;
    EXPECT_EQ(h.registry.find(name)->kind, Kind::main_thread) << name;
  }
  const std::string missing = rejection(h.call("durable_model_abort", Json::object()));
  EXPECT_NE(missing.find("id"), std::string::npos) << missing;
}

// Covers the model options from the outside in: which window may ask, which arguments are
// accepted, what each kind of connection offers, and what happens when the worker throws.
TEST(AgentCommands, ModelOptionsFromTheMainWindowOnlyWithTheirArgumentsChecked) {
  CommandHarness h;
  const auto options = [&](Json args) { return h.call("agent_model_options", std::move(args)); };
  // Only the main window may ask.
  for (const char* label : {"tray", "onboarding", "plugin-dev-1"}) {
    // `authorize` gives the refusal text when a call is denied, so the denied windows are compared
    // with that text and the main window below is expected to yield nothing.
    EXPECT_EQ(acl::authorize("agent_model_options", label, label, acl::OriginKind::app, "zarp-app://localhost"),
              "Command agent_model_options not allowed by ACL")
        << label;
  }
  EXPECT_FALSE(acl::authorize("agent_model_options", "main", "main", acl::OriginKind::app, "zarp-app://localhost"));

  // The cases are a missing agent id, missing selections, selections given as an array where an
  // object is needed, and an expected endpoint with a `baseUrl` but no `model`. Each refusal must
  // name both the command and the argument at fault.
  for (const auto& [args, key] : std::vector<std::pair<Json, std::string>>{
           {Json{{"selections", Json::object()}}, "agentId"},
           {Json{{"agentId", "byok"}}, "selections"},
           {Json{{"agentId", "byok"}, {"selections", Json::array()}}, "selections"},
           {Json{{"agentId", "byok"}, {"selections", Json::object()}, {"expectedByok", {{"baseUrl", "x"}}}},
            "expectedByok"},
       }) {
    const std::string refusal = rejection(options(args));
    EXPECT_NE(refusal.find("agent_model_options"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(key), std::string::npos) << refusal;
  }
  // Both arguments are well formed here, so the refusal comes from looking up the agent.
  EXPECT_EQ(rejection(options(Json{{"agentId", "nobody"}, {"selections", Json::object()}})), "未知的 AI 连接");

  // Nothing saved in the fresh data folder: the own key offers an empty
  // model, and a request composed for an endpoint finds it changed.
  auto unsaved = options(Json{{"agentId", "byok"}, {"selections", Json::object()}, {"expectedByok", nullptr}});
  // A null `expectedByok` is accepted when nothing is saved, whereas the endpoint sent next is
  // refused because it does not match the saved state.
  ASSERT_TRUE(unsaved->resolved) << unsaved->value.dump();
  EXPECT_EQ(unsaved->value.dump(),
            R"([{"id":"model","name":"Model","category":"model","type":"select","currentValue":"",)"
            R"("options":[{"value":"","name":""}]}])");
  const Json endpoint = {{"baseUrl", "https://models.example.test/v1"}, {"model", "m"}};
  EXPECT_EQ(rejection(options(Json{{"agentId", "byok"}, {"selections", Json::object()}, {"expectedByok", endpoint}})),
            "API 配置已变化，请重新发送消息");
  // The hosted plan's address never reaches the own-key configuration.
  const Json plan = {{"baseUrl", " chatgpt://plan "}, {"model", "gpt-hosted"}};
  // The address is recognised despite the spaces around it. The answer offers `gpt-hosted`, the
  // model from the request, although no configuration is saved.
  auto hosted = options(Json{{"agentId", "byok"}, {"selections", Json::object()}, {"expectedByok", plan}});
  ASSERT_TRUE(hosted->resolved) << hosted->value.dump();
  ASSERT_TRUE(hosted->value.is_array());
  EXPECT_EQ(hosted->value.at(0).at("currentValue"), "gpt-hosted");

  // A worker that dies rejects with the command's own text.
  const BlockingJob dying = commands::model_options_job([]() -> Result<Json> { throw std::runtime_error("x"); });
  // The job turns the exception into a failed result, and the exception's own text `x` does not
  // reach the caller.
  Result<Json> died = dying();
  ASSERT_FALSE(died.ok());
  EXPECT_EQ(died.error(), "读取模型选项失败");
}

// One request is altered step by step, so each refusal can be tied to the field that was just
// changed.
TEST(AgentCommands, ATurnIsRefusedBeforeAnythingStarts) {
  CommandHarness h;
  const auto start = [&](Json request) { return rejection(h.call("agent_start", Json{{"request", request}})); };
  // A message made only of spaces and a line break counts as empty.
  Json turn = {{"agentId", "codex"}, {"message", " \n "}, {"scheduleJson", "{}"}};
  EXPECT_EQ(start(turn), "没有要发送的内容");
  turn["message"] = "hi";
  // The mode is refused for its value; it is removed again before the agent id is tested, so that
  // it cannot cause the next refusal.
  turn["mode"] = "Agent";
  EXPECT_EQ(start(turn), "无效的聊天模式");
  turn.erase("mode");
  turn["agentId"] = "nobody";
  EXPECT_EQ(start(turn), "没有这个 Agent");
  // The agent is still unknown at this point, yet the error names `request`: a null `modelOptions`
  // fails while the argument is being read, before the agent is looked up.
  turn["modelOptions"] = nullptr;
  const std::string null_options = start(turn);
  EXPECT_NE(null_options.find("request"), std::string::npos) << null_options;
}

TEST(AgentCommands, AStartedRunReportsToThePageAndEndsInItsWait) {
  // A private runtime folder and a stand-in Codex on the search path, outside
  // the data folder (which the sandbox hides from agents); each test runs in
  // a process of its own, so the cached search path is this one.
  std::string pattern = (fs::temp_directory_path() / "zarp-agent-commands-XXXXXX").string();
  // `mkdtemp` writes the final name into `pattern` itself, so the string must be modifiable and is
  // used as the path afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // Declared before the harness, so the harness is destroyed first and the folder is removed only
  // after it.
  const testing::RemovedAtExit world{pattern};
  const fs::path root = world.path;
  fs::create_directories(root / "bin");
  fs::create_directories(root / "runtime");
  ::chmod((root / "runtime").c_str(), 0700);
  // The script fails when its first argument is `debug`. Otherwise it reads one line of input,
  // then prints a thread start with id `t-9` and a finished message `Done.`, and exits.
  std::ofstream(root / "bin" / "codex")
      << "#!/bin/sh\n[ \"$1\" = debug ] && exit 1\nread -r prompt\n"
         "echo '{\"type\":\"thread.started\",\"thread_id\":\"t-9\"}'\n"
         "echo '{\"type\":\"item.completed\",\"item\":{\"id\":\"1\",\"type\":\"agent_message\",\"text\":\"Done.\"}}'\n";
  ::chmod((root / "bin" / "codex").c_str(), 0755);
  ::setenv("PATH", ((root / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  ::setenv("HOME", (root / "home").c_str(), 1);

  // Created after the variables are set, so that the search path and runtime folder read from here
  // on are the private ones.
  CommandHarness h;
  auto started =
      h.call("agent_start",
             Json{{"request",
                   {{"agentId", "codex"}, {"message", "Plan my Friday"}, {"scheduleJson", "{}"}, {"mode", "ask"}}}});
  ASSERT_TRUE(started->resolved) << started->value.dump();
  const std::string run_id = started->value.at("runId").get<std::string>();
  // The wait is answered when the run ends, so the events can be examined afterwards without
  // further waiting.
  auto waited = h.call("agent_wait", Json{{"runId", run_id}});
  ASSERT_TRUE(waited->resolved) << waited->value.dump();
  // `sessionId` is the `thread_id` the script printed and `reply` is the text of its message.
  EXPECT_EQ(waited->value.dump(), R"({"kind":"done","message":"","sessionId":"t-9","reply":"Done.","proposals":[]})");

  std::vector<std::string> kinds;
  for (const auto& e : h.app.emitted_copy()) {
    // Other events may be recorded as well, and they do not belong to this check.
    if (e.event != "agent-event") continue;
    EXPECT_EQ(e.label, "*");
    EXPECT_EQ(e.payload.at("runId"), run_id);
    kinds.push_back(e.payload.at("kind").get<std::string>());
  }
  // The thread start gives `session`, the finished message gives `text`, and the end of the run
  // gives `done`; the order matters.
  EXPECT_EQ(kinds, (std::vector<std::string>{"session", "text", "done"}));
  // A run's outcome can be collected once: the first wait took it, so a second one finds the run
  // already over.
  EXPECT_EQ(rejection(h.call("agent_wait", Json{{"runId", run_id}})), "这次运行已经结束");
}

// A process in a group of its own, standing in for whatever now has a dead
// agent's id; it runs once the pipe closes on exec.
pid_t start_bystander() {
  // Both ends close on exec. The child's copy of the write end therefore stays open until `sleep`
  // has replaced it, or until the child exits because exec failed.
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  char byte;
  // Nothing is ever written, so the read returns 0 once the last write end is closed. That is why
  // the parent closes its own copy first. A signal only restarts the read.
  while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {}
  ::close(ready[0]);
  // A failed fork returns -1 like a failed pipe, and the caller's check for a positive id covers
  // both.
  return pid;
}

// Builds a run folder whose record points at a live process that is not the agent, then checks
// that the reap clears the folder and leaves the process running.
TEST(AgentCommands, AReapLeavesAProcessThatReusedTheAgentsIdAlone) {
  std::string pattern = (fs::temp_directory_path() / "zarp-agent-reap-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const testing::RemovedAtExit world{pattern};
  ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
  // The run folder must lie where `agent_reap` will look, so the runtime variable is set before
  // the directory is resolved.
  const fs::path runtime = private_runtime_dir(config::kAppIdentifier).value();

  // The application that started the run has exited; the agent's id now
  // names another process, started later.
  const pid_t gone = ::fork();
  // `_exit` ends the child without running the test program's exit handlers. The parent then waits
  // for it, so its id no longer belongs to a process when the record is written.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const pid_t bystander = start_bystander();
  ASSERT_GT(bystander, 0);
  const std::string started = agent::folders::process_start_time(bystander).value_or("");
  ASSERT_FALSE(started.empty());
  const fs::path folder = agent::folders::run_folder_create(runtime, "abc123").value();
  // The record names the exited process as the application and the bystander as the agent. The
  // appended `0` makes the recorded start time differ from the real one, as `12345` differs from
  // `123450`, which is how a reused id is told apart.
  std::ofstream(folder / agent::folders::kOwnerFileName) << agent::folders::owner_record_text(
      {static_cast<uint32_t>(gone), static_cast<uint32_t>(bystander), started + "0"});

  CommandHarness h;
  auto reaped = h.call("agent_reap", Json{{"runId", "abc123"}});
  ASSERT_TRUE(reaped->resolved) << reaped->value.dump();
  // `gone` means a run folder was found but its agent was not running, as opposed to `none` for an
  // id without a folder.
  EXPECT_EQ(reaped->value, Json("gone"));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(::kill(bystander, 0), 0);  // not signalled
  ::kill(bystander, SIGKILL);
  ::waitpid(bystander, nullptr, 0);
}

}  // namespace
}  // namespace zarp::dispatch
