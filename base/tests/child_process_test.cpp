#include <gtest/gtest.h>

#include <errno.h>

#include "zarp/base/child_process.h"
#include "zarp/base/errors.h"

namespace zarp {
namespace {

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

}  // namespace
}  // namespace zarp
