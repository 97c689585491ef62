// The real Claude Code and Codex programs, installed from the test-only npm
// folder, driven through the runtime: detection reads their versions and
// sign-in states, and one-shot runs against the local model fakes print
// lines the stream readers turn into text, session and usage updates.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fake_model_services.h"
#include "zarp/agent/detect/detection.h"
#include "zarp/agent/detect/path_runner.h"
#include "zarp/agent/stream/stream.h"
#include "zarp/base/json.h"
#include "zarp/checkout/paths.h"
#include "zarp/testing/peers.h"

namespace zarp::agent::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kPeers = zarp::checkout::source_path(ZARP_AGENT_PEERS_DIR);
const fs::path kPeerBin = kPeers / "node_modules" / ".bin";
constexpr std::chrono::seconds kRunLimit{90};

std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The version an installed package declares.
std::string package_version(const std::string& package) {
  auto manifest = parse_json(read_file(kPeers / "node_modules" / package / "package.json"));
  if (!manifest) throw std::runtime_error("unreadable manifest of " + package);
  return manifest->at("version").get<std::string>();
}

// Each test gets its own home, Codex home, Claude configuration and working
// folder, and the environment that keeps the programs off the network.
class RealAgents : public ::testing::Test {
 protected:
  void SetUp() override {
    ZARP_REQUIRE_PEER(fs::exists(kPeerBin / "claude"))
        << "Claude Code in " << kPeerBin.string() << " (scripts/bootstrap installs it)";
    ZARP_REQUIRE_PEER(fs::exists(kPeerBin / "codex"))
        << "Codex in " << kPeerBin.string() << " (scripts/bootstrap installs it)";
    std::string pattern = (fs::temp_directory_path() / "zarp-agent-peers-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    for (const char* folder : {"home", "codex-home", "claude-config", "work", "bin"})
      fs::create_directories(root_ / folder);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("CODEX_HOME", (root_ / "codex-home").c_str(), 1);
    ::setenv("CLAUDE_CONFIG_DIR", (root_ / "claude-config").c_str(), 1);
    ::setenv("DISABLE_TELEMETRY", "1", 1);
    ::setenv("DISABLE_AUTOUPDATER", "1", 1);
    ::setenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1", 1);
    ::setenv("CODEX_DISABLE_UPDATE_CHECK", "1", 1);
    ::unsetenv("ANTHROPIC_API_KEY");
    ::unsetenv("ANTHROPIC_AUTH_TOKEN");
    ::unsetenv("OPENAI_API_KEY");
    if (::chdir((root_ / "work").c_str()) != 0) throw std::runtime_error("chdir");
  }

  void TearDown() override {
    if (root_.empty()) return;
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(root_, ec);
  }

  // The installed programs first, then the system's (node lives there).
  std::string search_path() const { return kPeerBin.string() + ":/usr/local/bin:/usr/bin:/bin"; }

  std::vector<AcpUpdate> run_and_read(const std::string& program, const std::vector<std::string>& args,
                                      uint8_t transport) {
    auto output = run_with_search_path((kPeerBin / program).string(), args, kRunLimit, search_path());
    EXPECT_TRUE(output.ok()) << output.error();
    if (!output) return {};
    EXPECT_EQ(output->exit_code, 0) << output->err;
    AgentStreamState state(transport);
    std::vector<AcpUpdate> updates;
    std::istringstream lines(output->out);
    for (std::string line; std::getline(lines, line);)
      for (auto& u : agent_stream_parse(state, line)) updates.push_back(std::move(u));
    return updates;
  }

  fs::path root_;
};

// What a run's updates amount to.
struct RunSummary {
  std::string text;
  std::string session;
  std::optional<UsageUpdate> usage;
  bool turn_ended = false;
  std::vector<std::string> errors;
};

RunSummary summarize(const std::vector<AcpUpdate>& updates) {
  RunSummary s;
  for (const auto& u : updates) {
    if (auto* t = std::get_if<TextChunk>(&u)) s.text += t->text;
    if (auto* id = std::get_if<SessionUpdate>(&u)) s.session = id->session_id;
    if (auto* usage = std::get_if<UsageUpdate>(&u)) s.usage = *usage;
    if (std::holds_alternative<TurnEnd>(u)) s.turn_ended = true;
    if (auto* e = std::get_if<StreamError>(&u)) s.errors.push_back(e->message);
  }
  return s;
}

const DetectedAgent& find_agent(const std::vector<DetectedAgent>& all, std::string_view id) {
  for (const auto& a : all)
    if (a.id == id) return a;
  throw std::runtime_error("no record of " + std::string(id));
}

// The real programs behind wrappers that note each start, so the test can
// tell a cached answer from a new detection.
TEST_F(RealAgents, DetectionReadsVersionAndSignInAndASecondCallStartsNothing) {
  const fs::path starts = root_ / "starts.log";
  for (const char* name : {"claude", "codex"}) {
    const fs::path wrapper = root_ / "bin" / name;
    std::ofstream(wrapper) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << starts.string() << "'\nexec '"
                           << (kPeerBin / name).string() << "' \"$@\"\n";
    ::chmod(wrapper.c_str(), 0755);
  }
  const std::string path = (root_ / "bin").string() + ":" + search_path();

  struct Case {
    const char* what;
    const char* anthropic_key;  // null: not set
    bool claude_signed_in;
    std::optional<AgentAccount> claude_account;
  };
  const Case cases[] = {
      {"nobody signed in", nullptr, false, std::nullopt},
      {"an API key in the environment", "sk-ant-test", true, AgentAccount{"api_key", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.anthropic_key) ::setenv("ANTHROPIC_API_KEY", c.anthropic_key, 1);
    else ::unsetenv("ANTHROPIC_API_KEY");
    fs::remove(starts);
    AgentDetector detector(
        DetectionSources{[&] { return path; }, [&] { return path; }, [] { return MonotonicClock::now(); }});

    const auto first = detector.detect_all(false);
    const DetectedAgent& claude = find_agent(first, "claude");
    EXPECT_TRUE(claude.available);
    EXPECT_EQ(claude.path, (root_ / "bin" / "claude").string());
    EXPECT_EQ(claude.version, package_version("@anthropic-ai/claude-code") + " (Claude Code)");
    EXPECT_EQ(claude.authenticated, c.claude_signed_in);
    EXPECT_EQ(claude.account, c.claude_account);
    EXPECT_EQ(claude.stream, "claude-stream-json");

    const DetectedAgent& codex = find_agent(first, "codex");
    EXPECT_TRUE(codex.available);
    EXPECT_EQ(codex.version, "codex-cli " + package_version("@openai/codex"));
    EXPECT_EQ(codex.authenticated, false);
    EXPECT_EQ(codex.account, std::nullopt);

    const std::string started = read_file(starts);
    EXPECT_NE(started.find("claude --version"), std::string::npos) << started;
    EXPECT_NE(started.find("codex --version"), std::string::npos) << started;

    const auto second = detector.detect_all(false);
    EXPECT_EQ(second, first);
    EXPECT_EQ(read_file(starts), started) << "the second detection started a program";
  }
}

TEST_F(RealAgents, ClaudeCodeRunAgainstTheFakeMessagesApi) {
  const ScriptedAnswer answer{"Your Tuesday is free after 3 pm.", 42, 9};
  FakeMessagesApi api(answer);
  ::setenv("ANTHROPIC_BASE_URL", api.base_url().c_str(), 1);
  ::setenv("ANTHROPIC_API_KEY", "sk-ant-test", 1);

  const auto updates =
      run_and_read("claude", {"-p", "When am I free on Tuesday?", "--output-format", "stream-json", "--verbose"},
                   kTransportClaudeStreamJson);
  const RunSummary run = summarize(updates);
  EXPECT_EQ(run.text, answer.text);
  EXPECT_FALSE(run.session.empty());
  ASSERT_TRUE(run.usage.has_value());
  EXPECT_EQ(run.usage->output_tokens, answer.output_tokens);
  EXPECT_TRUE(run.turn_ended);
  EXPECT_EQ(run.errors, std::vector<std::string>{});

  // The prompt reached the model through the program.
  const auto requests = api.model_requests();
  ASSERT_FALSE(requests.empty());
  bool prompt_sent = false;
  for (const auto& r : requests)
    prompt_sent = prompt_sent || r.body.find("When am I free on Tuesday?") != std::string::npos;
  EXPECT_TRUE(prompt_sent);
}

TEST_F(RealAgents, CodexRunAgainstTheFakeResponsesApi) {
  const ScriptedAnswer answer{"Two meetings moved to Thursday.", 51, 8};
  FakeResponsesApi api(answer);
  std::ofstream(root_ / "codex-home" / "config.toml") << "model = \"gpt-fake\"\n"
                                                      << "model_provider = \"fake\"\n\n"
                                                      << "[model_providers.fake]\n"
                                                      << "name = \"fake\"\n"
                                                      << "base_url = \"" << api.base_url() << "\"\n"
                                                      << "env_key = \"ZARP_FAKE_MODEL_KEY\"\n"
                                                      << "wire_api = \"responses\"\n";
  ::setenv("ZARP_FAKE_MODEL_KEY", "sk-test", 1);

  const auto updates =
      run_and_read("codex", {"exec", "--json", "--skip-git-repo-check", "Move my meetings"}, kTransportCodexJson);
  const RunSummary run = summarize(updates);
  EXPECT_EQ(run.text, answer.text);
  EXPECT_FALSE(run.session.empty());
  ASSERT_TRUE(run.usage.has_value());
  EXPECT_EQ(run.usage->input_tokens, answer.input_tokens);
  EXPECT_EQ(run.usage->output_tokens, answer.output_tokens);
  EXPECT_TRUE(run.turn_ended);

  const auto requests = api.model_requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests.front().body.find("Move my meetings"), std::string::npos);
  EXPECT_EQ(requests.front().header("Authorization"), "Bearer sk-test");
}

}  // namespace
}  // namespace zarp::agent::testing
