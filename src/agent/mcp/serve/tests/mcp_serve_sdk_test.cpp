// The real program's `mcp-serve` under the MCP SDK's own client (node), in a
// run folder laid out as runs lay theirs out, with the run's search socket
// over a real index and this test answering approval requests the way the
// run's watcher does (into the read-only answers folder).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "index_fixture.h"
#include "zarp/agent/folders/run_folders.h"
#include "zarp/agent/mcp/mcp_serve.h"
#include "zarp/agent/mcp/read_tools.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/agent/socket/run_search_socket.h"
#include "zarp/base/child_process.h"
#include "zarp/base/fs.h"
#include "zarp/checkout/paths.h"
#include "zarp/search_index/index_commands.h"
#include "zarp/testing/peers.h"
#include "zarp_build_settings.h"

namespace zarp::agent::mcp {
namespace {

namespace fs = std::filesystem;
using search_index::SearchItem;
using search_index::testing::IndexFixture;
using search_index::testing::note;
using search_index::testing::task;

const fs::path kProgram = zarp::checkout::build_path(ZARP_PROGRAM);
const fs::path kPeers = zarp::checkout::source_path(ZARP_AGENT_PEERS_DIR);
const fs::path kFixtures = zarp::checkout::source_path(ZARP_MCP_FIXTURES);
const fs::path kClient = zarp::checkout::source_path(ZARP_MCP_SDK_CLIENT);
const fs::path kNode = "/usr/bin/node";
constexpr const char* kBlock = R"({"title":"晨跑","date":"2025-03-10","startMin":420,"endMin":450})";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_of(const Json& result) { return result["content"][0]["text"].get<std::string>(); }
bool is_error(const Json& result) { return result.value("isError", false); }

class McpServeSdk : public ::testing::Test {
 protected:
  void SetUp() override {
    ZARP_REQUIRE_PEER(fs::exists(kNode)) << "node at " << kNode;
    ZARP_REQUIRE_PEER(fs::exists(kPeers / "node_modules" / "@modelcontextprotocol" / "sdk"))
        << "the MCP SDK in " << kPeers.string() << " (scripts/bootstrap installs it)";
    runtime_dir_ = f_.folder.path / "runtime";
    ASSERT_TRUE(create_private_dir(runtime_dir_).ok());
    auto folder = folders::run_folder_create(runtime_dir_, "r1");
    ASSERT_TRUE(folder.ok()) << folder.error();
    run_ = *folder;
    // As the run start makes it: the agent may read it, never write it.
    fs::create_directory(answers());
    fs::copy_file(kFixtures / "run_snapshot.json", run_ / "snapshot.json");
    home_ = f_.folder.path / "home";
    fs::create_directories(home_);
  }

  fs::path answers() const { return run_ / sandbox::kAnswersFolderName; }
  fs::path proposals() const { return run_ / "proposals.jsonl"; }

  std::vector<std::string> serve_args(std::string_view mode, std::string_view approval_mode = "") const {
    std::vector<std::string> args = {"mcp-serve",      "--snapshot",         (run_ / "snapshot.json").string(),
                                     "--out",          proposals().string(), "--mode",
                                     std::string(mode)};
    if (!approval_mode.empty()) {
      args.emplace_back("--approval-mode");
      args.emplace_back(approval_mode);
    }
    return args;
  }

  // Runs the SDK client with `calls` against the program's server.
  Json client(const std::vector<std::string>& args, const Json& calls) {
    const Json plan = {{"command", kProgram.string()}, {"args", args}, {"calls", calls}};
    const fs::path plan_file = f_.folder.path / "plan.json";
    std::ofstream(plan_file) << dump_json(plan);
    ChildSpec spec{.program = kNode, .args = {kClient.string(), kPeers.string(), plan_file.string()}};
    spec.environment = std::vector<std::string>{"HOME=" + home_.string(), "PATH=/usr/local/bin:/usr/bin:/bin"};
    spec.input_from_null = true;
    auto child = ChildProcess::start(spec);
    EXPECT_TRUE(child.ok()) << child.error();
    if (!child) return Json();
    auto output = child->finish();
    EXPECT_TRUE(output.ok());
    if (!output) return Json();
    EXPECT_EQ(output->exit_code, 0) << output->err;
    auto parsed = parse_json(output->out);
    EXPECT_TRUE(parsed.ok()) << output->out << output->err;
    return parsed ? *parsed : Json();
  }

  static Json call(std::string_view name, const Json& arguments) { return {{"name", name}, {"arguments", arguments}}; }

  IndexFixture f_;
  fs::path runtime_dir_;
  fs::path run_;
  fs::path home_;
};

std::vector<std::string> tool_names(const Json& out) {
  std::vector<std::string> names;
  for (const Json& tool : out["tools"]) names.push_back(tool["name"].get<std::string>());
  return names;
}

TEST_F(McpServeSdk, ListsToolsAndReadsTheScheduleAsTheRunSentIt) {
  Json out = client(serve_args("agent"), Json::array({call("read_schedule", Json::object())}));
  ASSERT_TRUE(out.is_object());
  EXPECT_EQ(out["server"], Json({{"name", "zarpcalendar"}, {"version", config::kVersion}}));
  EXPECT_EQ(out["capabilities"], Json({{"tools", Json::object()}}));
  EXPECT_EQ(tool_names(out).size(), 9u);
  EXPECT_EQ(out["tools"][3]["annotations"], Json({{"readOnlyHint", true}}));
  ASSERT_EQ(out["results"].size(), 1u);
  EXPECT_FALSE(is_error(out["results"][0]));
  EXPECT_EQ(text_of(out["results"][0]), read_file(kFixtures / "read_schedule_expected.txt"));
  EXPECT_EQ(out["exitCode"], 0);

  // A snapshot with focus records offers the tenth tool.
  std::ofstream(run_ / "snapshot.json", std::ios::trunc) << R"({"pluginContext":{"zarp.pomodoro":{"records":[]}}})";
  Json focus = client(serve_args("ask"), Json::array());
  EXPECT_EQ(tool_names(focus), (std::vector<std::string>{"read_schedule", "search_notes", "read_note", "search_tasks",
                                                         "read_task", "read_focus"}));
  // A missing snapshot is an empty one: the list without the focus tool.
  fs::remove(run_ / "snapshot.json");
  EXPECT_EQ(tool_names(client(serve_args("agent"), Json::array())).size(), 9u);
}

TEST_F(McpServeSdk, SearchesTasksThroughTheRunsSearchSocket) {
  const std::vector<SearchItem> items = {task("plan", "quarterly plan", "", "open", "p1"),
                                         task("done", "plan retrospective", "", "done"), note("n1", "meeting plan")};
  std::map<std::string, std::string> fingerprints;
  for (const SearchItem& item : items) fingerprints[item.key] = item.fingerprint;
  ASSERT_TRUE(search_index::index_reconcile(*f_.registry, "alice", fingerprints).ok());
  ASSERT_TRUE(search_index::index_update(*f_.registry, "alice", items, {}).ok());
  ASSERT_TRUE(search_index::testing::wait_committed(*search_index::find_open_index(*f_.registry, "alice")));

  const Json semantic = {{"query", "plan"}, {"mode", "semantic"}};
  // Without an embedding side the index says so, and the tool tells the agent.
  {
    auto socket = socket::run_search_socket_open(f_.registry.get(), run_);
    ASSERT_NE(socket, nullptr);
    Json out = client(serve_args("ask"), Json::array({call("search_tasks", semantic)}));
    EXPECT_EQ(text_of(out["results"][0]), read_errors::kSemanticUnavailable);
  }
  // A stand-in for the embedding model ranks "done" first; the index fuses
  // it with its own keyword ranking for hybrid.
  std::atomic<int> asked{0};
  search_index::set_semantic_hooks(
      *f_.registry,
      search_index::SemanticHooks{
          {}, {}, [&](const std::string&, const std::string&, const std::vector<std::string>&) {
            ++asked;
            return std::optional<std::vector<std::string>>(std::vector<std::string>{"task:done", "task:plan"});
          }});
  auto socket = socket::run_search_socket_open(f_.registry.get(), run_);
  ASSERT_NE(socket, nullptr);
  Json open_only = {{"query", "plan"}, {"mode", "hybrid"}, {"includeCompleted", false}};
  Json out = client(serve_args("ask"), Json::array({call("search_tasks", semantic), call("search_tasks", open_only),
                                                    call("search_tasks", {{"query", "plan"}})}));
  ASSERT_EQ(out["results"].size(), 3u);
  const auto ids = [](const Json& result) {
    std::vector<std::string> found;
    auto answer = parse_json(text_of(result));
    EXPECT_TRUE(answer.ok()) << text_of(result);
    if (!answer) return found;
    for (const Json& record : (*answer)["results"]) found.push_back(record["id"]);
    return found;
  };
  EXPECT_EQ(ids(out["results"][0]), (std::vector<std::string>{"done", "plan"}));
  EXPECT_EQ(ids(out["results"][1]), (std::vector<std::string>{"plan"}));
  // Keyword searches stay in the snapshot: library order.
  EXPECT_EQ(ids(out["results"][2]), (std::vector<std::string>{"plan", "done"}));
  EXPECT_EQ(asked.load(), 2);
}

TEST_F(McpServeSdk, ProposalsOnlyInAgentModeOneLineEach) {
  const Json blocks = parse_json(std::string(R"({"summary":"晨跑","blocks":[)") + kBlock + "]}").value();
  Json ask = client(serve_args("ask"), Json::array({call("propose_blocks", blocks), call("nope", Json::object())}));
  EXPECT_TRUE(is_error(ask["results"][0]));
  EXPECT_EQ(text_of(ask["results"][0]), "当前模式只允许读取日程；切换到 Agent 后才能提交建议。");
  EXPECT_EQ(text_of(ask["results"][1]).rfind("Zarp Calendar 只提供 read_schedule", 0), 0u);
  EXPECT_FALSE(fs::exists(proposals()));

  ::umask(0);  // the server's files are private whatever the umask it inherits
  Json agent =
      client(serve_args("agent"),
             Json::array({call("propose_blocks", blocks), call("propose_blocks", {{"blocks", "no"}}),
                          call("propose_workspace", {{"summary", "买票"}, {"tasks", {{{"title", "买票"}}}}})}));
  ::umask(077);
  EXPECT_EQ(text_of(agent["results"][0]), "建议已提交，用户确认前不会写入。");
  EXPECT_FALSE(is_error(agent["results"][0]));
  EXPECT_TRUE(is_error(agent["results"][1]));
  EXPECT_FALSE(is_error(agent["results"][2]));
  const auto lines = lines_of(read_file(proposals()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(parse_json(lines[0]).value()["summary"], "晨跑");
  EXPECT_EQ(parse_json(lines[1]).value()["tasks"][0]["title"], "买票");
  struct stat st {};
  ASSERT_EQ(::stat(proposals().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Answers each new approval request with the next of `answers`, the way the
// run's watcher does; notes each request as it saw it.
class ApprovalAnswerer {
 public:
  ApprovalAnswerer(fs::path run, std::vector<std::function<void(const fs::path& answer)>> answers)
      : run_(std::move(run)), answers_(std::move(answers)), thread_([this] { loop(); }) {}
  ~ApprovalAnswerer() {
    stop_ = true;
    thread_.join();
  }
  std::vector<Json> requests;
  std::vector<unsigned> modes;

 private:
  void loop() {
    std::set<std::string> seen;
    while (!stop_) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(run_, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("approval-") || !name.ends_with(".request.json") || seen.count(name) > 0) continue;
        auto parsed = parse_json(read_file(entry.path()));
        if (!parsed) continue;
        seen.insert(name);
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        modes.push_back(st.st_mode & 0777);
        requests.push_back(*parsed);
        const std::string id = name.substr(9, name.size() - 9 - 13);
        const fs::path answer = run_ / sandbox::kAnswersFolderName / ("approval-" + id + ".response.json");
        if (next_ < answers_.size()) answers_[next_++](answer);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  fs::path run_;
  std::vector<std::function<void(const fs::path&)>> answers_;
  std::size_t next_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void write_text(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::trunc) << text; }

TEST_F(McpServeSdk, RequestModeWaitsForTheAnswersFolder) {
  const Json blocks = parse_json(std::string(R"({"summary":"晨跑","blocks":[)") + kBlock + "]}").value();
  // An answer the agent could have left in the run folder itself is never read.
  for (int i = 0; i < 4; ++i) write_text(run_ / ("approval-planted" + std::to_string(i) + ".response.json"), "true");
  std::optional<Json> out;
  {
    ApprovalAnswerer answerer(run_, {
                                        [](const fs::path& a) { write_text(a, "true"); },
                                        [](const fs::path& a) { write_text(a, "false"); },
                                        [](const fs::path& a) {
                                          // Half written: read again at the next poll.
                                          write_text(a, "tr");
                                          std::this_thread::sleep_for(std::chrono::milliseconds(350));
                                          write_text(a, "true");
                                        },
                                    });
    out = client(serve_args("agent", "request"),
                 Json::array({call("read_schedule", Json::object()), call("propose_blocks", blocks),
                              call("propose_blocks", blocks), call("unknown_tool", Json::object()),
                              call("propose_blocks", {{"blocks", "no"}})}));
    ASSERT_EQ(answerer.requests.size(), 3u);
    EXPECT_EQ(answerer.requests[0]["toolCall"]["name"], "mcp__zarpcalendar__read_schedule");
    EXPECT_EQ(answerer.requests[0]["toolCall"]["title"], "允许执行 read_schedule？");
    EXPECT_TRUE(json_equal(answerer.requests[1]["toolCall"]["rawInput"], blocks));
    EXPECT_EQ(answerer.requests[0]["options"][0]["optionId"], "allow");
    EXPECT_EQ(answerer.requests[0]["options"][1]["kind"], "reject_once");
    for (unsigned mode : answerer.modes) EXPECT_EQ(mode, 0600u);
  }
  const Json& results = (*out)["results"];
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(text_of(results[0]), read_file(kFixtures / "read_schedule_expected.txt"));
  EXPECT_EQ(text_of(results[1]), "工具请求未获批准，未执行任何操作。");
  EXPECT_TRUE(is_error(results[1]));
  EXPECT_EQ(text_of(results[2]), "建议已提交，用户确认前不会写入。");
  // Calls that would fail are answered at once, without asking.
  EXPECT_EQ(text_of(results[3]).rfind("Zarp Calendar 只提供", 0), 0u);
  EXPECT_TRUE(is_error(results[4]));
  EXPECT_EQ(lines_of(read_file(proposals())).size(), 1u);
  // The request files are gone once answered.
  for (const auto& entry : fs::directory_iterator(run_)) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".request.json")) << entry.path();
  }
}

TEST_F(McpServeSdk, CommandLineRefusals) {
  struct Case {
    std::vector<std::string> args;
    bool usage_line;
  };
  const std::string snapshot = (run_ / "snapshot.json").string();
  const std::string out = proposals().string();
  const std::vector<Case> cases = {
      {{}, true},
      {{"--snapshot", snapshot, "--out", out}, true},
      {{"--snapshot", snapshot, "--out", out, "--mode=agent"}, true},
      {{"--snapshot", snapshot, "--out", out, "--mode"}, true},
      {{"--snapshot", snapshot, "--out", out, "--mode", "chat"}, false},
      {{"--snapshot", snapshot, "--out", out, "--mode", "agent", "--approval-mode"}, false},
      {{"--snapshot", snapshot, "--out", out, "--mode", "agent", "--approval-mode", "full"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"mcp-serve"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildSpec spec{.program = kProgram, .args = args};
    spec.environment = std::vector<std::string>{"HOME=" + home_.string()};
    spec.input_from_null = true;
    auto child = ChildProcess::start(spec);
    ASSERT_TRUE(child.ok());
    auto output = child->finish();
    ASSERT_TRUE(output.ok());
    EXPECT_EQ(output->exit_code, 2) << dump_json(Json(c.args));
    EXPECT_EQ(output->err, c.usage_line ? "mcp-serve 需要 --snapshot、--out 和 --mode\n" : "")
        << dump_json(Json(c.args));
    EXPECT_EQ(output->out, "");
  }
  // Even a refused command line moves the legacy data folder first, as every
  // start of the program does, through the one data-folder resolver.
  const fs::path fresh_home = f_.folder.path / "fresh-home";
  const fs::path share = fresh_home / ".local" / "share";
  fs::create_directories(share / config::kDevAppIdentifier);
  std::ofstream(share / config::kDevAppIdentifier / "marker") << "kept";
  {
    ChildSpec spec{.program = kProgram, .args = {"mcp-serve"}};
    spec.environment = std::vector<std::string>{"HOME=" + fresh_home.string()};
    spec.input_from_null = true;
    auto child = ChildProcess::start(spec);
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(child->finish().value().exit_code, 2);
  }
  EXPECT_FALSE(fs::exists(share / config::kDevAppIdentifier));
  EXPECT_EQ(read_file(share / config::kAppIdentifier / "marker"), "kept");

  // Options in any order, the later one counting: "ask" then "agent" lists nine tools.
  Json later =
      client({"mcp-serve", "--mode", "ask", "--out", out, "--mode", "agent", "--snapshot", snapshot}, Json::array());
  EXPECT_EQ(tool_names(later).size(), 9u);
}

TEST_F(McpServeSdk, RawStreamAnswersAndFramingFailures) {
  // Straight bytes, as the framing rules put them: a header-framed ping, a
  // notification, a call without id, an unknown method, a null id.
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string input =
      "Content-Length: " + std::to_string(ping.size()) + "\r\n\r\n" + ping +
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"params\":{\"name\":\"propose_blocks\",\"arguments\":"
      "{\"blocks\":[" +
      std::string(kBlock) +
      "]}}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":\"x\",\"method\":\"resources/list\"}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2099-01-01\"}}\n";
  const auto run = [&](std::string_view bytes) {
    ChildSpec spec{.program = kProgram, .args = serve_args("agent")};
    spec.environment = std::vector<std::string>{"HOME=" + home_.string()};
    auto child = ChildProcess::start(spec);
    EXPECT_TRUE(child.ok());
    // A server that stopped reading early makes the write fail; its output still counts.
    (void)child->write_input_and_close(bytes);
    return child->finish().value();
  };
  ChildOutput output = run(input);
  EXPECT_EQ(output.exit_code, 0) << output.err;
  const std::string version = config::kVersion;
  EXPECT_EQ(output.out,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"error\":{\"code\":-32601,\"message\":\"不支持这个方法\"},\"id\":\"x\",\"jsonrpc\":\"2.0\"}\n"
            "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},\"protocolVersion\":"
            "\"2024-11-05\",\"serverInfo\":{\"name\":\"zarpcalendar\",\"version\":\"" +
                version + "\"}}}\n");
  EXPECT_FALSE(fs::exists(proposals()));  // the call without id did nothing

  // A framing failure ends the server with status 1 and nothing written,
  // after the answers already due.
  for (std::string_view bad : {std::string_view("{\"id\":1,\"method\":\"ping\"}\n{oops\n"),
                               std::string_view("{\"id\":1,\"method\":\"ping\"}")}) {
    ChildOutput failed = run(bad);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err, "");
  }
  std::string huge = "{\"a\":\"";
  huge.append(64 * 1024 * 1024, 'x');
  ChildOutput too_large = run(huge);
  EXPECT_EQ(too_large.exit_code, 1);
  EXPECT_EQ(too_large.out, "");
}

}  // namespace
}  // namespace zarp::agent::mcp
