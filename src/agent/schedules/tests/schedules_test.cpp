// The scan of other agent programs' scheduled automations over folders made
// for each test, laid out as Claude's desktop app and Codex lay out theirs.
#include "zarp/agent/schedules.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace zarp::agent {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary folder whose "claude" and "codex" subfolders are handed to the
// scan directly, so the user's real home folder and environment play no part.
class Schedules : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarp-schedules-XXXXXX").string();
    // mkdtemp overwrites the X's in place, which is why it gets the string's own writable buffer
    // and why root is taken from pattern only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }

  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is on file
    // before a scan opens it. It would not create missing folders itself, hence the line above.
    std::ofstream(root / relative) << text;
  }
  // `tasks` is the inside of the array, one or more objects separated by commas. Tests that need a
  // broken or different outer shape call write instead.
  void claude_file(const std::string& relative, const std::string& tasks) {
    write(fs::path("claude") / relative, R"({"scheduledTasks": [)" + tasks + "]}");
  }
  std::vector<AgentSchedule> scan() { return scan_agent_schedules(root / "claude", root / "codex"); }
  // The source prefix keeps equal ids of the two programs distinguishable in the expected lists.
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& s : scan()) out.push_back(s.source + ":" + s.id);
    return out;
  }

  fs::path root;
};

TEST_F(Schedules, NothingThereIsAnEmptyList) { EXPECT_TRUE(scan().empty()); }

TEST_F(Schedules, ClaudeFilesAreReadTwoFolderLevelsDownOnly) {
  claude_file("claude-code-sessions/scheduled-tasks.json", R"({"id": "depth0"})");
  claude_file("claude-code-sessions/a/scheduled-tasks.json", R"({"id": "depth1"})");
  claude_file("claude-code-sessions/a/b/scheduled-tasks.json", R"({"id": "depth2"})");
  claude_file("claude-code-sessions/a/b/c/scheduled-tasks.json", R"({"id": "depth3"})");
  // Right depth but wrong file name, so this one must be passed over as well.
  claude_file("claude-code-sessions/a/b/other.json", R"({"id": "other name"})");
  EXPECT_EQ(ids(), std::vector<std::string>{"claude:depth2"});
}

TEST_F(Schedules, OrderAndDuplicates) {
  // Folders in ascending path order; the first file naming a task id keeps it.
  claude_file("local-agent-mode-sessions/a/a/scheduled-tasks.json", R"({"id": "shared"}, {"id": "local"})");
  // Created before folder b but read after it, since the scan sorts the folders. Reading goes b/a,
  // z/z, then local-agent-mode-sessions a/a, which adds only "local" because "shared" is already
  // known.
  claude_file("claude-code-sessions/z/z/scheduled-tasks.json", R"({"id": "late", "displayName": "From z"})");
  claude_file("claude-code-sessions/b/a/scheduled-tasks.json",
              R"({"id": "late", "displayName": "From b"}, {"id": "shared"})");
  write("codex/automations/2/automation.toml", "id = \"shared\"\n");
  write("codex/automations/1/automation.toml", "id = \"shared\"\n");
  EXPECT_EQ(ids(),
            (std::vector<std::string>{"claude:late", "claude:shared", "claude:local", "codex:shared", "codex:shared"}));
  // The name shows which copy survived; the id alone would be the same for both.
  EXPECT_EQ(scan()[0].name, "From b");
}

TEST_F(Schedules, ClaudeTaskFields) {
  claude_file("claude-code-sessions/s/1/scheduled-tasks.json", R"(
    {"id": "full", "displayName": "Morning digest", "cronExpression": "0 9 * * 1-5", "enabled": true,
     "lastRunAt": "2026-12-16T09:00:02.123Z", "prompt": "ignored"},
    {"id": "off", "enabled": false},
    {"id": "text false", "enabled": "false", "displayName": ""},
    {"id": "null", "enabled": null, "cronExpression": 5, "lastRunAt": 7})");
  // Compares whole records, so an unexpected value in any field fails. The initializers are
  // positional and follow the field order of AgentSchedule.
  EXPECT_EQ(scan(),
            (std::vector<AgentSchedule>{
                {"claude", "full", "Morning digest", "0 9 * * 1-5", std::nullopt, true, "2026-12-16T09:00:02.123Z"},
                {"claude", "off", "off", std::nullopt, std::nullopt, false, std::nullopt},
                {"claude", "text false", "text false", std::nullopt, std::nullopt, true, std::nullopt},
                {"claude", "null", "null", std::nullopt, std::nullopt, true, std::nullopt},
            }));
}

// Results are matched to cases by index, which works only while the folder names ascend in the
// order of the array. A new case needs a folder name that sorts after "f".
TEST_F(Schedules, CodexAutomationFields) {
  struct Case {
    const char* folder;
    const char* toml;
    bool enabled;
  } cases[] = {
      {"a", "id = \"a\"\nstatus = \"ACTIVE\"\nname = \"Nightly triage\"\nrrule = \"FREQ=DAILY;BYHOUR=2\"\n", true},
      {"b", "id = \"b\"\nstatus = \"active\"\n", true},
      {"c", "id = \"c\"\nstatus = \"Active\"\n", true},
      {"d", "id = \"d\"\nstatus = \"PAUSED\"\n", false},
      {"e", "id = \"e\"\n", true},
      {"f", "id = \"f\"\nstatus = 1\nname = \"\"\n", true},
  };
  for (const auto& c : cases) write(fs::path("codex/automations") / c.folder / "automation.toml", c.toml);
  const auto found = scan();
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(found.size(), std::size(cases));
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].enabled, cases[i].enabled) << cases[i].folder;
  EXPECT_EQ(found[0],
            (AgentSchedule{"codex", "a", "Nightly triage", std::nullopt, "FREQ=DAILY;BYHOUR=2", true, std::nullopt}));
  // Cases "e" and "f" cover both ways to fall back to the id: no name at all, and an empty one.
  EXPECT_EQ(found[4].name, "e");
  EXPECT_EQ(found[5].name, "f");
}

TEST_F(Schedules, WhatCannotBeReadIsLeftOutWithoutFailingTheScan) {
  // Bad entries inside a well-formed file: an object without an id, a number in place of an
  // object, and an id that is not text.
  claude_file("claude-code-sessions/a/1/scheduled-tasks.json", R"({"displayName": "no id"}, 3, {"id": 4})");
  write("claude/claude-code-sessions/a/2/scheduled-tasks.json", "{not json");
  write("claude/claude-code-sessions/a/3/scheduled-tasks.json", R"([{"id": "root is an array"}])");
  write("claude/claude-code-sessions/a/4/scheduled-tasks.json", R"({"scheduledTasks": {"id": "not an array"}})");
  // An ordinary literal, not a raw one, so that \xff becomes the single byte 0xFF, which cannot
  // occur in UTF-8.
  write("claude/claude-code-sessions/a/5/scheduled-tasks.json", "{\"scheduledTasks\": [{\"id\": \"\xff\"}]}");
  fs::create_directories(root / "claude/claude-code-sessions/a/6/scheduled-tasks.json");  // a folder, not a file
  // Sorts after the unusable files, so finding it shows that the scan went on past them.
  claude_file("claude-code-sessions/a/7/scheduled-tasks.json", R"({"id": "kept"})");
  write("codex/automations/1/automation.toml", "name = \"no id\"\n");
  write("codex/automations/2/automation.toml", "id = [unterminated\n");
  write("codex/automations/3/automation.toml", "id = 42\n");
  write("codex/automations/4/automation.toml", "id = \"kept\"\n");
  EXPECT_EQ(ids(), (std::vector<std::string>{"claude:kept", "codex:kept"}));
}

TEST_F(Schedules, LinkedFilesAndFoldersAreFollowed) {
  // Lies outside both session folders, so it can be reached only through the link, which stands in
  // for the second folder level.
  claude_file("elsewhere/scheduled-tasks.json", R"({"id": "linked"})");
  fs::create_directories(root / "claude/claude-code-sessions/a");
  fs::create_directory_symlink(root / "claude/elsewhere", root / "claude/claude-code-sessions/a/link");
  EXPECT_EQ(ids(), std::vector<std::string>{"claude:linked"});
}

// Compares the dumped text, not parsed values, so that the member order and the explicit nulls are
// checked too.
TEST(ScheduleList, MembersInTheirOrderWithNulls) {
  const auto json =
      agent_schedules_to_json({{"claude", "t1", "Digest", "0 9 * * *", std::nullopt, false, "2026-12-16T09:00:00Z"},
                               {"codex", "a1", "a1", std::nullopt, "FREQ=WEEKLY", true, std::nullopt}});
  EXPECT_EQ(json.dump(),
            R"([{"source":"claude","id":"t1","name":"Digest","cron":"0 9 * * *","rrule":null,"enabled":false,)"
            R"("lastRunAt":"2026-12-16T09:00:00Z"},{"source":"codex","id":"a1","name":"a1","cron":null,)"
            R"("rrule":"FREQ=WEEKLY","enabled":true,"lastRunAt":null}])");
}

// These functions only build paths, so none of the folders has to exist, and the environment
// values are passed as arguments without touching the process environment.
TEST(ScheduleFolders, ClaudesAndCodexsHomes) {
  EXPECT_EQ(claude_folder("/home/u", nullptr), fs::path("/home/u/.config/Claude"));
  EXPECT_EQ(claude_folder("/home/u", "/xdg/config"), fs::path("/xdg/config/Claude"));
  EXPECT_EQ(claude_folder("/home/u", "relative/config"), fs::path("/home/u/.config/Claude"));
  EXPECT_EQ(codex_home("/home/u", nullptr), fs::path("/home/u/.codex"));
  EXPECT_EQ(codex_home("/home/u", "/opt/codex"), fs::path("/opt/codex"));
}

}  // namespace
}  // namespace zarp::agent
