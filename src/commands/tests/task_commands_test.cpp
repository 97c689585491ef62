// tasks_request and reminders_request through the dispatcher: the operation
// lists are checked before any job starts, and a started job's answer comes
// back unchanged.
#include <gtest/gtest.h>

#include "command_harness.h"
#include "zarp/commands/task_commands.h"
#include "zarp/credentials/store.h"

namespace zarp::dispatch::testing {
namespace {

// Runs the task commands over a credential store of the test's own and counts the environments
// handed out, which shows whether a call got as far as a job.
struct TaskCommands : ::testing::Test {
  CommandHarness harness;
  std::filesystem::path folder = data_folder() / "task-command-credentials";
  // Built from the folder above, so it must stay declared after it: members are initialised in the
  // order of their declaration.
  credentials::CredentialStore store{folder};
  int environments = 0;  // how many jobs were given an environment

  void SetUp() override {
    // An empty registry replaces the harness's own, leaving just the task commands with the
    // environment made here.
    harness.registry = CommandRegistry();
    commands::register_task_commands(harness.registry, [this] {
      ++environments;
      tasks::TaskEnv env;
      env.store = &store;
      env.credential_service = "test.service";
      // A successful load that finds no document, as opposed to a failed one.
      env.load_document = [] { return Result<std::optional<Json>>(std::optional<Json>{}); };
      return env;
    });
  }

  std::pair<bool, Json> call(const std::string& name, const std::string& body) {
    auto responder = harness.call_text(name, body);
    return {responder->resolved, responder->value};
  }
};

TEST_F(TaskCommands, OperationListsAreCheckedBeforeAnyJob) {
  struct Case {
    const char* command;
    const char* body;
    const char* rejection;
  };
  // Actions are compared exactly: neither another case nor a leading space is forgiven. A missing
  // payload key is refused too, although an explicit null is accepted.
  const Case cases[] = {
      {"tasks_request", R"({"provider":"todoist","action":"Status","payload":null})", "Unknown task operation"},
      {"tasks_request", R"({"provider":"todoist","action":" status","payload":null})", "Unknown task operation"},
      {"reminders_request", R"({"action":"disconnect","payload":null})", "未知的提醒事项操作"},
      {"reminders_request", R"({"action":"lists","payload":{}})", "未知的提醒事项操作"},
      {"tasks_request", R"({"provider":"todoist","action":"status"})",
       "invalid args `payload` for command `tasks_request`: command tasks_request missing required key payload"},
  };
  for (const Case& c : cases) {
    auto [resolved, value] = call(c.command, c.body);
    EXPECT_FALSE(resolved) << c.body;
    EXPECT_EQ(value, c.rejection) << c.body;
  }
  // Just the start of the message and the offending name are checked, leaving the rest of its
  // wording free to change.
  auto [resolved, value] = call("tasks_request", R"({"provider":"asana","action":"status","payload":null})");
  EXPECT_FALSE(resolved);
  EXPECT_TRUE(value.get<std::string>().starts_with("invalid args `provider` for command `tasks_request`: ")) << value;
  EXPECT_NE(value.get<std::string>().find("asana"), std::string::npos);
  // None of the six refused calls asked for an environment, so no job was started for them.
  EXPECT_EQ(environments, 0);
}

TEST_F(TaskCommands, TheJobAnswersForEveryService) {
  auto [resolved, value] = call("tasks_request", R"({"provider":"dida","action":"status","payload":null})");
  EXPECT_TRUE(resolved);
  EXPECT_EQ(dump_json(value), R"({"connected":false,"hasClient":false})");
  // With the same empty store, hasClient is true here and false for dida, so the two services
  // answer differently.
  std::tie(resolved, value) = call("tasks_request", R"({"provider":"google-tasks","action":"status","payload":null})");
  EXPECT_EQ(dump_json(value), R"({"connected":false,"hasClient":true})");
  // create-project passes the command's list and is answered by the service's body.
  std::tie(resolved, value) =
      call("tasks_request", R"({"provider":"dida","action":"create-project","payload":{"account":""}})");
  EXPECT_FALSE(resolved);
  EXPECT_EQ(value, "Task account is unavailable; connect or unlock the credential store");
  // One environment for each of the three calls, the failed create-project included: its refusal
  // came from the job and not from the list check.
  EXPECT_EQ(environments, 3);
}

}  // namespace
}  // namespace zarp::dispatch::testing
