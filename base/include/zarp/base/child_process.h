// Running another program with its standard streams on pipes: start it,
// hand it its input, collect both outputs and its end. The three steps fail
// separately because callers report each in its own words.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/base/result.h"

namespace zarp {

struct ChildOutput {
  std::optional<int> exit_code;  // absent when a signal ended the program
  int signal = 0;                // the signal that ended it, else 0
  std::string out;
  std::string err;
  bool timed_out = false;  // finish's deadline passed before the program ended
  bool out_cut = false;    // standard output reached finish's out_limit; the rest was not read

  bool succeeded() const { return exit_code == 0; }
};

// When finish stops waiting for a program: at `at` its group (or itself)
// gets SIGTERM, `grace` later SIGKILL, and `drain` after that the pipes are
// given up even when something outside the group still holds them open.
// With `out_limit`, standard output is read up to that many bytes: once they
// have come, its pipe is closed and the program is ended the same way at
// once, for callers that show only the start of a long output.
struct ChildDeadline {
  std::chrono::steady_clock::time_point at;
  std::chrono::milliseconds grace{2000};
  std::chrono::milliseconds drain{500};
  std::optional<std::size_t> out_limit{};
};

// How to start a program beyond its path and arguments.
struct ChildSpec {
  std::filesystem::path program{};  // a path, not searched in PATH
  std::vector<std::string> args{};  // after the program name
  // "NAME=value" entries; absent: this process's environment.
  std::optional<std::vector<std::string>> environment{};
  std::filesystem::path working_dir{};  // empty: this process's
  // The null device instead of a pipe, for programs that get no input.
  bool input_from_null = false;
  // The caller's own standard streams (its terminal) instead of pipes, for a
  // program the person talks to there; the child's pipe ends are all -1.
  bool on_terminal = false;
  // The program leads a new process group whose id is its pid, so that
  // whatever it starts can be killed with it (kill_and_reap).
  bool own_group = false;
  // The umask the user started this program with (restore_user_umask), for
  // programs that write the user's own files; otherwise the caller's.
  bool user_umask = false;
};

// One started program. Its environment and working folder are the caller's;
// no other file descriptor of the caller leaks into it. Destroying a child
// that was not finished kills it and reaps it.
class ChildProcess {
 public:
  // Starts `program` (a path, not searched in PATH) with `args` after the
  // program name. The failure is os_error_text of the reason.
  static Result<ChildProcess> start(const std::filesystem::path& program, const std::vector<std::string>& args);
  static Result<ChildProcess> start(const ChildSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  // Writes all of `input` and closes the program's standard input, reading
  // its outputs meanwhile so that a chatty program cannot block the write.
  // A program that stops reading early gives the write's os_error_text
  // (EPIPE) without raising SIGPIPE in this process.
  Status write_input_and_close(std::string_view input);

  // Reads both outputs to their ends and waits for the program to end.
  Result<ChildOutput> finish();
  // The same, bounded by `deadline`: a program that outlives it, or leaves
  // a child holding its pipes, is ended as ChildDeadline says and what it
  // wrote until then is kept.
  Result<ChildOutput> finish(const ChildDeadline& deadline);

  pid_t pid() const { return pid_; }
  bool leads_group() const { return own_group_; }

  // The parent's non-blocking ends of the pipes (-1 once closed or handed
  // over), for callers that run their own read loop.
  int input_fd() const { return in_; }
  int output_fd() const { return out_; }
  int error_fd() const { return err_; }
  // Hands a pipe end over to the caller, who closes it from then on. It comes
  // back in blocking mode: it is meant for a thread of its own that waits on
  // it (-1 when the end was closed or already handed over).
  int release_input() { return handed_over(std::exchange(in_, -1)); }
  int release_output() { return handed_over(std::exchange(out_, -1)); }
  int release_error() { return handed_over(std::exchange(err_, -1)); }

  // Whether the program has ended, without waiting and without reaping it:
  // an ended program stays a zombie, so its pid and its group id cannot be
  // taken by another process before kill_and_reap. Failure: os_error_text.
  Result<bool> has_ended() const;

  // SIGKILL to the program's whole group when it leads one (ending what it
  // left running), then to the program itself, then waits for it; gives its
  // wait status. A program already reaped here is not touched again.
  Result<int> kill_and_reap();

 private:
  ChildProcess(pid_t pid, bool own_group, int in, int out, int err)
      : pid_(pid), own_group_(own_group), in_(in), out_(out), err_(err) {}
  // Reads what is ready on the open output pipes into the buffers, waiting
  // up to `timeout_ms` (-1: without limit) for something to happen. False
  // with errno on a failed poll.
  bool drain(int timeout_ms);
  // The room left in the output buffer under out_limit_ (SIZE_MAX without one).
  std::size_t out_room() const;
  // The signal to the program's group when it leads one, else to itself.
  void signal_all(int signal_number) const;
  Result<ChildOutput> reap();
  void close_fd(int& fd);
  static int handed_over(int fd);

  pid_t pid_ = -1;
  bool own_group_ = false;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string out_buffer_;
  std::string err_buffer_;
  std::optional<std::size_t> out_limit_;
  bool out_cut_ = false;
};

}  // namespace zarp
