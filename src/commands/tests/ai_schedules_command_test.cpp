// ai_schedules through the dispatcher: the folders come from HOME, CODEX_HOME
// and XDG_CONFIG_HOME (each test runs in a process of its own).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "command_harness.h"

namespace zarp::dispatch {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;

// Puts an environment variable back as it was when the test ends.
struct KeptVariable {
  // Copies the value into a string, since the pointer from getenv may no longer hold after a later
  // setenv. An unset variable leaves the optional empty, which keeps it apart from one set to an
  // empty text.
  explicit KeptVariable(const char* name) : name(name) {
    if (const char* value = std::getenv(name)) before = value;
  }
  ~KeptVariable() {
    if (before) ::setenv(name, before->c_str(), 1);
    else ::unsetenv(name);
  }
  const char* name;
  std::optional<std::string> before;
};

TEST(AiSchedulesCommand, WithoutAHomeFolderItFails) {
  // Must come before the unsetenv, or there would be no old value left to keep.
  KeptVariable home("HOME");
  ::unsetenv("HOME");
  CommandHarness h;
  auto answer = h.call("ai_schedules", Json::object());
  EXPECT_FALSE(answer->resolved);
  EXPECT_EQ(answer->value, Json("AI_SCHEDULES_HOME"));
}

TEST(AiSchedulesCommand, ListsClaudesTasksThenCodexsAutomations) {
  const fs::path home = testing::data_folder() / "home";
  const auto write = [](const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  // Lies under .config in the home folder because XDG_CONFIG_HOME is unset below; the Codex file
  // lies under the folder that CODEX_HOME names.
  write(home / ".config/Claude/claude-code-sessions/s1/t1/scheduled-tasks.json",
        R"({"scheduledTasks": [{"id": "digest", "displayName": "Digest", "cronExpression": "0 9 * * 1-5"}]})");
  write(home / "codex-home/automations/nightly/automation.toml", "id = \"nightly\"\nstatus = \"PAUSED\"\n");
  // The elements are built in place, so no temporary is destroyed early and puts a variable back
  // during the test.
  KeptVariable kept[] = {KeptVariable("HOME"), KeptVariable("XDG_CONFIG_HOME"), KeptVariable("CODEX_HOME")};
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("CODEX_HOME", (home / "codex-home").c_str(), 1);
  CommandHarness h;
  auto answer = h.call("ai_schedules", Json::object());
  ASSERT_TRUE(answer->resolved) << answer->value.dump();
  // The dumped text also fixes the order of the fields. The Codex file gives no name, so its id
  // stands in, and PAUSED becomes enabled false.
  EXPECT_EQ(answer->value.dump(),
            R"([{"source":"claude","id":"digest","name":"Digest","cron":"0 9 * * 1-5","rrule":null,"enabled":true,)"
            R"("lastRunAt":null},{"source":"codex","id":"nightly","name":"nightly","cron":null,"rrule":null,)"
            R"("enabled":false,"lastRunAt":null}])");
}

}  // namespace
}  // namespace zarp::dispatch
