#include "zarp/agent/process/command_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "zarp/testing/processes.h"

namespace zarp::agent {
namespace {

using test_support::process_gone;

ChildSpec shell(const std::string& script) { return ChildSpec{.program = "/bin/sh", .args = {"-c", script}}; }

std::string describe(const CommandResult& result) {
  if (const auto* failure = std::get_if<RunFailure>(&result)) {
    return "failure " + std::to_string(static_cast<int>(*failure));
  }
  const auto& output = std::get<CommandOutput>(result);
  return "output of " + std::to_string(output.stdout_bytes.size()) + "+" + std::to_string(output.stderr_bytes.size()) +
         " bytes, status " + std::to_string(output.status);
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarp-runner-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<pid_t> read_pids(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<pid_t> pids;
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

TEST(CommandRunner, OutputsExitCodesAndFailures) {
  constexpr std::size_t kMiB = 1024 * 1024;
  struct Case {
    std::string name;
    std::string script;
    std::optional<RunFailure> failure;
    std::size_t out_bytes = 0;
    std::size_t err_bytes = 0;
    int exit_code = 0;
  };
  // The detached sleeper marks that it has left the group; the script waits
  // for the mark, or the kill at its exit could meet the sleeper still inside.
  TempFolder folder;
  const std::string left_group = (folder.path() / "left-group").string();
  const std::vector<Case> cases = {
      {"exactly the limit over both pipes", "head -c 3145728 /dev/zero; head -c 1048576 /dev/zero >&2", std::nullopt,
       3 * kMiB, 1 * kMiB},
      {"one byte more on standard output", "head -c 3145729 /dev/zero; head -c 1048576 /dev/zero >&2",
       RunFailure::output_too_large},
      {"one byte more on standard error", "head -c 3145728 /dev/zero; head -c 1048577 /dev/zero >&2",
       RunFailure::output_too_large},
      // More than a pipe buffer on standard error before anything else: a
      // runner that read only standard output would never see the exit.
      {"a full error pipe first", "head -c 1048576 /dev/zero >&2; echo done", std::nullopt, 5, 1 * kMiB},
      {"non-zero exit is an output", "echo partial; exit 3", std::nullopt, 8, 0, 3},
      // Only a process that left the group outlives the kill at the exit; it
      // keeps the output pipe open past the drain time (and ends by itself).
      {"a pipe held open outside the group",
       "setsid sh -c 'touch \"$0\"; exec sleep 2' " + left_group + " & until [ -e " + left_group +
           " ]; do sleep 0.01; done; echo started",
       RunFailure::other},
      // The input is the null device, not the caller's: cat ends at once.
      {"input from the null device", "cat; echo after", std::nullopt, 6, 0},
  };
  for (const Case& c : cases) {
    CommandResult result = command_run_with_timeout(shell(c.script), 20);
    if (c.failure) {
      EXPECT_EQ(describe(result), describe(*c.failure)) << c.name;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<CommandOutput>(result)) << c.name << ": " << describe(result);
    const auto& output = std::get<CommandOutput>(result);
    EXPECT_EQ(output.stdout_bytes.size(), c.out_bytes) << c.name;
    EXPECT_EQ(output.stderr_bytes.size(), c.err_bytes) << c.name;
    EXPECT_TRUE(WIFEXITED(output.status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(output.status), c.exit_code) << c.name;
  }
}

TEST(CommandRunner, MissingProgramFailsWithOther) {
  CommandResult result = command_run_with_timeout(ChildSpec{.program = "/nonexistent/zarp-program"}, 5);
  EXPECT_EQ(describe(result), describe(RunFailure::other));
}

TEST(CommandRunner, PassesEnvironmentAndFolder) {
  TempFolder folder;
  ChildSpec spec = shell("printf '%s|%s' \"$ONLY\" \"$(pwd)\"");
  spec.environment = std::vector<std::string>{"ONLY=given", "PATH=/usr/bin:/bin"};
  spec.working_dir = folder.path();
  CommandResult result = command_run_with_timeout(spec, 5);
  ASSERT_TRUE(std::holds_alternative<CommandOutput>(result)) << describe(result);
  EXPECT_EQ(std::get<CommandOutput>(result).stdout_bytes,
            "given|" + std::filesystem::canonical(folder.path()).string());
}

TEST(CommandRunner, TimeOutKillsTheWholeGroup) {
  TempFolder folder;
  std::filesystem::path pids = folder.path() / "pids";
  // The shell, a background sleeper and a grandchild of that sleeper's
  // subshell all note their pids before the shell blocks.
  std::string script = "(sleep 30 & echo $! >> '" + pids.string() + "'; wait) & echo $$ >> '" + pids.string() +
                       "'; echo $! >> '" + pids.string() + "'; sleep 30";
  // Three seconds, not one: a loaded machine may take a while to start the
  // subshell, and all three pids must be noted before the kill.
  CommandResult result = command_run_with_timeout(shell(script), 3);
  EXPECT_EQ(describe(result), describe(RunFailure::timed_out));
  std::vector<pid_t> noted = read_pids(pids);
  ASSERT_EQ(noted.size(), 3u);
  for (pid_t pid : noted) EXPECT_TRUE(process_gone(pid)) << pid;
}

TEST(CommandRunner, ExitWithABackgroundWriterReturnsWhatWasCollected) {
  TempFolder folder;
  std::filesystem::path pids = folder.path() / "pids";
  // The background job keeps standard output open; without the group kill
  // at the exit the drain would never end.
  std::string script = "(while :; do echo tick; sleep 0.05; done) & echo $! > '" + pids.string() + "'; echo main";
  CommandResult result = command_run_with_timeout(shell(script), 20);
  ASSERT_TRUE(std::holds_alternative<CommandOutput>(result)) << describe(result);
  const auto& output = std::get<CommandOutput>(result);
  EXPECT_NE(output.stdout_bytes.find("main\n"), std::string::npos);
  EXPECT_EQ(output.status, 0);
  std::vector<pid_t> noted = read_pids(pids);
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_TRUE(process_gone(noted[0]));
}

TEST(CommandRunner, StopRuleEndsARunningCommandWithWhatWasRead) {
  TempFolder folder;
  std::filesystem::path pids = folder.path() / "pids";
  CommandResult result =
      command_run_until(shell("echo $$ > '" + pids.string() + "'; echo ready; sleep 30"), 20,
                        [](std::string_view out) { return out.find("ready\n") != std::string_view::npos; });
  ASSERT_TRUE(std::holds_alternative<CommandOutput>(result)) << describe(result);
  EXPECT_EQ(std::get<CommandOutput>(result).stdout_bytes, "ready\n");
  EXPECT_EQ(std::get<CommandOutput>(result).status, -1);
  EXPECT_TRUE(process_gone(read_pids(pids).at(0)));
}

TEST(StderrTail, KeepsTheLastBytesFromACharacterBoundary) {
  auto repeat = [](std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  const std::string chinese = "\xE4\xB8\xAD";  // one character, three bytes
  std::string ascii(10000, 'a');
  for (std::size_t i = 0; i < ascii.size(); ++i) ascii[i] = static_cast<char>('a' + i % 26);
  // "ab" and 1334 characters are 4004 bytes: the cut at byte 4 lies inside
  // the first character, so the tail starts at the second one.
  std::string mid_cut = "ab" + repeat(chinese, 1334);
  struct Case {
    std::string name;
    std::vector<std::string> pieces;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a short text is kept whole", {"abc", "def"}, "abcdef"},
      {"10,000 ASCII bytes keep the last 4000", {ascii}, ascii.substr(6000)},
      {"a cut inside a character moves to the next one", {mid_cut}, repeat(chinese, 1333)},
      {"the same appended in pieces", {"ab", repeat(chinese, 1000), repeat(chinese, 334)}, repeat(chinese, 1333)},
      {"a cut on a boundary keeps exactly 4000 bytes", {"xy" + repeat("z", 4000)}, repeat("z", 4000)},
  };
  for (const Case& c : cases) {
    std::string tail;
    for (const std::string& piece : c.pieces) tail_buffer_append(tail, piece);
    EXPECT_EQ(tail, c.expected) << c.name;
  }
}

TEST(StderrTail, ReaderTakesTheTailOfAChildsErrorOutput) {
  EXPECT_EQ(stderr_tail_reader(-1), "");
  auto child = ChildProcess::start(
      ChildSpec{.program = "/bin/sh",
                .args = {"-c", "i=0; while [ $i -lt 1000 ]; do printf '%09d\\n' $i >&2; i=$((i+1)); done"},
                .input_from_null = true});
  ASSERT_TRUE(child.ok());
  std::string tail;
  std::thread reader([&tail, fd = child->release_error()] { tail = stderr_tail_reader(fd); });
  reader.join();
  ASSERT_TRUE(child->finish().ok());
  // 10,000 bytes of ten-byte lines: the last 400 lines.
  ASSERT_EQ(tail.size(), 4000u);
  EXPECT_EQ(tail.substr(0, 10), "000000600\n");
  EXPECT_EQ(tail.substr(3990), "000000999\n");
}

}  // namespace
}  // namespace zarp::agent
