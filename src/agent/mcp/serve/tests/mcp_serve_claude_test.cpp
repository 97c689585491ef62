// The real Claude Code (`claude -p --mcp-config`) with the program's
// `mcp-serve` as its MCP server, against the fake Messages API, which asks
// for read_schedule and then propose_blocks: the tool results reach the
// model and the proposal lands in the run's proposals file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_model_services.h"
#include "zarp/agent/detect/path_runner.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"
#include "zarp/testing/peers.h"

namespace zarp::agent::mcp {
namespace {

namespace fs = std::filesystem;
using testing::FakeMessagesApi;
using testing::ScriptedAnswer;
using testing::ScriptedToolUse;

const fs::path kProgram = zarp::checkout::build_path(ZARP_PROGRAM);
const fs::path kPeers = zarp::checkout::source_path(ZARP_AGENT_PEERS_DIR);
const fs::path kPeerBin = kPeers / "node_modules" / ".bin";
const fs::path kFixtures = zarp::checkout::source_path(ZARP_MCP_FIXTURES);

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class ClaudeWithMcpServe : public ::testing::Test {
 protected:
  void SetUp() override {
    ZARP_REQUIRE_PEER(fs::exists(kPeerBin / "claude"))
        << "Claude Code in " << kPeerBin.string() << " (scripts/bootstrap installs it)";
    std::string pattern = (fs::temp_directory_path() / "zarp-mcp-claude-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    for (const char* folder : {"home", "claude-config", "work", "run/answers"}) fs::create_directories(root_ / folder);
    fs::copy_file(kFixtures / "run_snapshot.json", root_ / "run" / "snapshot.json");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("CLAUDE_CONFIG_DIR", (root_ / "claude-config").c_str(), 1);
    ::setenv("DISABLE_TELEMETRY", "1", 1);
    ::setenv("DISABLE_AUTOUPDATER", "1", 1);
    ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
    ::unsetenv("ANTHROPIC_AUTH_TOKEN");
    if (::chdir((root_ / "work").c_str()) != 0) throw std::runtime_error("chdir");
  }
  void TearDown() override {
    if (root_.empty()) return;
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

TEST_F(ClaudeWithMcpServe, ReadsTheScheduleAndProposesABlock) {
  const std::string block =
      R"({"summary":"晨跑","blocks":[{"title":"晨跑","date":"2025-03-10","startMin":420,"endMin":450}]})";
  FakeMessagesApi api({{"mcp__zarpcalendar__read_schedule", "{}"}, {"mcp__zarpcalendar__propose_blocks", block}},
                      ScriptedAnswer{"已提交晨跑建议。", 10, 5});
  ::setenv("ANTHROPIC_BASE_URL", api.base_url().c_str(), 1);
  ::setenv("ANTHROPIC_API_KEY", "sk-ant-test", 1);

  const fs::path run = root_ / "run";
  // The server entry as a run hands it to its agent.
  const Json config = {{"mcpServers",
                        {{"zarpcalendar",
                          {{"command", kProgram.string()},
                           {"args", Json::array({"mcp-serve", "--snapshot", (run / "snapshot.json").string(), "--out",
                                                 (run / "proposals.jsonl").string(), "--mode", "agent"})},
                           {"env", Json::object()}}}}}};
  std::ofstream(root_ / "mcp.json") << dump_json(config);

  auto output =
      run_with_search_path((kPeerBin / "claude").string(),
                           {"-p", "明早安排晨跑", "--mcp-config", (root_ / "mcp.json").string(), "--strict-mcp-config",
                            "--allowedTools", "mcp__zarpcalendar__read_schedule,mcp__zarpcalendar__propose_blocks",
                            "--output-format", "stream-json", "--verbose"},
                           std::chrono::seconds(120), kPeerBin.string() + ":/usr/local/bin:/usr/bin:/bin");
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 0) << output->err;

  // Each tool result came back to the model in the next request.
  const std::string expected_schedule = read_file(kFixtures / "read_schedule_expected.txt");
  bool schedule_seen = false;
  bool accepted_seen = false;
  for (const auto& request : api.model_requests()) {
    auto body = parse_json(request.body, DuplicateKeys::keep_last);
    if (!body || !body->contains("messages")) continue;
    for (const Json& message : (*body)["messages"]) {
      if (!message.contains("content") || !message["content"].is_array()) continue;
      for (const Json& part : message["content"]) {
        if (part.value("type", "") != "tool_result") continue;
        const std::string text = dump_json(part["content"]);
        schedule_seen = schedule_seen || (part["tool_use_id"] == "toolu_fake_1" &&
                                          text.find(dump_json(Json(expected_schedule))) != std::string::npos);
        accepted_seen = accepted_seen || (part["tool_use_id"] == "toolu_fake_2" &&
                                          text.find("建议已提交，用户确认前不会写入。") != std::string::npos);
      }
    }
  }
  EXPECT_TRUE(schedule_seen) << output->out;
  EXPECT_TRUE(accepted_seen) << output->out;

  const std::string lines = read_file(run / "proposals.jsonl");
  ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  auto proposal = parse_json(lines.substr(0, lines.size() - 1));
  ASSERT_TRUE(proposal.ok()) << lines;
  EXPECT_EQ((*proposal)["summary"], "晨跑");
  EXPECT_EQ((*proposal)["blocks"][0]["startMin"], 420);
}

}  // namespace
}  // namespace zarp::agent::mcp
