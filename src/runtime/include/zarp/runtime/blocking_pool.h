// A thread pool that starts a thread whenever work arrives and none is idle
// (up to a cap), and lets idle threads end after a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace zarp::runtime {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  ~BlockingPool();  // runs what is queued, then joins every thread
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(std::function<void()> fn);
  std::size_t thread_count() const;

 private:
  // Every started thread is joined, by the next submit once it has ended or
  // by the destructor: a thread still ending (its thread-local destructors,
  // OpenSSL's among them) when the pool is gone could meet a library already
  // torn down by the process's exit.
  struct Worker {
    std::thread thread;
    bool finished = false;
  };
  void worker_loop(std::list<Worker>::iterator self);
  void join_finished();  // with mutex_ held

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable all_done_;
  std::deque<std::function<void()>> queue_;
  std::list<Worker> workers_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace zarp::runtime
