/*
 * Checks three decisions of program start (the route the arguments pick, whether a switch variable
 * is on, the development launcher that belongs to an executable path), then the whole start-up in
 * a forked child. The child tests share one path: the fixture makes a directory, the test prepares
 * its log files, run_child forks, sets the environment and calls dispatch_startup, and the parent
 * reads the exit status and the files once the child has ended. Environment changes made in the
 * child end with it.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zarp/app/entry/entry.h"

namespace zarp::entry {
namespace {

namespace fs = std::filesystem;

TEST(Entry, RoutesOnlyTheExactFirstArgument) {
  // Only the element right after the program name is compared. Another letter case, a trailing
  // space, a missing last letter or an option in front all give the desktop route, and so does an
  // empty list.
  struct Case {
    std::vector<std::string> args;
    Route route;
  } cases[] = {
      {{"zarp-calendar", "mcp-external", "--connection", "/x"}, Route::mcp_external},
      {{"zarp-calendar", "mcp-serve"}, Route::mcp_serve},
      {{"zarp-calendar", "agent-sign-in", "claude", "/usr/bin/claude"}, Route::agent_sign_in},
      {{"zarp-calendar"}, Route::desktop},
      {{"zarp-calendar", "MCP-SERVE"}, Route::desktop},
      {{"zarp-calendar", "mcp-serve "}, Route::desktop},
      {{"zarp-calendar", "--x", "mcp-serve"}, Route::desktop},
      {{"zarp-calendar", "mcp-externa"}, Route::desktop},
      {{}, Route::desktop},
  };
  for (const auto& c : cases) EXPECT_EQ(route_for(c.args), c.route) << ::testing::PrintToString(c.args);
}

TEST(Entry, SwitchCountsOnlyExactlyOne) {
  for (auto [value, expected] : std::initializer_list<std::pair<const char*, bool>>{
           {"1", true}, {"true", false}, {"01", false}, {"1 ", false}, {"", false}}) {
    ::setenv("ZARP_TEST_SWITCH", value, 1);
    EXPECT_EQ(env_switch("ZARP_TEST_SWITCH"), expected) << "value '" << value << "'";
  }
  ::unsetenv("ZARP_TEST_SWITCH");
  // An unset variable is a case of its own, apart from the empty value tried in the loop.
  EXPECT_FALSE(env_switch("ZARP_TEST_SWITCH"));
}

TEST(Entry, DevLauncherOnlyInsideTheDevelopmentBundle) {
  auto inside = dev_launcher_for("/Apps/Zarp Calendar Dev.app/Contents/MacOS/zarp-calendar");
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(inside->bundle, fs::path("/Apps/Zarp Calendar Dev.app"));
  // The launcher sits beside the bundle, not in it: the bundle's parent /Apps plus the launcher's
  // name.
  EXPECT_EQ(inside->launcher, fs::path("/Apps/zarp-dev-launcher"));
  EXPECT_FALSE(dev_launcher_for("/Apps/Zarp Calendar.app/Contents/MacOS/zarp-calendar"));
  EXPECT_FALSE(dev_launcher_for("/usr/bin/zarp-calendar"));
  EXPECT_FALSE(dev_launcher_for("zarp-calendar"));
}

// Runs dispatch_startup in a child whose standard streams go to pipes-free
// files, so the redirection acts on real descriptors.
struct ChildResult {
  // The child's exit code: 7 from the desktop callback, otherwise whatever dispatch_startup
  // returned.
  int status;
  // Holds only what was written to standard error before any redirection to a log took effect.
  std::string original_stderr;
};

ChildResult run_child(const std::function<void()>& set_env, const fs::path& dir) {
  fs::path err_file = dir / "original-stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    // Runs after the fork, so the variables it sets or removes never change the test process.
    set_env();
    // argv needs writable text, which a string literal is not, hence the array.
    char arg0[] = "zarp-calendar";
    char* argv[] = {arg0, nullptr};
    // The callback ends the process itself with 7, a status that shows the desktop was reached
    // rather than a return from dispatch_startup.
    int status = dispatch_startup(1, argv, [](int, char**) {
      std::fputs("desktop started\n", stdout);
      std::fputs("desktop diagnostics\n", stderr);
      // _Exit does not flush stdio, and output to a file is buffered, so without this the
      // desktop's line could be lost.
      std::fflush(nullptr);
      std::_Exit(7);
    });
    // _Exit also skips the exit handlers and static destructors inherited from the test process,
    // so buffered text has to be flushed by hand.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  std::ifstream in(err_file);
  std::stringstream ss;
  ss << in.rdbuf();
  return {WEXITSTATUS(wstatus), ss.str()};
}

class DevLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zarp-entry-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

TEST_F(DevLogs, AppendsAllLaterOutputBehindExistingContent) {
  fs::path out = dir_ / "out.log", err = dir_ / "err.log";
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // the child starts.
  std::ofstream(out) << "old out\n";
  std::ofstream(err) << "old err\n";
  auto result = run_child(
      [&] {
        ::setenv("ZARP_DEV_SYSTEM_LAUNCH", "1", 1);
        ::setenv("ZARP_DEV_STDOUT_PATH", out.c_str(), 1);
        ::setenv("ZARP_DEV_STDERR_PATH", err.c_str(), 1);
        ::setenv("ZARP_DEV_RESILIENT", "1", 1);  // not consulted once logs are redirected
      },
      dir_);
  EXPECT_EQ(result.status, 7);  // the desktop application started
  EXPECT_EQ(read(out), "old out\ndesktop started\n");
  EXPECT_EQ(read(err), "old err\ndesktop diagnostics\n");
  EXPECT_EQ(result.original_stderr, "");
}

TEST_F(DevLogs, MissingPathVariableFailsWithStatusOne) {
  fs::path out = dir_ / "out.log";
  // The output log exists, which leaves the missing variable as the only reason to fail.
  std::ofstream(out) << "";
  auto result = run_child(
      [&] {
        ::setenv("ZARP_DEV_SYSTEM_LAUNCH", "1", 1);
        ::setenv("ZARP_DEV_STDOUT_PATH", out.c_str(), 1);
        ::unsetenv("ZARP_DEV_STDERR_PATH");
      },
      dir_);
  EXPECT_EQ(result.status, 1);
  // Standard error was not yet redirected, so the line reaches the original one.
  EXPECT_EQ(result.original_stderr, "无法转发开发日志：缺少开发日志路径\n");
}

TEST_F(DevLogs, MissingFileIsNotCreatedAndFails) {
  fs::path out = dir_ / "absent.log", err = dir_ / "err.log";
  auto result = run_child(
      [&] {
        ::setenv("ZARP_DEV_SYSTEM_LAUNCH", "1", 1);
        ::setenv("ZARP_DEV_STDOUT_PATH", out.c_str(), 1);
        ::setenv("ZARP_DEV_STDERR_PATH", err.c_str(), 1);
      },
      dir_);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.original_stderr, "无法转发开发日志：No such file or directory (os error 2)\n");
  // A missing log is an error and is not made on the way.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(DevLogs, OtherSwitchValuesStartTheDesktopDirectly) {
  auto result = run_child(
      [&] {
        ::setenv("ZARP_DEV_SYSTEM_LAUNCH", "true", 1);
        ::setenv("ZARP_DEV_RESILIENT", "1", 1);  // the test binary is not in the dev bundle
      },
      dir_);
  EXPECT_EQ(result.status, 7);
}

}  // namespace
}  // namespace zarp::entry
