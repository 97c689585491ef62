// Writing to a pipe whose reader is gone without the process being killed:
// SIGPIPE is blocked on this thread for the lifetime of the guard, and a
// SIGPIPE that our own writes raised is taken off the pending set before the
// old mask comes back, so it is never delivered.
#pragma once

#include <signal.h>

#include <cerrno>
#include <ctime>

namespace zarp {

class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_mask_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeGuard() {
    if (raised_ && !was_pending_) {
      struct timespec zero {};
      while (sigtimedwait(&pipe_set_, nullptr, &zero) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  // A write failed with EPIPE: the signal it raised is pending.
  void note_raised() { raised_ = true; }

 private:
  sigset_t pipe_set_{};
  sigset_t old_mask_{};
  bool was_pending_ = false;
  bool raised_ = false;
};

}  // namespace zarp
