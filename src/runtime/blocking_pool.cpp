#include "zarp/runtime/blocking_pool.h"

#include "zarp/runtime/contained.h"

namespace zarp::runtime {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_timeout_(idle_timeout) {}

BlockingPool::~BlockingPool() {
  std::list<Worker> workers;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    all_done_.wait(lock, [this] { return threads_ == 0; });
    workers.swap(workers_);
  }
  for (Worker& worker : workers) worker.thread.join();
}

void BlockingPool::join_finished() {
  // A finished worker no longer needs the lock: joining it here cannot wait on us.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (!it->finished) {
      ++it;
      continue;
    }
    it->thread.join();
    it = workers_.erase(it);
  }
}

void BlockingPool::submit(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(fn));
  if (idle_ >= queue_.size() || threads_ >= max_threads_) {
    wake_.notify_one();
    return;
  }
  join_finished();
  ++threads_;
  auto self = workers_.emplace(workers_.end());
  self->thread = std::thread([this, self] { worker_loop(self); });
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void BlockingPool::worker_loop(std::list<Worker>::iterator self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woke = wake_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke) break;  // idle for too long
      continue;
    }
    {
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run_contained("blocking task", fn);
      // The task and what it captured go before the pool's lock is taken
      // again: a destructor that hands over more work (the guard of a lock
      // passing it to the next waiter) submits to this pool.
    }
    lock.lock();
  }
  --threads_;
  self->finished = true;
  if (threads_ == 0) all_done_.notify_all();
}

}  // namespace zarp::runtime
