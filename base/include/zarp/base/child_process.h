// Running another program with its standard streams on pipes: start it,
// hand it its input, collect both outputs and its end. The three steps fail
// separately because callers report each in its own words.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/result.h"

namespace zarp {

struct ChildOutput {
  std::optional<int> exit_code;  // absent when a signal ended the program
  int signal = 0;                // the signal that ended it, else 0
  std::string out;
  std::string err;

  bool succeeded() const { return exit_code == 0; }
};

// One started program. Its environment and working folder are the caller's;
// no other file descriptor of the caller leaks into it. Destroying a child
// that was not finished kills it and reaps it.
class ChildProcess {
 public:
  // Starts `program` (a path, not searched in PATH) with `args` after the
  // program name. The failure is os_error_text of the reason.
  static Result<ChildProcess> start(const std::filesystem::path& program, const std::vector<std::string>& args);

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

  pid_t pid() const { return pid_; }

 private:
  ChildProcess(pid_t pid, int in, int out, int err) : pid_(pid), in_(in), out_(out), err_(err) {}
  // Reads what is ready on the open output pipes into the buffers; `block`
  // waits until something happens. False with errno on a failed poll.
  bool drain(bool block);
  void close_fd(int& fd);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string out_buffer_;
  std::string err_buffer_;
};

}  // namespace zarp
