/*
 * Starts a program with a chosen PATH and turns its raw result into the forms the detection needs.
 * The entry points share one helper that builds the environment and calls the bounded program
 * start. One of them returns output and exit state or an error text, while the sign-in check
 * reduces everything to three outcomes.
 */
#include "zarp/agent/detect/path_runner.h"

#include <sys/wait.h>

#include <cstring>

#include "zarp/agent/process/agent_program_start.h"

extern char** environ;

namespace zarp::agent {

std::vector<std::string> environment_with_path(const std::string& search_path) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    // The comparison includes the equals sign, so a variable whose name merely begins with PATH is
    // kept. Each old PATH entry is dropped, which leaves exactly one.
    if (std::strncmp(*entry, "PATH=", 5) == 0) continue;
    entries.emplace_back(*entry);
  }
  entries.push_back("PATH=" + search_path);
  return entries;
}

namespace {

int whole_seconds(std::chrono::milliseconds limit) {
  // Rounds up: 1001 ms gives 2000 / 1000 = 2 s and 8000 ms gives 8999 / 1000 = 8 s. A limit of 0
  // would come out as 0 and is raised to 1.
  auto count = (limit.count() + 999) / 1000;
  return count < 1 ? 1 : static_cast<int>(count);
}

CommandResult run_bounded(const std::string& program, std::vector<std::string> args, int limit_seconds,
                          const std::string& search_path) {
  ChildSpec spec{.program = program, .args = std::move(args), .environment = environment_with_path(search_path)};
  return agent_program_run(spec, limit_seconds);
}

}  // namespace

Result<ChildOutput> run_with_search_path(const std::string& program, const std::vector<std::string>& args,
                                         std::chrono::milliseconds limit, const std::string& search_path) {
  CommandResult result = run_bounded(program, args, whole_seconds(limit), search_path);
  // Only a run without a result is an error here. A program that ran and exited nonzero comes back
  // as a normal result, so callers must still look at its exit state.
  if (const RunFailure* failure = std::get_if<RunFailure>(&result)) {
    switch (*failure) {
      case RunFailure::timed_out: return fail(std::string(errors::kProgramTimedOut));
      case RunFailure::output_too_large: return fail(std::string(errors::kProgramOutputTooLarge));
      case RunFailure::other: break;
    }
    return fail(std::string(errors::kProgramNotStarted));
  }
  CommandOutput& output = std::get<CommandOutput>(result);
  ChildOutput child;
  // The raw wait status has to be taken apart: the exit code is defined only after a normal exit,
  // the signal number only after a death by signal.
  if (WIFEXITED(output.status)) child.exit_code = WEXITSTATUS(output.status);
  if (WIFSIGNALED(output.status)) child.signal = WTERMSIG(output.status);
  child.out = std::move(output.stdout_bytes);
  child.err = std::move(output.stderr_bytes);
  return child;
}

BoundedRunner bounded_runner_for(std::string search_path) {
  // The closure owns its copy of the path, so the runner may outlive the string it was made from.
  return [search_path = std::move(search_path)](const std::string& program, const std::vector<std::string>& args,
                                                std::chrono::milliseconds limit) {
    return run_with_search_path(program, args, limit, search_path);
  };
}

SigninCheck agent_signin_check(const std::string& program, std::span<const std::string_view> status_args,
                               const std::string& search_path) {
  std::vector<std::string> args(status_args.begin(), status_args.end());
  CommandResult result = run_bounded(program, std::move(args), kSigninCheckSeconds, search_path);
  // A timeout or too much output shows that the program did start, so these count as a failed
  // check; the remaining failure is reported as not started.
  if (const RunFailure* failure = std::get_if<RunFailure>(&result))
    return *failure == RunFailure::other ? SigninCheck::not_started : SigninCheck::failure;
  // The raw wait status is 0 only for a normal exit with code 0, so a death by signal is a failure
  // too.
  return std::get<CommandOutput>(result).status == 0 ? SigninCheck::success : SigninCheck::failure;
}

}  // namespace zarp::agent
