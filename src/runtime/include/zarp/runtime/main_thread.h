// "Post to the main thread": the one way core code reaches main-thread-only
// objects (windows, web views, the native module). The shell implements it;
// tests use ManualMainThread, which runs posted work only when asked.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zarp::runtime {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Any thread. Runs fn on the main thread, at once when already there.
  virtual void post(std::function<void()> fn) = 0;
  virtual bool is_main_thread() const = 0;
};

// Deterministic stand-in: the thread that creates it is "main"; posted work
// waits in a queue until run_pending() is called.
class ManualMainThread final : public MainThread {
 public:
  ManualMainThread() : owner_(std::this_thread::get_id()) {}

  void post(std::function<void()> fn) override {
    if (is_main_thread()) {
      fn();
      return;
    }
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  bool is_main_thread() const override { return std::this_thread::get_id() == owner_; }

  // Runs everything queued so far (and what that work queues in turn); returns the count.
  int run_pending() {
    int count = 0;
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return count;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      next();
      ++count;
    }
  }

 private:
  std::thread::id owner_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace zarp::runtime
