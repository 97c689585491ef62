// Runs the shell with the test pages and records what the pages report.
#pragma once

#include "zarp/shell/shell.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zarp::shell::testing {

inline constexpr const char* kTestKey = "0123456789abcdefghij";

struct Harness {
  Harness();
  // Runs until every expected report arrived (status 0) or the watchdog fires (99).
  int run();
  // A window showing the test page with ?scenario=<scenario>.
  static WindowConfig page(const std::string& label, const std::string& scenario);

  ShellConfig config;
  // Commands of the test; "report" is built in. Handlers run on the main thread.
  std::map<std::string, std::function<void(Call)>> commands;
  std::vector<Call> seen;     // every command that reached the handler
  std::vector<Json> reports;  // arguments of the "report" calls
  std::size_t expected_reports = 1;
  std::function<bool()> done_when;  // extra exit condition checked with each report
  App* app = nullptr;
};

}  // namespace zarp::shell::testing
