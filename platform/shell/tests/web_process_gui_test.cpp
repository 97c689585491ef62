// The application's own pages share one web process, however many windows show them.
#include "gui_harness.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace zarp::shell::testing {
namespace {

// WebKit's web processes started by this process.
int web_processes() {
  int count = 0;
  std::error_code ec;
  // With the error code, a /proc that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::stringstream text;
    text << stat.rdbuf();
    const std::string line = text.str();
    // The process name stands in parentheses and may itself contain some, hence the last ")". In
    // "4242 (WebKitWebProces) S 4200", skipping two characters from there leaves "S 4200", the
    // state and the parent. Linux cuts the name to 15 characters, so only its beginning is
    // compared.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && line.substr(open + 1, close - open - 1).starts_with("WebKitWebProc")) ++count;
  }
  return count;
}

TEST(WebProcessGui, ApplicationWindowsShareMainsWebProcess) {
  Harness h;
  h.config.windows = {Harness::page("main", "hello"), Harness::page("second", "hello"),
                      Harness::page("third", "hello")};
  h.expected_reports = 3;
  int seen = -1;
  h.done_when = [&] {
    // Counted during the run, while the windows still exist; -1 would mean that it was never
    // counted.
    seen = web_processes();
    return true;
  };
  ASSERT_EQ(h.run(), 0);
  std::set<std::string> labels;
  for (const auto& r : h.reports) labels.insert(r["label"].get<std::string>());
  EXPECT_EQ(labels, (std::set<std::string>{"main", "second", "third"}));
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace zarp::shell::testing
