/*
 * Checks that waiters queue without blocking and run in order, and that a guard carried into a
 * pool task keeps every other holder out.
 */
#include "zarp/runtime/async_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "zarp/runtime/runtime.h"

namespace zarp::runtime {
namespace {

TEST(AsyncLock, WaitersParkWithoutAThreadAndRunInTheOrderTheyAsked) {
  AsyncLock lock;
  std::vector<int> order;
  AsyncLock::Guard first;
  lock.lock([&](AsyncLock::Guard g) { first = std::move(g); });
  ASSERT_TRUE(lock.held());
  // Both return at once: nothing blocks while the lock is taken.
  lock.lock([&](AsyncLock::Guard) { order.push_back(1); });
  lock.lock([&](AsyncLock::Guard) { order.push_back(2); });
  EXPECT_EQ(lock.waiting(), 2u);
  EXPECT_TRUE(order.empty());
  // Frees the lock on this thread: waiter 1 runs inside reset(), and dropping its guard runs
  // waiter 2, so both are done when reset() returns.
  first.reset();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(lock.held());
}

TEST(AsyncLock, TheHolderKeepsItAcrossThreadsUntilTheLastCopyOfItsGuardGoes) {
  AsyncLock lock;
  // Two threads, so that holders could overlap if the lock failed. Destroyed before the lock,
  // which the last guard may still need.
  Runtime rt(Runtime::Options{.async_workers = 1, .max_blocking_threads = 2});
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  std::promise<void> all;
  constexpr int kHolders = 40;
  for (int i = 0; i < kHolders; ++i) {
    lock.lock([&](AsyncLock::Guard g) {
      rt.spawn_blocking_detached([&, g] {
        const int now = ++inside;
        int seen = most.load();
        // Raises the maximum; a failed exchange reloads `seen` and tries again.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        --inside;
        if (++done == kHolders) all.set_value();
      });
    });
  }
  all.get_future().wait();
  EXPECT_EQ(most.load(), 1);
}

}  // namespace
}  // namespace zarp::runtime
