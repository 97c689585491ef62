#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "zarp/runtime/blocking_pool.h"
#include "zarp/runtime/main_thread.h"
#include "zarp/runtime/runtime.h"

namespace zarp::runtime {
namespace {

TEST(Runtime, BlockingTaskThatWaitsForAnotherBlockingTaskDoesNotStarve) {
  // With a fixed pool of one thread this would deadlock; the pool must grow.
  Runtime rt(Runtime::Options{.async_workers = 1, .max_blocking_threads = 8});
  auto outer = rt.spawn_blocking([&rt] {
    auto inner = rt.spawn_blocking([] { return 41; });
    return inner.get() + 1;
  });
  EXPECT_EQ(outer.get(), 42);
}

TEST(Runtime, SpawnBlockingCarriesExceptions) {
  Runtime rt;
  auto f = rt.spawn_blocking([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_THROW(f.get(), std::runtime_error);
}

TEST(Runtime, AsyncTasksRunOnEveryWorker) {
  Runtime rt(Runtime::Options{.async_workers = 3, .max_blocking_threads = 4});
  EXPECT_EQ(rt.async_worker_count(), 3u);
  // Three tasks that each wait for the other two can only finish if three workers run them.
  std::latch all_started(3);
  std::atomic<int> done{0};
  for (int i = 0; i < 3; ++i)
    rt.spawn([&] {
      all_started.arrive_and_wait();
      ++done;
    });
  all_started.wait();
  while (done.load() < 3) std::this_thread::yield();
  EXPECT_EQ(done.load(), 3);
}

TEST(BlockingPool, DestructorRunsQueuedWorkAndCapsThreads) {
  std::atomic<int> ran{0};
  {
    BlockingPool pool(2);
    std::latch gate(1);
    for (int i = 0; i < 10; ++i)
      pool.submit([&] {
        gate.wait();
        ++ran;
      });
    EXPECT_LE(pool.thread_count(), 2u);
    gate.count_down();
  }
  EXPECT_EQ(ran.load(), 10);
}

TEST(ManualMainThread, RunsPostedWorkOnlyWhenDrainedAndInline) {
  ManualMainThread main;
  std::vector<int> order;
  std::thread other([&] {
    main.post([&] { order.push_back(1); });
    main.post([&] { order.push_back(2); });
  });
  other.join();
  EXPECT_TRUE(order.empty());
  main.post([&] { order.push_back(0); });  // on the main thread: runs at once
  EXPECT_EQ(order, std::vector<int>({0}));
  EXPECT_EQ(main.run_pending(), 2);
  EXPECT_EQ(order, std::vector<int>({0, 1, 2}));
}

}  // namespace
}  // namespace zarp::runtime
