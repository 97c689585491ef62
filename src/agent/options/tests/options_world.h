// A temporary world for probes of freshly started agents: the SDK-built
// protocol agent of the client's tests on a private search path under the
// agent table's program names, a home, a data folder, a private runtime
// folder, and the real sandbox around every start.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scripted_agent.h"
#include "zarp/agent/oneshot/once.h"
#include "zarp/system_proxy/fake_system_proxy.h"

namespace zarp::agent::options::testing {

using acp::testing::parse;
using acp::testing::ScriptedAgent;

class OptionsWorld : public ::testing::Test {
 protected:
  void SetUp() override;

  // The one-shot environment of the program, pointed at this world and at
  // `agent`'s search path.
  oneshot::OnceEnvironment environment(const ScriptedAgent& agent);
  // What is left in the private runtime folder (nothing after a probe).
  std::vector<std::filesystem::path> leftovers() const;
  // Whether any process still carries `agent`'s script in its environment:
  // the agent itself, whatever it started, and the sandbox around it.
  static bool agent_running(const ScriptedAgent& agent);

  acp::testing::TempFolder world;
  std::filesystem::path home;
  std::filesystem::path data;
  std::filesystem::path runtime;
  system_proxy::FakeSystemProxy proxy;
};

}  // namespace zarp::agent::options::testing
