// The terminal sign-in: the script's text, and the script run for real by a
// stand-in terminal that executes what it is given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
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
  EXPECT_TRUE(agent_login_args("cursor").empty());
}

TEST(TerminalLogin, TheTerminalRunsTheProgramsOwnLogin) {
  agent::testing::StandInFolder agents;
  const fs::path data = agents.root() / "data";
  const fs::path signed_in = agents.root() / "signed-in";
  const fs::path codex = agents.program("codex", "echo \"$*\" > '" + signed_in.string() + "'");
  // A terminal that runs its "-e" program and ends when it ends.
  agents.program("x-terminal-emulator", "[ \"$1\" = -e ] || exit 9\n\"$2\"");

  Status done = agent_terminal_login("codex", codex.string(), data, "/bin/sh", "", agents.search_path());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(read(signed_in), "login\n");
  struct stat info {};
  ASSERT_EQ(::stat((data / "codex-login.command").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // $TERMINAL wins; a terminal that fails says so.
  agents.program("my-terminal", "exit 3");
  EXPECT_EQ(agent_terminal_login("codex", codex.string(), data, "/bin/sh", "my-terminal", agents.search_path()).error(),
            "无法打开终端");
  EXPECT_EQ(agent_terminal_login("cursor", codex.string(), data, "/bin/sh", "", agents.search_path()).error(),
            "这个助手不支持在应用里登录");
}

}  // namespace
}  // namespace zarp::agent::mod
