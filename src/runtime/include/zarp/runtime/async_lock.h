// A lock that work waits for without a thread: a waiter hands over what it
// will do once it holds the lock (a continuation) and returns. Holders are
// served in the order they asked. The continuation runs on the thread that
// frees the lock (or at once on the asking thread when it is free), so it
// must only start work elsewhere (spawn it) and return.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zarp::runtime {

class AsyncLock {
 public:
  // Owning one keeps the lock; the last copy's destruction frees it (once),
  // whatever ends the work that held it.
  using Guard = std::shared_ptr<void>;
  using Continuation = std::function<void(Guard)>;

  AsyncLock() = default;
  AsyncLock(const AsyncLock&) = delete;
  AsyncLock& operator=(const AsyncLock&) = delete;

  void lock(Continuation then);
  // Whether someone holds the lock now (tests and diagnostics).
  bool held() const;
  // How many wait for it now.
  std::size_t waiting() const;

 private:
  Guard make_guard();
  void release();

  mutable std::mutex mutex_;
  bool held_ = false;
  std::deque<Continuation> waiters_;
};

}  // namespace zarp::runtime
