/*
 * Runs a program as a child whose standard streams are pipes or the caller's own, feeds its input,
 * collects its output and reaps it. Control goes from start to an optional write_input_and_close,
 * then to one of the finish calls or to kill_and_reap. The parent's pipe ends are non-blocking,
 * and drain waits on them and moves output into two buffers that reap hands over. A descriptor of
 * -1 means closed and a pid of -1 means reaped or moved away, so later steps and the destructor
 * skip what is already done.
 */
#include "zarp/base/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "zarp/base/errors.h"
#include "zarp/base/fs.h"
#include "zarp/base/sigpipe_guard.h"

extern char** environ;

namespace zarp {
namespace {

// An end stays -1 when its stream is not piped, and close_quietly passes over it.
struct Pipe {
  int read = -1;
  int write = -1;
};

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// posix_spawn cannot set a umask, so a child that must get the user's umask
// back is forked by hand; the steps mirror the spawn's file actions. Only
// async-signal-safe calls run between fork and exec. Gives the pid, or the
// errno of a failed fork or exec.
struct ForkedChild {
  pid_t pid = -1;
  int error = 0;
};

ForkedChild fork_with_user_umask(const ChildSpec& spec, const std::array<Pipe, 3>& pipes, const char* program,
                                 char* const* argv, char* const* envp) {
  // Carries the child's errno back. Both ends are close-on-exec, so a successful exec closes the
  // write end and the parent reads zero bytes; a failed step writes one whole int instead.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
  const char* working_dir = spec.working_dir.empty() ? nullptr : spec.working_dir.c_str();
  const pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return {-1, err};
  }
  if (pid == 0) {
    restore_user_umask();
    // Each later step runs only if the earlier ones worked, so after a failure errno is still that
    // of the step that failed.
    bool ok = !spec.own_group || ::setpgid(0, 0) == 0;
    if (spec.on_terminal) {
      // The standard streams stay the caller's.
    } else if (ok && spec.input_from_null) {
      int null_fd = ::open("/dev/null", O_RDONLY);
      ok = null_fd >= 0 && ::dup2(null_fd, STDIN_FILENO) >= 0;
    } else if (ok) {
      // dup2 clears close-on-exec on the copy, so the standard stream survives the exec while the
      // original pipe ends close by themselves.
      ok = ::dup2(pipes[0].read, STDIN_FILENO) >= 0;
    }
    ok = ok && (spec.on_terminal ||
                (::dup2(pipes[1].write, STDOUT_FILENO) >= 0 && ::dup2(pipes[2].write, STDERR_FILENO) >= 0));
    ok = ok && (working_dir == nullptr || ::chdir(working_dir) == 0);
    if (ok) ::execve(program, argv, envp);
    int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  // Also here, so that a signal to the group cannot miss a child that has
  // not reached its own setpgid yet.
  if (spec.own_group) ::setpgid(pid, pid);
  ::close(report[1]);
  int err = 0;
  ssize_t n = 0;
  // Blocks until the child has either reached its exec or reported a failure. The parent's write
  // end had to be closed first, or this read would never see the end of the pipe.
  do n = ::read(report[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    // The caller gets no pid for a failed start, so the dead child is reaped here or it would stay
    // a zombie.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    return {-1, err};
  }
  return {pid, 0};
}

}  // namespace

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program, const std::vector<std::string>& args) {
  return start(ChildSpec{.program = program, .args = args});
}

Result<ChildProcess> ChildProcess::start(const ChildSpec& spec) {
  std::array<Pipe, 3> pipes;
  // Slots not yet opened still hold -1, so this also serves when the second or third pipe cannot
  // be made.
  auto close_all = [&pipes] {
    for (auto& p : pipes) {
      close_quietly(p.read);
      close_quietly(p.write);
    }
  };
  for (size_t i = 0; i < pipes.size(); ++i) {
    if (spec.on_terminal || (i == 0 && spec.input_from_null)) continue;
    int fds[2];
    // Close-on-exec keeps the parent's ends out of the child. A child holding the write end of its
    // own input would never see that input end.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      int err = errno;
      close_all();
      return fail(os_error_text(err));
    }
    pipes[i] = {fds[0], fds[1]};
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.on_terminal) {
    // The standard streams stay the caller's.
  } else {
    if (spec.input_from_null) {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, pipes[0].read, STDIN_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions, pipes[1].write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[2].write, STDERR_FILENO);
  }
  std::string working_dir = spec.working_dir.string();
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (spec.own_group) {
    // Group 0 means a new group numbered like the child's own pid, which is why the later signals
    // can go to -pid_.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }

  std::string program_text = spec.program.string();
  std::vector<char*> argv;
  argv.push_back(program_text.data());
  // exec wants writable char pointers, so the arguments are copied. Pointers are taken once the
  // copy is complete, and the strings must live unchanged until the program has been started.
  std::vector<std::string> arg_copies = spec.args;
  for (auto& a : arg_copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_copies;
  std::vector<char*> envp;
  // A given environment replaces the inherited one entirely, so an empty list starts the program
  // with no variables; without one the child gets the parent's.
  if (spec.environment) {
    env_copies = *spec.environment;
    for (auto& e : env_copies) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  int rc = 0;
  if (spec.user_umask) {
    ForkedChild forked =
        fork_with_user_umask(spec, pipes, program_text.c_str(), argv.data(), spec.environment ? envp.data() : environ);
    pid = forked.pid;
    rc = forked.error;
  } else {
    // posix_spawn returns the error number itself rather than setting errno, which lets both
    // branches share rc.
    rc = ::posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(),
                       spec.environment ? envp.data() : environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    close_all();
    return fail(os_error_text(rc));
  }
  // The child has its own copies of these ends. Were the parent to keep the write ends open, its
  // reads of the output would never come to an end, even after the child exits.
  close_quietly(pipes[0].read);
  close_quietly(pipes[1].write);
  close_quietly(pipes[2].write);
  ChildProcess child(pid, spec.own_group, pipes[0].write, pipes[1].read, pipes[2].read);
  // Non-blocking ends let drain read until nothing is left for now, and let a write stop at a full
  // pipe so that output can be collected meanwhile. Streams that are not piped are -1 and skipped.
  for (int fd : {pipes[0].write, pipes[1].read, pipes[2].read}) {
    int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : 0;
    if (fd >= 0 && (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)) {
      return fail(os_error_text(errno));  // `child` kills and reaps the program
    }
  }
  return child;
}

int ChildProcess::handed_over(int fd) {
  // Only our own end's flag changes; a failure leaves it non-blocking, which
  // its reader then sees as an early end rather than a hang.
  if (int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1; flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Looks without reaping: WNOWAIT leaves the status for reap, and the pid cannot be reused
// meanwhile. While the child runs, waitid succeeds with si_pid left at 0, so the comparison gives
// false.
Result<bool> ChildProcess::has_ended() const {
  if (pid_ <= 0) return true;
  siginfo_t info{};
  for (;;) {
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) break;
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  return info.si_pid == pid_;
}

// Gives the raw wait status, not an exit code. The pid is forgotten on each path past the first
// check, so the destructor does not signal a number that may belong to another process by then.
Result<int> ChildProcess::kill_and_reap() {
  if (pid_ <= 0) return fail(os_error_text(ECHILD));
  // A group that cannot be signalled may leave members running: the program
  // itself is still killed and reaped, but the caller learns of it.
  int group_error = own_group_ && ::kill(-pid_, SIGKILL) != 0 ? errno : 0;
  ::kill(pid_, SIGKILL);
  int status = 0;
  for (;;) {
    if (::waitpid(pid_, &status, 0) >= 0) break;
    if (errno != EINTR) {
      int err = errno;
      pid_ = -1;
      return fail(os_error_text(err));
    }
  }
  pid_ = -1;
  if (group_error != 0) return fail(os_error_text(group_error));
  return status;
}

// The source keeps -1 for its pid and descriptors, so its destructor neither closes the pipes nor
// kills the program that now belongs to this object.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      own_group_(other.own_group_),
      in_(std::exchange(other.in_, -1)),
      out_(std::exchange(other.out_, -1)),
      err_(std::exchange(other.err_, -1)),
      out_buffer_(std::move(other.out_buffer_)),
      err_buffer_(std::move(other.err_buffer_)),
      out_limit_(other.out_limit_),
      out_cut_(other.out_cut_) {}

// A child not yet reaped is killed, not waited for: SIGKILL goes out first, so the wait lasts only
// until the kernel has ended it.
ChildProcess::~ChildProcess() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  if (pid_ > 0) {
    if (own_group_) ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
  }
}

void ChildProcess::close_fd(int& fd) {
  close_quietly(fd);
  fd = -1;
}

// Does one round of waiting and reading; a timeout of -1 waits without limit. False means that
// poll failed and errno tells why. An interrupted poll counts as a round in which nothing came, so
// callers simply loop.
bool ChildProcess::drain(int timeout_ms) {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  auto add = [&](int fd, short events) {
    if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
  };
  add(out_, POLLIN);
  add(err_, POLLIN);
  add(in_, POLLOUT);
  if (count == 0) return true;
  int ready = ::poll(fds.data(), count, timeout_ms);
  if (ready < 0) return errno == EINTR;
  char buffer[65536];
  for (nfds_t i = 0; i < count; ++i) {
    // Room in the input pipe needs no work here: waking the poll is enough, as
    // write_input_and_close then tries its write again.
    if (fds[i].fd == in_ || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const bool is_out = fds[i].fd == out_;
    int& fd = is_out ? out_ : err_;
    std::string& sink = is_out ? out_buffer_ : err_buffer_;
    for (;;) {
      // With a limit of 100 and 60 bytes held, at most 40 more are read. Reaching the limit
      // exactly also counts as cut, since the next pass finds no room. Error output has no limit.
      const std::size_t room = is_out ? std::min(sizeof buffer, out_room()) : sizeof buffer;
      if (room == 0) {
        // The rest stays unread: closing the pipe tells the program so.
        out_cut_ = true;
        close_fd(fd);
        break;
      }
      ssize_t n = ::read(fd, buffer, room);
      if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The pipe is empty for now but still open, so the next round goes on with it.
      if (n < 0 && errno == EAGAIN) break;
      close_fd(fd);  // end of output, or an unreadable pipe
      break;
    }
  }
  return true;
}

std::size_t ChildProcess::out_room() const {
  if (!out_limit_) return SIZE_MAX;
  return out_buffer_.size() >= *out_limit_ ? 0 : *out_limit_ - out_buffer_.size();
}

// Collects output while it writes. If both pipes filled up, the child would wait for its output to
// be read and the parent for its input to be taken, and neither would move on.
Status ChildProcess::write_input_and_close(std::string_view input) {
  SigpipeGuard guard;
  size_t done = 0;
  while (in_ >= 0 && done < input.size()) {
    ssize_t n = ::write(in_, input.data() + done, input.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      int err = errno;
      // A write that fails with EPIPE also raises SIGPIPE, and the guard is told of it.
      if (err == EPIPE) guard.note_raised();
      close_fd(in_);
      return fail(os_error_text(err));
    }
    if (!drain(-1)) {
      int err = errno;
      close_fd(in_);
      return fail(os_error_text(err));
    }
  }
  close_fd(in_);
  return ok();
}

// Has no time limit: it returns once both output pipes have ended and the program has exited.
// Closing the input first lets a program that reads to the end of it finish.
Result<ChildOutput> ChildProcess::finish() {
  close_fd(in_);
  while (out_ >= 0 || err_ >= 0) {
    if (!drain(-1)) return fail(os_error_text(errno));
  }
  return reap();
}

void ChildProcess::signal_all(int signal_number) const {
  // Without this check a pid of -1 would reach kill, where it stands for every process the caller
  // may signal.
  if (pid_ <= 0) return;
  if (own_group_) ::kill(-pid_, signal_number);
  ::kill(pid_, signal_number);
}

// Ends the program in stages. With a grace of 2 s and a drain of 1 s, SIGTERM goes out at the
// deadline, SIGKILL 2 s later, and open pipes are given up 1 s after that. Output that reaches its
// limit starts the same stages early, but does not count as a timeout.
Result<ChildOutput> ChildProcess::finish(const ChildDeadline& deadline) {
  using Clock = std::chrono::steady_clock;
  close_fd(in_);
  out_limit_ = deadline.out_limit;
  std::optional<Clock::time_point> terminated_at;
  std::optional<Clock::time_point> killed_at;
  bool timed_out = false;
  for (;;) {
    Clock::time_point now = Clock::now();
    if (!terminated_at && (out_cut_ || now >= deadline.at)) {
      // Past the deadline, or all the output wanted has come.
      timed_out = !out_cut_;
      terminated_at = now;
      signal_all(SIGTERM);
    }
    if (terminated_at && !killed_at && now >= *terminated_at + deadline.grace) {
      signal_all(SIGKILL);
      killed_at = now;
    }
    // Pipes still held by something that escaped the group are given up.
    if (killed_at && now >= *killed_at + deadline.drain) break;
    bool pipes_open = out_ >= 0 || err_ >= 0;
    if (!pipes_open) {
      auto ended = has_ended();
      if (!ended) return fail(ended.error());
      if (*ended) break;
    }
    Clock::time_point next = !terminated_at ? deadline.at
                             : !killed_at   ? *terminated_at + deadline.grace
                                            : *killed_at + deadline.drain;
    // The cast rounds down, so 0.4 ms left would become 0 and the loop would spin; adding 1 makes
    // the wait end just after the moment is reached. A moment already past gives 0.
    long long wait =
        std::max<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1, 0);
    if (pipes_open) {
      if (!drain(static_cast<int>(wait))) return fail(os_error_text(errno));
    } else {
      // A program that closed its pipes and keeps running is looked at now
      // and then rather than waited on without limit.
      ::poll(nullptr, 0, static_cast<int>(std::min<long long>(wait, 20)));
    }
  }
  close_fd(out_);
  close_fd(err_);
  auto output = reap();
  if (output) {
    output->timed_out = timed_out;
    output->out_cut = out_cut_;
  }
  return output;
}

Result<ChildOutput> ChildProcess::reap() {
  int status = 0;
  for (;;) {
    if (::waitpid(pid_, &status, 0) >= 0) break;
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  // Forgotten as soon as it is reaped, so that the destructor does not signal a reused pid.
  pid_ = -1;
  ChildOutput output;
  if (WIFEXITED(status)) output.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) output.signal = WTERMSIG(status);
  output.out = std::move(out_buffer_);
  output.err = std::move(err_buffer_);
  return output;
}

}  // namespace zarp
