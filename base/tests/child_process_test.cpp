#include <gtest/gtest.h>

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "zarp/base/child_process.h"
#include "zarp/base/errors.h"

namespace zarp {
namespace {

// Alive and not a zombie, from /proc/<pid>/stat (the state follows the
// parenthesised name).
bool process_running(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z') return false;
    ::usleep(10000);  // SIGKILL delivery is asynchronous; give it a moment
  }
  return true;
}

ChildOutput run_shell(const std::string& script, std::string_view input = {}) {
  auto child = ChildProcess::start("/bin/sh", {"-c", script});
  EXPECT_TRUE(child.ok());
  EXPECT_TRUE(child->write_input_and_close(input).ok());
  auto output = child->finish();
  EXPECT_TRUE(output.ok());
  return output.ok() ? *output : ChildOutput{};
}

TEST(ChildProcess, PassesInputThroughAndKeepsBothOutputsApart) {
  // More than a pipe buffer each way: the write must not wait on a full
  // output pipe that nobody reads.
  std::string input(1 << 20, 'x');
  ChildOutput output = run_shell("cat; echo problem >&2", input);
  EXPECT_EQ(output.out, input);
  EXPECT_EQ(output.err, "problem\n");
  EXPECT_EQ(output.exit_code, 0);
  EXPECT_TRUE(output.succeeded());
}

TEST(ChildProcess, ReportsExitCodesAndSignals) {
  struct Case {
    std::string script;
    std::optional<int> exit_code;
    int signal;
  };
  for (const Case& c : {Case{"exit 0", 0, 0}, Case{"exit 3", 3, 0}, Case{"kill -TERM $$", std::nullopt, 15}}) {
    ChildOutput output = run_shell(c.script);
    EXPECT_EQ(output.exit_code, c.exit_code) << c.script;
    EXPECT_EQ(output.signal, c.signal) << c.script;
    EXPECT_EQ(output.succeeded(), c.exit_code == 0) << c.script;
  }
}

TEST(ChildProcess, InputToAProgramThatStopsReadingFailsWithoutSigpipe) {
  auto child = ChildProcess::start("/bin/sh", {"-c", "exec 0<&-; exit 0"});
  ASSERT_TRUE(child.ok());
  // Large enough that the pipe fills before the program is gone.
  Status written = child->write_input_and_close(std::string(8 << 20, 'x'));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), os_error_text(EPIPE));
  auto output = child->finish();
  ASSERT_TRUE(output.ok());
  EXPECT_EQ(output->exit_code, 0);
}

TEST(ChildProcess, StartFailureNamesTheReason) {
  auto missing = ChildProcess::start("/nonexistent/program", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), os_error_text(ENOENT));
}

TEST(ChildProcess, SpecSetsEnvironmentFolderGroupAndNullInput) {
  std::filesystem::path folder = std::filesystem::temp_directory_path();
  auto child = ChildProcess::start(ChildSpec{
      .program = "/bin/sh",
      .args = {"-c", "echo \"$ONLY|${HOME:-unset}|$(pwd)|$(ps -o pgid= -p $$ | tr -d ' ')|$$\"; cat"},
      .environment = std::vector<std::string>{"ONLY=yes", "PATH=/usr/bin:/bin"},
      .working_dir = folder,
      .input_from_null = true,
      .own_group = true,
  });
  ASSERT_TRUE(child.ok()) << child.error();
  EXPECT_EQ(child->input_fd(), -1);
  EXPECT_TRUE(child->leads_group());
  pid_t pid = child->pid();
  auto output = child->finish();
  ASSERT_TRUE(output.ok());
  std::string pid_text = std::to_string(pid);
  // The inherited HOME is gone, the folder is the given one, the shell leads
  // a group of its own and `cat` read end of input at once from /dev/null.
  EXPECT_EQ(output->out,
            "yes|unset|" + std::filesystem::canonical(folder).string() + "|" + pid_text + "|" + pid_text + "\n");
  EXPECT_TRUE(output->succeeded());
}

TEST(ChildProcess, KillAndReapEndsTheWholeGroupAndGivesTheStatus) {
  auto child = ChildProcess::start(
      ChildSpec{.program = "/bin/sh", .args = {"-c", "sleep 60 & echo $!; wait"}, .own_group = true});
  ASSERT_TRUE(child.ok());
  // The background sleep's pid, read before the kill.
  std::string line;
  char c = 0;
  while (line.find('\n') == std::string::npos) {
    if (::read(child->output_fd(), &c, 1) == 1) line.push_back(c);
  }
  pid_t grandchild = std::stoi(line);
  auto ended = child->has_ended();
  ASSERT_TRUE(ended.ok());
  EXPECT_FALSE(*ended);
  auto status = child->kill_and_reap();
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
  // The grandchild belongs to the same group, so it got the SIGKILL too:
  // gone, or a zombie waiting for whoever adopted it.
  EXPECT_FALSE(process_running(grandchild));
}

TEST(ChildProcess, HasEndedSeesAnExitWithoutReaping) {
  auto child = ChildProcess::start(ChildSpec{.program = "/bin/sh", .args = {"-c", "exit 7"}, .own_group = true});
  ASSERT_TRUE(child.ok());
  bool ended = false;
  while (!ended) {
    auto seen = child->has_ended();
    ASSERT_TRUE(seen.ok());
    ended = *seen;
    if (!ended) ::usleep(1000);
  }
  // Still a zombie: the status comes from the reap, not lost to the check.
  auto status = child->kill_and_reap();
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 7);
}

}  // namespace
}  // namespace zarp
