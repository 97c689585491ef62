// Short auxiliary commands (version checks, model lists, sign-in checks, the
// login-shell probes) that must neither hang the caller, fill its memory nor
// leave processes behind: each runs in a process group of its own, both
// outputs are polled from one loop, and every way out kills the group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "zarp/base/child_process.h"

namespace zarp::agent {

struct CommandOutput {
  std::string stdout_bytes{};
  std::string stderr_bytes{};
  int status = 0;  // the wait status; 0 is a normal exit with code 0
};

// Why a command gave no output; the runner has no texts of its own, callers
// word these (or take them as "no answer").
enum class RunFailure : std::uint8_t {
  timed_out = 0,
  output_too_large = 1,  // both pipes together past kCommandOutputLimit
  other = 2,             // start, pipe, read, exit check or drain failed
};

using CommandResult = std::variant<CommandOutput, RunFailure>;

// Both pipes of one run together; exactly this much is still accepted.
inline constexpr std::size_t kCommandOutputLimit = 4 * 1024 * 1024;
// How long the pipes may stay open after the command has exited and its
// group was killed.
inline constexpr int kDrainMilliseconds = 250;
// The standard-error tail keeps at most this many bytes.
inline constexpr std::size_t kStderrTailBytes = 4000;

// Runs `command` (its input from the null device, its outputs on pipes,
// leading a new process group, whatever the ChildSpec asked for) for at
// most `limit_seconds` whole seconds. A non-zero exit is an output, not a
// failure: callers test `status`.
CommandResult command_run_with_timeout(const ChildSpec& command, int limit_seconds);

// The same loop with an extra stop rule: `done_early` sees the standard
// output read so far after every pass, and when it says yes the group is
// killed and what was read is returned as the output (status -1 when the
// command was still running).
CommandResult command_run_until(const ChildSpec& command, int limit_seconds,
                                const std::function<bool(std::string_view stdout_so_far)>& done_early);

// command_run_until with the child started by `start_child` (a sandbox's
// start; the spec it gets has its input from the null device and leads its
// own group).
CommandResult command_run_started_by(const ChildSpec& command, int limit_seconds,
                                     const std::function<bool(std::string_view stdout_so_far)>& done_early,
                                     const std::function<Result<ChildProcess>(const ChildSpec&)>& start_child);

// One pipe of a run: its bytes and whether it reached its end.
struct PipeBuffer {
  int fd = -1;
  std::string bytes{};
  bool at_end = false;
};

// Reads what a non-blocking pipe has ready, sharing `total` with the other
// pipe of the run. True when anything was read. One call takes no more than
// about 64 KiB so that a busy pipe cannot starve the other.
std::variant<bool, RunFailure> pipe_read_bounded(PipeBuffer& pipe, std::size_t& total, std::size_t limit);

// SIGKILL to the child's group and the child, then its wait status.
Result<int> process_group_kill(ChildProcess& child);

// Appends `text` and keeps only the last kStderrTailBytes bytes, starting at
// a character boundary.
void tail_buffer_append(std::string& tail, std::string_view text);

// Reads `fd` (-1: none) to its end or its first error on the calling thread,
// closes it and returns the kept tail as text (invalid bytes replaced). Meant
// for a thread of its own beside the reader of the child's standard output.
std::string stderr_tail_reader(int fd);

}  // namespace zarp::agent
