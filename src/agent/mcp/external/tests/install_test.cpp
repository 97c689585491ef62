// Installing a connection into MCP clients' settings: the merges as tables of
// cases, whole installations in a temporary home, and the real Claude Code
// and Codex programs listing what was installed (Claude Code also connecting
// through the launcher, the relay and a real gateway).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "front_end_stand_in.h"
#include "zarp/base/child_process.h"
#include "zarp/checkout/paths.h"
#include "zarp/external_mcp/connection.h"
#include "zarp/external_mcp/gateway.h"
#include "zarp/external_mcp/install.h"
#include "zarp/testing/files.h"
#include "zarp/testing/peers.h"

namespace zarp::external_mcp {
namespace {

namespace fs = std::filesystem;

// The merge tests pass settings as text and only compare these paths, so nothing has to exist at
// them.
const Json kEntry = Json::parse(
    R"({"args":["--connection","/d/external-mcp/c-1.json"],"command":"/d/external-mcp/zarp-calendar-mcp"})");

using zarp::test_support::file_text;
using zarp::test_support::mode_of;
// Counts direct children only, subfolders included; the folder must exist, or the iterator throws.
size_t files_in(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(McpInstallMerge, JsonSettings) {
  // The exact text of a settings file that holds just this entry: two-space indent, sorted members
  // and a line feed at the end.
  const std::string added = R"({
  "mcpServers": {
    "zarp-calendar-c1": {
      "args": [
        "--connection",
        "/d/external-mcp/c-1.json"
      ],
      "command": "/d/external-mcp/zarp-calendar-mcp"
    }
  }
}
)";
  struct Case {
    const char* what;
    std::optional<std::string> previous;
    std::string expected;  // "=": unchanged; text starting with "!": that failure
  } cases[] = {
      {"no file", std::nullopt, added},
      {"white space only", " \n\t ", added},
      {"other settings and servers are kept, members sorted",
       R"({"zeta":{"b":1.0,"a":[true,null]},"mcpServers":{"other":{"command":"x"}},"alpha":"é"})",
       R"({
  "alpha": "é",
  "mcpServers": {
    "other": {
      "command": "x"
    },
    "zarp-calendar-c1": {
      "args": [
        "--connection",
        "/d/external-mcp/c-1.json"
      ],
      "command": "/d/external-mcp/zarp-calendar-mcp"
    }
  },
  "zeta": {
    "a": [
      true,
      null
    ],
    "b": 1.0
  }
}
)"},
      {"the same entry in another member order",
       R"({"mcpServers":{"zarp-calendar-c1":{"command":"/d/external-mcp/zarp-calendar-mcp","args":["--connection","/d/external-mcp/c-1.json"]}}})",
       "="},
      {"the same name with other args",
       R"({"mcpServers":{"zarp-calendar-c1":{"command":"/d/external-mcp/zarp-calendar-mcp","args":["--connection","/d/other.json"]}}})",
       std::string("!") + errors::kEntryDiffers},
      {"the same name with an extra member",
       R"({"mcpServers":{"zarp-calendar-c1":{"command":"/d/external-mcp/zarp-calendar-mcp","args":["--connection","/d/external-mcp/c-1.json"],"env":{}}}})",
       std::string("!") + errors::kEntryDiffers},
      {"an array", "[]", std::string("!") + errors::kClientConfigNotObject},
      {"comments", "{// mine\n}", std::string("!") + errors::kInvalidClientConfig},
      {"a trailing comma", R"({"a":1,})", std::string("!") + errors::kInvalidClientConfig},
      {"mcpServers not an object", R"({"mcpServers":[]})", std::string("!") + errors::kInvalidMcpServers},
  };
  // A merge has three outcomes: an error, an empty optional when the entry is already there, or
  // the full new text. The prefix of `expected` picks which one is checked.
  for (const auto& c : cases) {
    auto merged = merge_json_settings(c.previous, "zarp-calendar-c1", kEntry);
    if (c.expected.starts_with("!")) {
      ASSERT_FALSE(merged.ok()) << c.what;
      EXPECT_EQ(merged.error(), c.expected.substr(1)) << c.what;
    } else {
      ASSERT_TRUE(merged.ok()) << c.what << ": " << merged.error();
      // value_or keeps a wrongly empty result from throwing: the comparison then fails and shows
      // "unchanged" beside the expected text.
      if (c.expected == "=") EXPECT_FALSE(merged->has_value()) << c.what;
      else EXPECT_EQ(merged->value_or("unchanged"), c.expected) << c.what;
    }
  }
}

TEST(McpInstallMerge, CodexSettings) {
  // The table is appended after one line feed, whatever came before. Text that already ends in a
  // line feed thus gets a blank line before the table, `model = "o3"` without one just has its
  // line finished, and a missing file starts with an empty line.
  const std::string table =
      "[mcp_servers.zarp-calendar-c1]\nargs = [\"--connection\", \"/d/external-mcp/c-1.json\"]\n"
      "command = \"/d/external-mcp/zarp-calendar-mcp\"\n";
  struct Case {
    const char* what;
    std::optional<std::string> previous;
    std::string expected;
  } cases[] = {
      {"no file", std::nullopt, "\n" + table},
      {"other tables stay byte for byte", "model = \"o3\"   # mine\n\n[profiles.x]\nmodel=\"y\"\n",
       "model = \"o3\"   # mine\n\n[profiles.x]\nmodel=\"y\"\n\n" + table},
      {"no line feed at the end", "model = \"o3\"", "model = \"o3\"\n" + table},
      {"the same entry in another key order",
       "[mcp_servers.zarp-calendar-c1]\ncommand = '/d/external-mcp/zarp-calendar-mcp'\n"
       "args = ['--connection', '/d/external-mcp/c-1.json']\n",
       "="},
      {"the same entry as an inline table",
       "mcp_servers = { zarp-calendar-c1 = { args = [\"--connection\", \"/d/external-mcp/c-1.json\"], command = "
       "\"/d/external-mcp/zarp-calendar-mcp\" } }\n",
       "="},
      {"another command", "[mcp_servers.zarp-calendar-c1]\ncommand = \"/x\"\nargs = []\n",
       std::string("!") + errors::kEntryDiffers},
      {"an empty inline mcp_servers", "mcp_servers = {}\n", std::string("!") + errors::kCannotSafelyAdd},
      {"mcp_servers of another kind", "mcp_servers = 1\n", std::string("!") + errors::kCannotSafelyAdd},
      {"not TOML", "model = \n", std::string("!") + errors::kInvalidCodexConfig},
  };
  // Unlike the JSON merge, which lays the whole document out afresh, this one must leave the old
  // text as it is, comments and spacing included. Entries are still compared by meaning: single
  // quotes, another key order or an inline table count as the same entry.
  for (const auto& c : cases) {
    auto merged = merge_codex_settings(c.previous, "zarp-calendar-c1", kEntry);
    if (c.expected.starts_with("!")) {
      ASSERT_FALSE(merged.ok()) << c.what;
      EXPECT_EQ(merged.error(), c.expected.substr(1)) << c.what;
    } else {
      ASSERT_TRUE(merged.ok()) << c.what << ": " << merged.error();
      if (c.expected == "=") EXPECT_FALSE(merged->has_value()) << c.what;
      else EXPECT_EQ(merged->value_or("unchanged"), c.expected) << c.what;
    }
  }
  // Paths that need escaping still parse back to the entry.
  Json odd = kEntry;
  // Holds an apostrophe, double quotes, a backslash and a real tab, so neither a single-quoted
  // TOML string nor an unescaped double-quoted one can carry it.
  odd["command"] = "/d/it's \"quoted\"\\\ttab/zarp-calendar-mcp";
  auto merged = merge_codex_settings(std::nullopt, "zarp-calendar-c1", odd);
  ASSERT_TRUE(merged.ok()) << merged.error();
  // The second merge reads the first one's output. It reports no change only if the escaped
  // command parses back to the same string.
  EXPECT_FALSE(merge_codex_settings(*merged, "zarp-calendar-c1", odd)->has_value());
}

// Whole installations: a connection in a data folder, clients' settings in a
// temporary home.
class McpInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarp-mcp-install-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, so root_ can be taken from it only after
    // this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    home_ = root_ / "home";
    fs::create_directories(home_);
    env_["HOME"] = home_.string();
    // Both callbacks read the members when they are called, not now, so a test or derived fixture
    // can still change executable_ after SetUp.
    services_.data_folder = [this]() -> Result<fs::path> { return root_ / "data"; };
    services_.executable = [this]() -> Result<fs::path> { return executable_; };
    // Makes the connection that every install() below refers to; its record is the c-1.json named
    // in entry().
    ASSERT_TRUE(external_mcp_credential(services_, "c-1").ok());
  }
  void TearDown() override { fs::remove_all(root_); }

  // Looks names up in env_ alone, so the developer's own HOME or CODEX_HOME cannot leak in. An
  // absent name gives nullptr, as with getenv. The pointer refers to the string in the map and
  // lasts until that value is changed or the fixture goes.
  Getenv getenv_fn() {
    return [this](const char* name) -> const char* {
      auto it = env_.find(name);
      return it == env_.end() ? nullptr : it->second.c_str();
    };
  }
  // Settings locations depend on env_, so a test has to set its variables before calling this.
  Result<Json> install(const std::string& client) {
    return external_mcp_install(services_, "c-1", client, getenv_fn());
  }
  // The entry an install should have written, built from the launcher and record paths in the data
  // folder.
  Json entry() {
    const fs::path dir = root_ / "data" / "external-mcp";
    return mcp_server_entry_json(dir / "zarp-calendar-mcp", dir / "c-1.json");
  }

  fs::path root_, home_;
  // An existing program is enough for tests that only look at settings files; the real-client
  // fixture puts the relay here.
  fs::path executable_ = "/usr/bin/true";
  std::map<std::string, std::string> env_;
  McpServices services_;
};

TEST_F(McpInstall, CursorFolderIsMadeAndASecondInstallChangesNothing) {
  auto first = install("cursor");
  ASSERT_TRUE(first.ok()) << first.error();
  const fs::path file = home_ / ".cursor" / "mcp.json";
  // The whole answer is compared as text, so an extra member would fail too. `backup` is null
  // because there was no earlier file to keep.
  EXPECT_EQ(dump_json(*first), R"({"backup":null,"changed":true,"path":")" + file.string() + "\"}");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(home_ / ".cursor"), 0700u);
  auto written = parse_json(file_text(file)).value();
  EXPECT_EQ(written.size(), 1u);
  EXPECT_TRUE(json_equal(written.at("mcpServers").at("zarp-calendar-c1"), entry()));

  auto second = install("cursor");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(dump_json(*second), R"({"backup":null,"changed":false,"path":")" + file.string() + "\"}");
  EXPECT_EQ(files_in(file.parent_path()), 1u) << "no backup of an unchanged file";
  // Client names must match in full: "claude" is refused although "claude-code" and
  // "claude-desktop" are accepted.
  EXPECT_EQ(install("claude").error(), errors::kUnknownClient);
}

TEST_F(McpInstall, ClaudeDesktopKeepsEverythingAndBacksUpTheOldText) {
  // Moves the settings folder from the home to root_/config, which also covers the lookup of this
  // variable.
  env_["XDG_CONFIG_HOME"] = (root_ / "config").string();
  const fs::path folder = root_ / "config" / "Claude";
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  const fs::path file = folder / "claude_desktop_config.json";
  // The uneven layout matters: the backup must match it byte for byte, while the settings file
  // itself is written in a new layout.
  const std::string old_text = "{\"theme\": \"dark\",\n \"mcpServers\": {\"files\": {\"command\": \"fs\"}}}\n";
  std::ofstream(file) << old_text;
  ::chmod(file.c_str(), 0644);

  auto answer = install("claude-desktop");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->at("changed").get<bool>());
  const fs::path backup = answer->at("backup").get<std::string>();
  EXPECT_EQ(backup.parent_path(), folder);
  const std::string name = backup.filename().string();
  // The prefix "claude_desktop_config." has 22 characters and ".backup" has 7, which leaves 64 for
  // the part between them, 93 in all.
  EXPECT_TRUE(name.starts_with("claude_desktop_config.") && name.ends_with(".backup") && name.size() == 22 + 64 + 7)
      << name;
  EXPECT_EQ(file_text(backup), old_text);
  EXPECT_EQ(mode_of(backup), 0600u);
  EXPECT_EQ(mode_of(file), 0600u) << "0644 before";
  EXPECT_EQ(mode_of(folder), 0755u) << "another program's folder keeps its mode";
  auto written = parse_json(file_text(file)).value();
  EXPECT_EQ(written.at("theme"), "dark");
  EXPECT_EQ(written.at("mcpServers").at("files").at("command"), "fs");
  EXPECT_TRUE(json_equal(written.at("mcpServers").at("zarp-calendar-c1"), entry()));
  // These 19 characters show both the indent and the sorting: "mcpServers" now comes first, though
  // "theme" led the old text.
  EXPECT_EQ(file_text(file).substr(0, 19), "{\n  \"mcpServers\": {");

  // The same name with another entry: nothing is written, not even a backup.
  std::ofstream(file) << R"({"mcpServers":{"zarp-calendar-c1":{"command":"other","args":[]}}})";
  // Taken after the first install, so its backup is already counted and only a new file would
  // change the number.
  const size_t files = files_in(folder);
  EXPECT_EQ(install("claude-desktop").error(), errors::kEntryDiffers);
  EXPECT_EQ(files_in(folder), files);
  EXPECT_EQ(file_text(file), R"({"mcpServers":{"zarp-calendar-c1":{"command":"other","args":[]}}})");
}

TEST_F(McpInstall, SettingsFilesThatAreNotSafeToReadAreRefused) {
  const fs::path file = home_ / ".claude.json";
  // Spaces after the closing brace are valid JSON, so this is a proper empty object of exactly the
  // largest accepted size. The same text with one more space is refused below, which pins the
  // limit to the byte.
  std::string exact = "{}" + std::string(kMaxClientConfigBytes - 2, ' ');
  std::ofstream(file) << exact;
  auto fits = install("claude-code");
  ASSERT_TRUE(fits.ok()) << fits.error();
  // The backup's size shows that the file was read to its end and not cut short.
  EXPECT_EQ(file_text(fits->at("backup").get<std::string>()).size(), kMaxClientConfigBytes);

  std::ofstream(file) << exact << " ";
  EXPECT_EQ(install("claude-code").error(), errors::kUnsafeClientConfig);
  // create_symlink fails if the name is taken, so the oversized file has to go first.
  fs::remove(file);
  std::ofstream(root_ / "real.json") << "{}";
  // The target is small, valid JSON, so only the link itself can be the reason for the refusal.
  // The target must also stay unchanged.
  fs::create_symlink(root_ / "real.json", file);
  EXPECT_EQ(install("claude-code").error(), errors::kUnsafeClientConfig);
  EXPECT_EQ(file_text(root_ / "real.json"), "{}");
  // Without this, the next stream would follow the link and write into real.json.
  fs::remove(file);
  // The byte 0xff never occurs in UTF-8. The error is the one for a failed read, not the one for
  // invalid JSON, although the structure around the byte is well formed.
  std::ofstream(file) << "{\"a\":\"\xff\"}";
  EXPECT_EQ(install("claude-code").error(), errors::kCannotReadClientConfig);
}

TEST_F(McpInstall, CodexHomeIsCreatedAndClaudeCodeFollowsItsConfigFolder) {
  // Neither level exists yet, so the install has to make both.
  env_["CODEX_HOME"] = (root_ / "codex-home" / "nested").string();
  auto codex = install("codex");
  ASSERT_TRUE(codex.ok()) << codex.error();
  EXPECT_EQ(codex->at("path"), (root_ / "codex-home" / "nested" / "config.toml").string());
  EXPECT_TRUE(codex->at("backup").is_null());

  env_["CLAUDE_CONFIG_DIR"] = (root_ / "claude-config").string();
  auto claude = install("claude-code");
  ASSERT_TRUE(claude.ok()) << claude.error();
  EXPECT_EQ(claude->at("path"), (root_ / "claude-config" / ".claude.json").string());
  // The configured folder replaces the home and is not used in addition to it.
  EXPECT_FALSE(fs::exists(home_ / ".claude.json"));
}

// The real programs, from the test-only npm folder.
const fs::path kPeers = zarp::checkout::source_path(ZARP_AGENT_PEERS_DIR);
// npm puts the commands of installed packages in this folder.
const fs::path kPeerBin = kPeers / "node_modules" / ".bin";

// Runs the installed clients against the settings that install() wrote. Their configuration
// folders lie below root_, so the user's own settings are neither read nor changed.
class McpInstallRealClients : public McpInstall {
 protected:
  void SetUp() override {
    ZARP_REQUIRE_PEER(fs::exists(kPeerBin / "claude"))
        << "Claude Code in " << kPeerBin.string() << " (scripts/bootstrap installs it)";
    ZARP_REQUIRE_PEER(fs::exists(kPeerBin / "codex"))
        << "Codex in " << kPeerBin.string() << " (scripts/bootstrap installs it)";
    // Has to come before the lines below: root_ is empty until the base fixture has made the
    // temporary folder.
    McpInstall::SetUp();
    // The launcher must lead to a program that really speaks to the gateway, because Claude Code
    // starts it.
    executable_ = zarp::checkout::build_path(ZARP_TEST_RELAY);
    fs::create_directories(root_ / "work");
    env_["CODEX_HOME"] = (root_ / "codex-home").string();
    env_["CLAUDE_CONFIG_DIR"] = (root_ / "claude-config").string();
  }

  ChildOutput run(const std::string& program, const std::vector<std::string>& args) {
    ChildSpec spec;
    spec.program = kPeerBin / program;
    spec.args = args;
    spec.working_dir = root_ / "work";
    // With no input to read, a program that asks a question meets end of file and does not wait
    // for an answer.
    spec.input_from_null = true;
    std::vector<std::string> environment = {
        "PATH=" + kPeerBin.string() + ":/usr/local/bin:/usr/bin:/bin", "DISABLE_TELEMETRY=1", "DISABLE_AUTOUPDATER=1",
        "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1", "CODEX_DISABLE_UPDATE_CHECK=1"};
    // Passes on the same variables that install() sees, so the client looks for its settings where
    // they were written.
    for (const auto& [name, value] : env_) environment.push_back(name + "=" + value);
    spec.environment = environment;
    return ChildProcess::start(spec).value().finish().value();
  }
};

TEST_F(McpInstallRealClients, ClaudeCodeAndCodexListTheLauncherEntry) {
  // Claude Code checks a server's health only in a folder the user trusts.
  fs::create_directories(root_ / "claude-config");
  // Written before the install, which therefore has to keep these members while adding the server;
  // losing them would also lose the trust that the health check needs.
  const std::string trusted = R"({"projects":{")" + (root_ / "work").string() +
                              R"(":{"hasTrustDialogAccepted":true}},"hasCompletedOnboarding":true})";
  std::ofstream(root_ / "claude-config" / ".claude.json") << trusted;
  ASSERT_TRUE(install("claude-code").ok());
  auto codex_answer = install("codex");
  ASSERT_TRUE(codex_answer.ok()) << codex_answer.error();

  // The program is running: its gateway answers through a front end.
  auto pending = std::make_shared<PendingExternalRequests>();
  // Declared before the gateway so that it is destroyed after it: the callback from deliver()
  // holds a bare pointer to this object. Both share `pending`, through which an answer finds its
  // waiting request.
  testing::FrontEndStandIn front_end(pending, testing::minimal_mcp_server);
  Gateway gateway(pending);
  // Has to be running before `claude mcp list`, which connects to the server while listing it.
  ASSERT_TRUE(gateway.start(services_, front_end.deliver()).ok());

  const std::string launcher = entry().at("command");
  const std::string connection = entry().at("args")[1];
  ChildOutput claude = run("claude", {"mcp", "list"});
  EXPECT_EQ(claude.exit_code, 0) << claude.err;
  // The listing shows the name, then the command and its arguments joined by spaces, so one search
  // checks all three.
  EXPECT_NE(claude.out.find("zarp-calendar-c1: " + launcher + " --connection " + connection), std::string::npos)
      << claude.out;
  EXPECT_NE(claude.out.find("Connected"), std::string::npos) << claude.out;
  bool initialized = false;
  // payloads() returns a copy made under the lock, so requests that still arrive cannot disturb
  // the loop.
  for (const auto& p : front_end.payloads())
    if (p.at("rpc").is_object() && p.at("rpc").value("method", "") == "initialize") initialized = true;
  EXPECT_TRUE(initialized) << "Claude Code's initialize reached the page";

  ChildOutput codex = run("codex", {"mcp", "list", "--json"});
  EXPECT_EQ(codex.exit_code, 0) << codex.err;
  auto listed = parse_json(codex.out);
  ASSERT_TRUE(listed.ok()) << codex.out;
  ASSERT_TRUE(listed->is_array());
  bool found = false;
  for (const auto& server : *listed) {
    // Other servers in the list are passed over; `found` makes the test fail if ours is missing,
    // since the checks below would then never run.
    if (server.value("name", "") != "zarp-calendar-c1") continue;
    found = true;
    EXPECT_EQ(server.at("transport").at("command"), launcher);
    // Compares the whole array, so order and number of arguments count as well.
    EXPECT_EQ(server.at("transport").at("args"), Json::array({"--connection", connection}));
    EXPECT_TRUE(server.at("enabled").get<bool>());
  }
  EXPECT_TRUE(found) << codex.out;
}

}  // namespace
}  // namespace zarp::external_mcp
