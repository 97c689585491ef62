// A temporary world for one-shot runs: stand-in agent scripts on the search
// path, a home, a data folder and a private runtime folder, and the real
// sandbox around every start.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "stand_ins.h"
#include "zarp/agent/oneshot/once.h"
#include "zarp/system_proxy/fake_system_proxy.h"

namespace zarp::agent::oneshot::testing {

class OnceWorld : public ::testing::Test {
 protected:
  void SetUp() override;

  OnceEnvironment environment();
  // Folders left in the runtime folder (there should be none after a run).
  std::vector<std::filesystem::path> leftovers() const;
  // Processes whose command line mentions `marker` (a stand-in's own word).
  static bool process_running(const std::string& marker);
  // The process groups of the processes whose command line mentions
  // `marker`, read from /proc while they run.
  static std::set<pid_t> process_groups(const std::string& marker);
  // Whether any process of the group still runs. Zombies have ended: an
  // orphan's is reaped by init, on its own time.
  static bool process_group_alive(pid_t group);
  // Whether, within 10 s, no process mentions `marker`, or the group has no
  // process left. A killed group's processes end when the kernel next runs
  // them, which a busy machine can put off past the kill's return.
  static bool processes_gone(const std::string& marker);
  static bool group_gone(pid_t group);

  agent::testing::StandInFolder agents;
  std::filesystem::path data;
  std::filesystem::path runtime;
  system_proxy::FakeSystemProxy proxy;
};

}  // namespace zarp::agent::oneshot::testing
