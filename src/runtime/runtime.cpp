/*
 * Short tasks go to a fixed asio pool and blocking ones to a BlockingPool that grows up to its
 * cap; both drop a task's exception after reporting it. The destructor drains the first pool, then
 * the second.
 */
#include "zarp/runtime/runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <thread>

#include "zarp/runtime/blocking_pool.h"
#include "zarp/runtime/contained.h"

namespace zarp::runtime {

struct Runtime::AsyncPool {
  explicit AsyncPool(std::size_t n) : workers(n), pool(n) {}
  std::size_t workers;
  asio::thread_pool pool;
};

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options) {
  std::size_t workers = options.async_workers;
  // hardware_concurrency() may return 0 when the count is unknown; one worker is the minimum.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  async_ = std::make_unique<AsyncPool>(workers);
  blocking_ = std::make_unique<BlockingPool>(options.max_blocking_threads);
}

Runtime::~Runtime() {
  // Async tasks may still submit blocking work, so the blocking pool has to outlive them.
  async_->pool.join();
  blocking_.reset();
}

void Runtime::spawn(std::function<void()> fn) {
  asio::post(async_->pool, [fn = std::move(fn)] { run_contained("async task", fn); });
}

void Runtime::spawn_blocking_detached(std::function<void()> fn) { blocking_->submit(std::move(fn)); }

std::size_t Runtime::async_worker_count() const { return async_->workers; }

Runtime& global_runtime() {
  // Never destroyed: workers may still run while static destructors run at exit.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

}  // namespace zarp::runtime
