// The terminal sign-in: the script's text, and the script run for real by a
// stand-in terminal that executes what it is given.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "stand_ins.h"
#include "zarp/agent/mod/terminal_login.h"

namespace zarp::agent::mod {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TerminalLogin, TheScriptQuotesEveryWordOfTheCommand) {
  EXPECT_EQ(login_script_text("/bin/bash", "/opt/it's here/codex", {"login"}),
            "#!/bin/bash -l\n'/opt/it'\\''s here/codex' 'login'\necho\n"
            "echo 'Done. You can close this window and return to Zarp Calendar.'\n");
  EXPECT_EQ(agent_login_args("claude"), (std::vector<std::string>{"auth", "login"}));
  EXPECT_EQ(agent_login_args("codex"), (std::vector<std::string>{"login", "--device-auth"}));
  EXPECT_TRUE(agent_login_args("cursor").empty());
}

// Stand-in terminals that may outlive the sign-in (their window "stays
// open"): each re-runs itself through setsid so that it leads a process
// group of its own and writes that group's id to a file; the ender kills
// every group listed there, so that no stand-in polls on after the test,
// however its folder's removal and its last look raced.
class StandInGroups {
 public:
  explicit StandInGroups(fs::path list) : list_(std::move(list)) {}
  StandInGroups(const StandInGroups&) = delete;
  StandInGroups& operator=(const StandInGroups&) = delete;
  ~StandInGroups() {
    std::ifstream in(list_);
    for (pid_t group = 0; in >> group;)
      if (group > 1) ::kill(-group, SIGKILL);
  }
  // `body` run as the leader of a new group whose id is listed.
  std::string own_group(const std::string& body) const {
    return "[ -n \"$ZARP_STAND_IN_GROUP\" ] || ZARP_STAND_IN_GROUP=1 exec setsid -w \"$0\" \"$@\"\n"
           "echo $$ >> '" +
           list_.string() + "'\n" + body;
  }

 private:
  fs::path list_;
};

// Polls for `path` for up to ten seconds; its content, or nothing.
std::optional<std::string> wait_for_file(const fs::path& path) {
  for (int i = 0; i < 200; ++i) {
    if (fs::exists(path)) return read(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

TEST(TerminalLogin, TheSignInAnswersOnceTheTerminalRunsTheScriptNotWhenItsWindowCloses) {
  agent::testing::StandInFolder agents;
  const fs::path data = agents.root() / "data";
  const fs::path signed_in = agents.root() / "signed-in";
  const fs::path closed = agents.root() / "window-closed";
  const fs::path codex = agents.program("codex", "exit 0");
  // The program's own sign-in sub-command stands in for this program.
  const fs::path self = agents.program("zarp-calendar", "echo \"$*\" > '" + signed_in.string() + "'");
  const StandInGroups groups(agents.root() / "groups");
  // A terminal that runs its "-e" program and keeps its window open until the
  // test closes it; a window closed after the sign-in may end with any status.
  agents.program("x-terminal-emulator", groups.own_group("[ \"$1\" = -e ] || exit 9\n\"$2\"\nwhile [ ! -e '" +
                                                         closed.string() + "' ]; do sleep 0.05; done\nexit 1"));

  auto login = std::async(std::launch::async, [&] {
    return agent_terminal_login("codex", codex.string(), self, data, "/bin/sh", "", agents.search_path());
  });
  const bool answered = login.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  std::ofstream(closed).put('\n');
  ASSERT_TRUE(answered) << "the sign-in waited for the terminal window to close";
  Status done = login.get();
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(wait_for_file(signed_in), "agent-sign-in codex " + codex.string() + "\n");
  struct stat info {};
  ASSERT_EQ(::stat((data / "codex-login.command").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(TerminalLogin, TerminalsThatEndByThemselves) {
  agent::testing::StandInFolder agents;
  const fs::path data = agents.root() / "data";
  const fs::path codex = agents.program("codex", "exit 1");
  const fs::path release = agents.root() / "release";
  const StandInGroups groups(agents.root() / "groups");
  struct Case {
    std::string name;
    std::string terminal;
    std::string error;  // empty: the sign-in started
  };
  const Case cases[] = {
      {"fails without running the script", "exit 3", "无法打开终端"},
      {"hands the window to its server and returns 0", "exit 0", ""},
      {"runs a sign-in that fails, then its window closes with that status", "\"$2\"; exit 1", ""},
      {"still busy when the wait is over",
       groups.own_group("while [ ! -e '" + release.string() + "' ]; do sleep 0.05; done"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agents.program("my-terminal", c.terminal);
    Status done = agent_terminal_login("codex", codex.string(), codex, data, "/bin/sh", "my-terminal",
                                       agents.search_path(), std::chrono::milliseconds(300));
    EXPECT_EQ(done.ok() ? std::string() : done.error(), c.error);
  }
  std::ofstream(release).put('\n');
  EXPECT_EQ(agent_terminal_login("cursor", codex.string(), codex, data, "/bin/sh", "", agents.search_path()).error(),
            "这个助手不支持在应用里登录");
}

}  // namespace
}  // namespace zarp::agent::mod
