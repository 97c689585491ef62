// The asynchronous runtime: one worker per processor core runs command bodies
// and other short tasks; blocking work (database statements, files, blocking
// HTTP) goes to the blocking pool, which grows on demand so that a task that
// waits for another blocking task cannot starve the pool.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace zarp::runtime {

class BlockingPool;

class Runtime {
 public:
  struct Options {
    std::size_t async_workers = 0;  // 0: one per processor core
    std::size_t max_blocking_threads = 512;
  };

  Runtime();
  explicit Runtime(Options options);
  ~Runtime();  // waits for queued work to finish
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs fn on an asynchronous worker. Must not block for long.
  void spawn(std::function<void()> fn);

  // Runs fn on the blocking pool.
  void spawn_blocking_detached(std::function<void()> fn);

  // Runs fn on the blocking pool; the future carries its value or exception.
  template <typename F>
  auto spawn_blocking(F fn) -> std::future<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
    auto future = task->get_future();
    spawn_blocking_detached([task] { (*task)(); });
    return future;
  }

  std::size_t async_worker_count() const;

 private:
  struct AsyncPool;
  std::unique_ptr<AsyncPool> async_;
  std::unique_ptr<BlockingPool> blocking_;
};

// The process-wide runtime, created on first use.
Runtime& global_runtime();

}  // namespace zarp::runtime
