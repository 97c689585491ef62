#include "zarp/agent/process/command_runner.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "zarp/base/utf8.h"

namespace zarp::agent {
namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kPassShare = 65535;  // bytes of one pipe per pass before the other's turn

using Clock = std::chrono::steady_clock;

}  // namespace

std::variant<bool, RunFailure> pipe_read_bounded(PipeBuffer& pipe, std::size_t& total, std::size_t limit) {
  if (pipe.at_end) return false;
  char scratch[kReadChunk];
  std::size_t read_now = 0;
  for (;;) {
    ssize_t n = ::read(pipe.fd, scratch, sizeof scratch);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return read_now > 0;
      return RunFailure::other;
    }
    if (n == 0) {
      pipe.at_end = true;
      return read_now > 0;
    }
    auto count = static_cast<std::size_t>(n);
    if (count > limit - total) return RunFailure::output_too_large;
    pipe.bytes.append(scratch, count);
    total += count;
    read_now += count;
    if (read_now > kPassShare) return true;
  }
}

Result<int> process_group_kill(ChildProcess& child) { return child.kill_and_reap(); }

CommandResult command_run_until(const ChildSpec& command, int limit_seconds,
                                const std::function<bool(std::string_view stdout_so_far)>& done_early) {
  return command_run_started_by(command, limit_seconds, done_early,
                                [](const ChildSpec& spec) { return ChildProcess::start(spec); });
}

CommandResult command_run_started_by(const ChildSpec& command, int limit_seconds,
                                     const std::function<bool(std::string_view stdout_so_far)>& done_early,
                                     const std::function<Result<ChildProcess>(const ChildSpec&)>& start_child) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point limit_at = start + std::chrono::seconds(limit_seconds);
  ChildSpec spec = command;
  spec.input_from_null = true;
  spec.own_group = true;
  Result<ChildProcess> started = start_child(spec);
  if (!started.ok()) return RunFailure::other;
  ChildProcess& child = *started;
  // The child's destructor closes the pipes and, while it still runs, kills
  // its group and reaps it: that covers every way out below.
  PipeBuffer out{child.output_fd()};
  PipeBuffer err{child.error_fd()};
  if (out.fd < 0 || err.fd < 0) return RunFailure::other;

  std::size_t total = 0;
  std::optional<int> status;
  Clock::time_point drain_deadline{};
  for (;;) {
    if (Clock::now() >= limit_at) return RunFailure::timed_out;
    bool read_any = false;
    for (PipeBuffer* pipe : {&out, &err}) {
      auto read = pipe_read_bounded(*pipe, total, kCommandOutputLimit);
      if (const RunFailure* failure = std::get_if<RunFailure>(&read)) return *failure;
      read_any = std::get<bool>(read) || read_any;
    }
    if (!status) {
      Result<bool> ended = child.has_ended();
      if (!ended.ok()) return RunFailure::other;
      if (*ended) {
        // Ends whatever it left running in the background that would keep
        // the pipes open.
        Result<int> reaped = process_group_kill(child);
        if (!reaped.ok()) return RunFailure::other;
        status = *reaped;
        drain_deadline = Clock::now() + std::chrono::milliseconds(kDrainMilliseconds);
        if (Clock::now() >= limit_at) return RunFailure::timed_out;
      }
    }
    if (done_early && done_early(out.bytes)) {
      if (!status) {
        Result<int> reaped = process_group_kill(child);
        if (!reaped.ok()) return RunFailure::other;
        status = -1;
      }
      return CommandOutput{std::move(out.bytes), std::move(err.bytes), *status};
    }
    if (status) {
      if (out.at_end && err.at_end) return CommandOutput{std::move(out.bytes), std::move(err.bytes), *status};
      if (Clock::now() >= drain_deadline) return RunFailure::other;
    }
    if (!read_any) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

CommandResult command_run_with_timeout(const ChildSpec& command, int limit_seconds) {
  return command_run_until(command, limit_seconds, nullptr);
}

void tail_buffer_append(std::string& tail, std::string_view text) {
  tail.append(text);
  if (tail.size() <= kStderrTailBytes) return;
  std::size_t cut = tail.size() - kStderrTailBytes;
  while (cut < tail.size() && (static_cast<unsigned char>(tail[cut]) & 0xC0) == 0x80) ++cut;
  tail.erase(0, cut);
}

std::string stderr_tail_reader(int fd) {
  std::string tail;
  if (fd < 0) return tail;
  char chunk[kReadChunk];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      tail_buffer_append(tail, utf8_lossy(std::string_view(chunk, static_cast<std::size_t>(n))));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The child's pipes are non-blocking; wait for more instead of spinning.
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    break;  // end of output or a read error
  }
  ::close(fd);
  return tail;
}

}  // namespace zarp::agent
