// Switching the status-line bridge on and off against a Claude Code
// configuration folder, and the script itself under /bin/sh.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "usage_test_env.h"
#include "zarp/agent/statusline/usage_bridge.h"
#include "zarp/base/child_process.h"

namespace zarp::agent::statusline {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string here, so the tests check existence separately with
// fs::exists.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The mask drops the file type but keeps the set-id and sticky bits, so comparing with 0700 also
// shows that none of those is set.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Gives each test its own root folder with a home that has an empty `.claude`, and a data folder
// path that does not exist yet, so the bridge has to make it. context_ points the bridge at both
// through env_ and data_, so the real home is not used.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a string it may change.
    std::string pattern = (fs::temp_directory_path() / "bridge-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // A quote in the data folder's path: the script and the command must
    // still name it exactly.
    data_ = root_ / "it's data" / std::string(usage::application_identifier());
    fs::create_directories(root_ / "home" / ".claude");
    env_["HOME"] = (root_ / "home").string();
    // Tests change env_ after this point and expect the context to see the new values.
    context_.env = usage::testing::env_from(env_);
    context_.data_folder = [this]() -> Result<fs::path> { return data_; };
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path claude() const { return root_ / "home" / ".claude"; }
  fs::path settings() const { return claude() / "settings.json"; }
  fs::path bridge() const { return data_ / "claude-statusline"; }
  void write_settings(const std::string& text) { std::ofstream(settings(), std::ios::binary) << text; }

  // Runs the installed status-line command as Claude Code does: /bin/sh -c
  // with the status input on standard input.
  ChildOutput run_status_line(const std::string& input) {
    // The command is taken from the settings file and not built again, so the run also tests its
    // quoting in JSON and for the shell.
    Json value = parse_json(read(settings())).value();
    ChildSpec spec{"/bin/sh", {"-c", value["statusLine"]["command"].get<std::string>()}};
    // A chained command that writes a relative name, such as seen.json, leaves its file here.
    spec.working_dir = root_;
    auto child = ChildProcess::start(spec);
    EXPECT_TRUE(child.ok());
    EXPECT_TRUE(child->write_input_and_close(input).ok());
    return child->finish().value();
  }

  fs::path root_, data_;
  usage::testing::EnvMap env_;
  usage::UsageContext context_;
};

TEST_F(Bridge, OnWithoutSettingsCreatesThemAndThePrivateFolder) {
  // The members are available, enabled and chained, in that order. The folder exists, so the
  // bridge can be switched on although there is no settings file.
  EXPECT_EQ(usage_bridge_status(context_), (UsageBridgeStatus{true, false, false}));
  // With an empty umask the modes checked below come from the bridge itself and not from a strict
  // umask of whoever runs the test. The umask belongs to the whole process, so it is put back at
  // once.
  mode_t before = ::umask(0);
  Result<UsageBridgeStatus> on = usage_bridge_apply(context_, true);
  ::umask(before);
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_EQ(*on, (UsageBridgeStatus{true, true, false}));
  EXPECT_EQ(dump_json(usage_bridge_status_json(*on)), R"({"available":true,"enabled":true,"chained":false})");
  std::string command = "'" + (bridge() / "bridge.sh").string() + "'";
  // Quoted by hand, so that shell_single_quote is not checked against itself.
  command.replace(command.find("it's"), 4, "it'\\''s");
  // dump_json adds the JSON escaping on top of the shell quoting, which doubles the backslash in
  // the file.
  EXPECT_EQ(read(settings()), "{\n  \"statusLine\": {\n    \"command\": " + dump_json(Json(command)) +
                                  ",\n    \"type\": \"command\"\n  }\n}\n");
  // There was no settings file, so there is nothing to back up.
  EXPECT_FALSE(fs::exists(claude() / "settings.json.zarp-calendar-backup"));
  EXPECT_EQ(mode_of(bridge()), 0700u);
  EXPECT_EQ(mode_of(bridge().parent_path()), 0700u) << "the data folder made on the way";
  EXPECT_EQ(mode_of(bridge() / "bridge.sh"), 0700u);
  EXPECT_EQ(mode_of(settings()), 0600u);
  // A null records that there was no status line, which tells switching off to remove the member
  // instead of restoring a value.
  EXPECT_EQ(read(bridge() / "original.json"), "null");

  // The script keeps the input (the shell drops trailing line feeds) and
  // prints nothing of its own.
  ChildOutput shown = run_status_line("{\"rate_limits\":{}}\n");
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.out, "");
  EXPECT_EQ(read(bridge() / "last.json"), "{\"rate_limits\":{}}");
  EXPECT_EQ(mode_of(bridge() / "last.json"), 0600u);

  // The only member is cut with the white space after it.
  ASSERT_TRUE(usage_bridge_apply(context_, false).ok());
  // The new member was put into `{}\n` on a line of its own, and its two spaces of indent stay
  // behind; the empty text it started from does not come back exactly.
  EXPECT_EQ(read(settings()), "{\n  }\n");
  EXPECT_FALSE(fs::exists(bridge() / "bridge.sh"));
  EXPECT_FALSE(fs::exists(bridge() / "last.json"));
}

TEST_F(Bridge, ChainsThePreviousCommandAndRestoresIt) {
  // The four-space layout, the loose spacing of the old value and the compact list in the tail
  // differ from what the bridge writes, so reformatting outside the value would show up.
  const std::string head = "{\n    \"model\": \"opus\",\n    \"statusLine\": ";
  const std::string old_value = R"({ "type":"command", "command": "cat > seen.json; printf 'my line'", "padding": 3 })";
  const std::string tail = ",\n    \"permissions\": {\"allow\": [\"Bash(ls)\"]}\n}\n";
  write_settings(head + old_value + tail);

  Result<UsageBridgeStatus> on = usage_bridge_apply(context_, true);
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_EQ(*on, (UsageBridgeStatus{true, true, true}));
  // The command is kept twice: as plain text for the script to run, and within the whole old value
  // as JSON for switching off.
  EXPECT_EQ(read(bridge() / "original-command"), "cat > seen.json; printf 'my line'");
  EXPECT_EQ(read(bridge() / "original.json"),
            R"({"type":"command","command":"cat > seen.json; printf 'my line'","padding":3})");
  EXPECT_EQ(read(claude() / "settings.json.zarp-calendar-backup"), head + old_value + tail);
  // Only the member's value changed: the rest is byte for byte as before.
  std::string now = read(settings());
  ASSERT_EQ(now.substr(0, head.size()), head);
  ASSERT_EQ(now.substr(now.size() - tail.size()), tail);
  Json value = parse_json(now).value()["statusLine"];
  // Members other than type and command are carried over from the old value.
  EXPECT_EQ(value["padding"], 3);
  EXPECT_EQ(value["type"], "command");

  // seen.json shows that the chained command got the same input as last.json, and its printed line
  // comes through as the output of the bridge.
  ChildOutput shown = run_status_line("{\"model\":{\"id\":\"opus\"}}");
  EXPECT_EQ(shown.out, "my line") << shown.err;
  EXPECT_EQ(read(root_ / "seen.json"), "{\"model\":{\"id\":\"opus\"}}");
  EXPECT_EQ(read(bridge() / "last.json"), "{\"model\":{\"id\":\"opus\"}}");

  // Switching on again changes nothing in the settings.
  ASSERT_TRUE(usage_bridge_apply(context_, true).ok());
  EXPECT_EQ(read(settings()), now);

  Result<UsageBridgeStatus> off = usage_bridge_apply(context_, false);
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_EQ(*off, (UsageBridgeStatus{true, false, false}));
  // The old value comes back sorted and laid out one level deep.
  EXPECT_EQ(read(settings()), head +
                                  "{\n    \"command\": \"cat > seen.json; printf 'my line'\",\n    \"padding\": 3,\n"
                                  "    \"type\": \"command\"\n  }" +
                                  tail);
  for (const char* gone : {"bridge.sh", "original-command", "original.json", "last.json"})
    EXPECT_FALSE(fs::exists(bridge() / gone)) << gone;

  // The first backup stays for good.
  write_settings("{\"statusLine\": null}");
  ASSERT_TRUE(usage_bridge_apply(context_, true).ok());
  // The settings were different at this second switching on, yet the backup still has the text
  // from the first.
  EXPECT_EQ(read(claude() / "settings.json.zarp-calendar-backup"), head + old_value + tail);
  ASSERT_TRUE(usage_bridge_apply(context_, false).ok());
  EXPECT_EQ(read(settings()), "{}");
}

TEST_F(Bridge, RefusalsLeaveTheSettingsUntouched) {
  // A value that is not an object, an object without a command, a member given twice, JSON that is
  // cut off, and an array that only contains the name.
  const struct {
    std::string settings;
    std::string_view text;
  } cases[] = {
      {R"({"statusLine": "echo hi"})", errors::kUnsupportedStatusLine},
      {R"({"statusLine": {"type": "command"}})", errors::kUnsupportedStatusLine},
      {R"({"statusLine": null, "statusLine": null})", errors::kDuplicateStatusLine},
      {R"({"a": )", errors::kSettingsNotJson},
      {R"(["statusLine"])", errors::kSettingsNotObject},
  };
  for (const auto& c : cases) {
    write_settings(c.settings);
    Result<UsageBridgeStatus> on = usage_bridge_apply(context_, true);
    ASSERT_FALSE(on.ok()) << c.settings;
    EXPECT_EQ(on.error(), c.text) << c.settings;
    EXPECT_EQ(read(settings()), c.settings);
    // The refusal comes before the step that makes the backup.
    EXPECT_FALSE(fs::exists(claude() / "settings.json.zarp-calendar-backup"));
  }
  // CLAUDE_CONFIG_DIR takes precedence over HOME. The folder it names does not exist, so the
  // bridge is not even available.
  env_["CLAUDE_CONFIG_DIR"] = (root_ / "nowhere").string();
  EXPECT_EQ(usage_bridge_apply(context_, true).error(), errors::kNoClaudeConfig);
  EXPECT_EQ(usage_bridge_status(context_), (UsageBridgeStatus{false, false, false}));
  // With neither variable set there is no folder to look in, which is a different error from a
  // folder that is absent.
  env_.clear();
  EXPECT_EQ(usage_bridge_apply(context_, true).error(), errors::kNoHome);
}

TEST_F(Bridge, OffWithoutABackupOfTheOldLineRefuses) {
  ASSERT_TRUE(usage_bridge_apply(context_, true).ok());
  // Without this file the bridge cannot know whether there was an old status line, so switching
  // off refuses rather than drop one.
  fs::remove(bridge() / "original.json");
  std::string on = read(settings());
  EXPECT_EQ(usage_bridge_apply(context_, false).error(), errors::kBackupMissing);
  // Valid JSON, but neither an object to restore nor the null that stands for no status line; the
  // `{` below does not parse at all.
  std::ofstream(bridge() / "original.json") << "[1]";
  EXPECT_EQ(usage_bridge_apply(context_, false).error(), errors::kBackupInvalid);
  std::ofstream(bridge() / "original.json") << "{";
  EXPECT_EQ(usage_bridge_apply(context_, false).error(), errors::kBackupNotJson);
  // After three refusals the bridge's status line is still in place.
  EXPECT_EQ(read(settings()), on);
}

TEST_F(Bridge, SettingsChangedSinceTheReadAreNotReplaced) {
  write_settings("{\"model\": \"sonnet\"}");
  // The last argument is the text the caller believes is on disk. It says opus where the file says
  // sonnet, as if someone had edited the file in between.
  Status refused = claude_settings_write(claude(), "{\"mine\": 1}", "{\"model\": \"opus\"}");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), errors::kSettingsChanged);
  EXPECT_EQ(read(settings()), "{\"model\": \"sonnet\"}");
  // Listing the folder would also reveal a temporary file, whose random name the test cannot know.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(claude())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"settings.json"}) << "the temporary file is gone";
  // Now the expected text matches the file, so the replacement goes through.
  ASSERT_TRUE(claude_settings_write(claude(), "{\"mine\": 1}", "{\"model\": \"sonnet\"}").ok());
  EXPECT_EQ(read(settings()), "{\"mine\": 1}");
}

}  // namespace
}  // namespace zarp::agent::statusline
