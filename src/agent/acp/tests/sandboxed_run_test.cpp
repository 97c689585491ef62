// One turn of the run driver over an agent started exactly as the runtime
// starts it: agent_command_prepare, inside bubblewrap with the application's
// folders hidden, the run folder as working folder, the pipes handed over
// non-blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sandbox_net_helper.h"
#include "scripted_agent.h"
#include "zarp/agent/acp/run_session.h"
#include "zarp/agent/defs/agent_defs.h"
#include "zarp/agent/defs/command_line.h"
#include "zarp/agent/folders/run_folders.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/system_proxy/fake_system_proxy.h"

namespace zarp::agent::acp {
namespace {

namespace fs = std::filesystem;

// The script starts the session in mode "yolo" while offering "default", which is what makes the
// session/set_mode call in the expected list necessary. The single prompt step streams one text
// chunk, and that chunk must come back as the whole reply.
TEST(AcpSandboxedRun, KimiSignsInSwitchesToTheDefaultModeAndAnswersInsideTheSandbox) {
  Result<Json> script = parse_json(R"({
    "newSession":{"modes":{"currentModeId":"yolo","availableModes":[{"id":"default","name":"Default"}]}},
    "prompt":[{"update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"from the sandbox"}}}]})");
  ASSERT_TRUE(script.ok());
  testing::ScriptedAgent agent(*script);
  // Symlinks in the temp path are resolved before the other folders are derived from it, so the
  // sandbox and the agent are given real locations.
  const fs::path root = fs::canonical(agent.root());
  const fs::path home = root / "home";
  const fs::path data = root / "data";
  const fs::path runtime = root / "runtime";
  fs::create_directories(home);
  fs::create_directories(data);
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  Result<fs::path> run_folder = folders::run_folder_create(runtime, "run1");
  ASSERT_TRUE(run_folder.ok()) << run_folder.error();

  system_proxy::FakeSystemProxy proxy;
  sandbox::StartPlaces places;
  places.environment = {{"HOME", home.string()}, {"PATH", agent.search_path()}};
  places.data_folder = [data]() -> Result<fs::path> { return data; };
  places.identifiers = {"org.example.zarp-acp-test"};
  places.runtime_folder = runtime;
  // This captures the agent by reference, and the proxy below is passed as a plain pointer. Both
  // are declared before the places and so outlive them.
  places.search_path = [&agent] { return agent.search_path(); };
  places.proxy = &proxy;
  places.net_helper = sandbox::testing::built_net_helper();

  const AgentDef* def = agent_def_find("kimi");
  // One entry feeds both the command line and the session's server list further down, so the two
  // name the same snapshot and proposals files in the run folder.
  const McpServeEntry entry{"/opt/zarp/zarp-calendar", (*run_folder / "snapshot.json").string(),
                            (*run_folder / "proposals.jsonl").string(), "agent"};
  AgentInvocation invocation = agent_command_args(*def, std::nullopt, std::nullopt, entry, std::nullopt, "agent");
  Result<ChildProcess> started =
      sandbox::agent_command_prepare(places, "kimi", agent.locate("kimi"), invocation, *run_folder);
  ASSERT_TRUE(started.ok()) << started.error();
  ChildProcess child = std::move(started).value();

  AcpRunRequest request;
  // The pipe ends leave the child object and travel in the request. The child itself stays here,
  // because it is still needed to end the process.
  request.write_fd = child.release_input();
  request.read_fd = child.release_output();
  request.folder = *run_folder;
  request.prompt = "plan";
  // The dereference needs a table entry with a sign-in method. It is also the reason
  // "authenticate" is expected between "initialize" and "session/new".
  request.auth_method = std::string(*def->auth_method);
  request.agent_id = "kimi";
  request.mcp_servers = Json::array({acp_mcp_server(entry.program, entry.snapshot, entry.out, "agent", "auto")});
  RunOutputSink sink;
  sink.run_id = "run-1";
  ApprovalContext approvals;
  approvals.chat_mode = "agent";
  approvals.approval_mode = "auto";
  // The child is killed and reaped before the result is checked, since a failing ASSERT leaves the
  // test at once and would skip any cleanup after it.
  Result<std::string> session = acp_session_run(request, sink, approvals);
  (void)child.kill_and_reap();
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(sink.reply.get(), "from the sandbox");
  // The whole list is compared, so an extra, missing or reordered request fails the test.
  EXPECT_EQ(agent.methods(), (std::vector<std::string>{"initialize", "authenticate", "session/new", "session/set_mode",
                                                       "session/prompt"}));
  EXPECT_EQ(agent.received("session/new").at(0)["params"]["cwd"], run_folder->string());
}

}  // namespace
}  // namespace zarp::agent::acp
