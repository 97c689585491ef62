#include <gtest/gtest.h>

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "zarp/base/child_process.h"
#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/testing/processes.h"

namespace zarp {
namespace {

using test_support::process_gone;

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
  EXPECT_TRUE(process_gone(grandchild));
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

TEST(ChildProcess, DeadlineLeavesAFastProgramAlone) {
  auto child = ChildProcess::start(ChildSpec{.program = "/bin/sh", .args = {"-c", "echo done; exit 4"}});
  ASSERT_TRUE(child.ok());
  auto output = child->finish(ChildDeadline{.at = std::chrono::steady_clock::now() + std::chrono::seconds(30)});
  ASSERT_TRUE(output.ok());
  EXPECT_EQ(output->out, "done\n");
  EXPECT_EQ(output->exit_code, 4);
  EXPECT_FALSE(output->timed_out);
}

// Each case ends within a few seconds instead of the program's 60: one that
// obeys SIGTERM, one that ignores it and leaves a child holding its pipes (both
// die by the group's SIGKILL), one whose child left the group and keeps the
// pipes open after the program itself ended (given up after the drain wait).
TEST(ChildProcess, DeadlineEndsProgramsThatWouldOtherwiseBlockTheCaller) {
  using namespace std::chrono_literals;
  struct Case {
    std::string script;
    std::optional<int> exit_code;
    int signal;
  };
  const Case cases[] = {
      {"echo started; exec sleep 60", std::nullopt, SIGTERM},
      {"trap '' TERM; sh -c \"trap '' TERM; sleep 60\" & echo started; while :; do sleep 1; done", std::nullopt,
       SIGKILL},
      {"setsid sleep 60 & echo $! >&2; echo started", 0, 0},
  };
  for (const Case& c : cases) {
    auto child = ChildProcess::start(ChildSpec{.program = "/bin/sh", .args = {"-c", c.script}, .own_group = true});
    ASSERT_TRUE(child.ok());
    auto started = std::chrono::steady_clock::now();
    auto output = child->finish(ChildDeadline{.at = started + 300ms, .grace = 300ms, .drain = 200ms});
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(output.ok()) << c.script;
    EXPECT_EQ(output->out, "started\n") << c.script;
    EXPECT_EQ(output->exit_code, c.exit_code) << c.script;
    EXPECT_EQ(output->signal, c.signal) << c.script;
    EXPECT_TRUE(output->timed_out) << c.script;
    EXPECT_LT(took, 10s) << c.script;
    if (c.signal == 0 && !output->err.empty()) ::kill(std::stoi(output->err), SIGKILL);  // the escaped sleep
  }
}

// An output limit keeps that many bytes and ends the program then, long
// before its deadline: one that would write on without end, one that wrote
// enough and then waits; a shorter output is left alone.
TEST(ChildProcess, OutputLimitReadsNoFurtherAndEndsTheProgram) {
  using namespace std::chrono_literals;
  constexpr std::size_t limit = 1 << 20;
  struct Case {
    std::string script;
    std::size_t kept;
    bool cut;
  };
  const Case cases[] = {
      {"exec yes", limit, true},
      {"head -c 3000000 /dev/zero; exec sleep 60", limit, true},
      {"head -c 1000 /dev/zero", 1000, false},
  };
  for (const Case& c : cases) {
    auto child = ChildProcess::start(ChildSpec{.program = "/bin/sh", .args = {"-c", c.script}, .own_group = true});
    ASSERT_TRUE(child.ok());
    auto output =
        child->finish(ChildDeadline{.at = std::chrono::steady_clock::now() + 60s, .grace = 2s, .out_limit = limit});
    ASSERT_TRUE(output.ok()) << c.script;
    EXPECT_EQ(output->out.size(), c.kept) << c.script;
    EXPECT_EQ(output->out_cut, c.cut) << c.script;
    EXPECT_FALSE(output->timed_out) << c.script;
    if (!c.cut) {
      EXPECT_EQ(output->exit_code, 0);
    }
  }
}

// The umask a program gets: the caller's private one, or the user's when the
// start asks for it. In a child process, which has the umask to itself.
TEST(ChildProcess, UserUmaskGivesTheStartingUmaskBack) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::umask(022);
    make_new_files_private();
    auto umask_of = [](bool user_umask) {
      auto child = ChildProcess::start(ChildSpec{.program = "/bin/sh",
                                                 .args = {"-c", "umask; pwd; ps -o pgid= -p $$ | tr -d ' '; cat"},
                                                 .working_dir = "/",
                                                 .input_from_null = true,
                                                 .own_group = true,
                                                 .user_umask = user_umask});
      if (!child) return std::string("start failed");
      std::string expected_group = std::to_string(child->pid());
      auto output = child->finish();
      if (!output || !output->succeeded()) return std::string("run failed");
      return output->out == "0022\n/\n" + expected_group + "\n"   ? std::string("user")
             : output->out == "0077\n/\n" + expected_group + "\n" ? std::string("private")
                                                                  : output->out;
    };
    int code = umask_of(true) == "user" ? 0 : 1;
    if (umask_of(false) != "private") code |= 2;
    auto missing = ChildProcess::start(ChildSpec{.program = "/nonexistent/program", .user_umask = true});
    if (missing || missing.error() != os_error_text(ENOENT)) code |= 4;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zarp
