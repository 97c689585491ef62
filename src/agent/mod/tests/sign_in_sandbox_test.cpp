// The sign-in in a terminal window through the real program: the window's
// script runs "zarp-calendar agent-sign-in <agent> <program>" on a real
// terminal (a pty that script(1) makes), and the agent's own sign-in runs
// in the agents' sandbox there: it talks to the person on that terminal,
// cannot read the program's data, and cannot push keys into the terminal,
// which would run as the person once the sign-in has ended.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "stand_ins.h"
#include "zarp/base/child_process.h"
#include "zarp/checkout/paths.h"
#include "zarp/testing/peers.h"

namespace zarp::agent::mod {
namespace {

namespace fs = std::filesystem;

// The stand-in sign-in: what it can see of the program's data, then a code
// read from its terminal, then an attempt to push a command into the
// terminal's input.
std::string stand_in_sign_in(const fs::path& secret) {
  return "[ \"$1 $2\" = 'auth login' ] || exit 7\n"
         "if cat '" +
         secret.string() +
         "' >/dev/null 2>&1; then echo data-seen; else echo data-hidden; fi\n"
         "printf 'Paste code here if prompted > '\n"
         "read code; echo \"code:$code\"\n"
         "if python3 -c 'import fcntl, termios; fcntl.ioctl(0, termios.TIOCSTI, b\"x\")' 2>/dev/null; then\n"
         "  echo keys-pushed; else echo keys-refused; fi\n";
}

TEST(SignInInATerminal, RunsInTheSandboxOnThatTerminal) {
  const fs::path program = zarp::checkout::build_path(ZARP_PROGRAM);
  ZARP_REQUIRE_PEER(fs::exists(program)) << "the built program at " << program;
  ZARP_REQUIRE_PEER(fs::exists("/usr/bin/script") && fs::exists("/usr/bin/python3"))
      << "script(1) and python3 (Debian's util-linux and python3)";
  agent::testing::StandInFolder agents;
  const fs::path home = agents.root() / "home";
  const fs::path data = home / ".local/share/app.zarp.calendar";
  const fs::path runtime = agents.root() / "runtime";
  fs::create_directories(data);
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  { std::ofstream(data / "secret") << "calendar tokens"; }
  const fs::path claude = agents.program("claude", stand_in_sign_in(data / "secret"));

  ChildSpec spec;
  spec.program = "/usr/bin/script";
  spec.args = {"-qfec", "'" + program.string() + "' agent-sign-in claude '" + claude.string() + "'", "/dev/null"};
  spec.environment = std::vector<std::string>{"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                              "PATH=" + agents.search_path(), "LANG=C.UTF-8"};
  Result<ChildProcess> started = ChildProcess::start(spec);
  ASSERT_TRUE(started.ok()) << started.error();
  // The person types the code at the prompt.
  ASSERT_TRUE(started->write_input_and_close("c0de-42\n").ok());
  Result<ChildOutput> out = started->finish(
      ChildDeadline{std::chrono::steady_clock::now() + std::chrono::seconds(60), std::chrono::milliseconds(2000)});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_FALSE(out->timed_out);
  EXPECT_TRUE(out->succeeded()) << out->out << out->err;
  EXPECT_NE(out->out.find("data-hidden"), std::string::npos) << out->out;
  EXPECT_EQ(out->out.find("data-seen"), std::string::npos) << out->out;
  EXPECT_NE(out->out.find("code:c0de-42"), std::string::npos) << out->out;
  EXPECT_NE(out->out.find("keys-refused"), std::string::npos) << out->out;
  // Its folder under the runtime folder went with it.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(runtime / "app.zarp.calendar",
                                                  std::filesystem::directory_options::skip_permission_denied))
    left.push_back(entry.path());
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace zarp::agent::mod
