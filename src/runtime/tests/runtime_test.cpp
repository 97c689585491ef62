#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "zarp/runtime/blocking_pool.h"
#include "zarp/runtime/contained.h"
#include "zarp/runtime/main_thread.h"
#include "zarp/runtime/runtime.h"
#include "zarp/runtime/thread_set.h"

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

// What a worker leaves in thread-local storage (OpenSSL keeps its state so) is
// torn down as the thread ends, after its last task: the pool is gone only once
// that has run, or a process exiting right after could tear the library down
// under a thread still ending.
std::atomic<int> thread_ends_finished{0};
struct SlowThreadEnd {
  ~SlowThreadEnd() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++thread_ends_finished;
  }
};

TEST(BlockingPool, IsGoneOnlyOnceItsThreadsHaveEnded) {
  thread_ends_finished = 0;
  {
    BlockingPool pool(3);
    std::latch all_started(3);
    for (int i = 0; i < 3; ++i)
      pool.submit([&] {
        thread_local SlowThreadEnd end;
        (void)end;
        all_started.count_down();
        all_started.wait();
      });
  }
  EXPECT_EQ(thread_ends_finished.load(), 3);
}

// Thrown as no library's exception type is: nothing may rely on std::exception.
struct ForeignFault {
  int code;
};

TEST(Contained, ThrownWorkEndsAloneWhateverItThrows) {
  // A task that throws ends that task only: the process and the workers live on.
  Runtime rt(Runtime::Options{.async_workers = 1, .max_blocking_threads = 1});
  const std::function<void()> throwers[] = {
      [] { throw ForeignFault{3}; },
      [] { throw std::runtime_error("boom"); },
      [] { throw 7; },
  };
  ::testing::internal::CaptureStderr();
  for (const auto& thrower : throwers) {
    rt.spawn(thrower);
    rt.spawn_blocking_detached(thrower);
  }
  std::latch both(2);
  rt.spawn([&] { both.count_down(); });
  rt.spawn_blocking_detached([&] { both.count_down(); });
  both.wait();
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("async task: stopped by an unexpected failure: boom"), std::string::npos) << lines;
  EXPECT_NE(
      lines.find("blocking task: stopped by an unexpected failure: zarp::runtime::(anonymous namespace)::ForeignFault"),
      std::string::npos)
      << lines;
}

TEST(Contained, AThreadOfOursReportsWhatEscapedItsBody) {
  ::testing::internal::CaptureStderr();
  std::thread thread = start_thread("place-request", [] { throw ForeignFault{1}; });
  thread.join();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("place-request: stopped by an unexpected failure: "),
            std::string::npos);
}

TEST(Contained, CatchEverythingAnswersTheFallbackForAnyException) {
  const auto answer = [](const std::function<int()>& fn) { return catch_everything(fn, [] { return -1; }); };
  EXPECT_EQ(answer([] { return 4; }), 4);
  EXPECT_EQ(answer([]() -> int { throw ForeignFault{2}; }), -1);
  EXPECT_EQ(answer([]() -> int { throw std::logic_error("x"); }), -1);
  int reached = 0;
  catch_everything([]() -> void { throw 1; }, [&] { reached = 1; });
  EXPECT_EQ(reached, 1);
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

// A server's own threads: no more than its bound at once, the finished ones
// joined when asked, all of them before it goes.
TEST(ThreadSet, BoundsJoinsFinishedOnesAndAllAtTheEnd) {
  ThreadSet threads;
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  auto hold = [&] {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++ran;
  };
  EXPECT_TRUE(threads.start("held-1", hold, 2));
  EXPECT_TRUE(threads.start("held-2", hold, 2));
  EXPECT_FALSE(threads.start("held-3", hold, 2));
  EXPECT_EQ(threads.size(), 2u);
  release = true;
  // Finished ones are joined (their bodies may take a moment to return).
  for (int i = 0; i < 5000 && threads.size() > 0; ++i) {
    threads.join_finished();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(threads.size(), 0u);
  EXPECT_EQ(ran.load(), 2);
  release = false;
  EXPECT_TRUE(threads.start("held-4", hold, 2));
  release = true;
  threads.join_all();
  EXPECT_EQ(ran.load(), 3);
  EXPECT_EQ(threads.size(), 0u);
}

}  // namespace
}  // namespace zarp::runtime
