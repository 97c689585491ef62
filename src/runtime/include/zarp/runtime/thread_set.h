// Threads a server starts, one per piece of work (a connection), that it
// joins itself: the finished ones whenever it likes, all of them before it
// goes, so that none outlives what it uses.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zarp::runtime {

class ThreadSet {
 public:
  ThreadSet() = default;
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;
  ~ThreadSet() { join_all(); }

  // Starts `body` on a thread named `name` (start_thread) unless `most`
  // threads are still running; false then, or when no thread can be started.
  bool start(std::string name, std::function<void()> body, size_t most);
  // Joins the threads whose body has returned.
  void join_finished();
  // Joins every thread; the caller has made their bodies return.
  void join_all();
  size_t size();

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Entry> threads_;
};

}  // namespace zarp::runtime
