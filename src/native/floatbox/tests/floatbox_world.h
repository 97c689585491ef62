// A float box with recording services: every update it sends, threads run
// at once or held until the test lets them go, and a scripted agent run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/floatbox/floatbox.h"

namespace zarp::floatbox::testing {

class Updates {
 public:
  void add(const std::string& text) {
    Result<Json> value = parse_json(text);
    ASSERT_TRUE(value.ok()) << text;
    std::lock_guard guard(lock_);
    all_.push_back(*value);
    changed_.notify_all();
  }
  std::vector<Json> all() {
    std::lock_guard guard(lock_);
    return all_;
  }
  // Waits until an update of `type` for `id` came; false after 60 s.
  bool wait_for(const std::string& type, const std::string& id) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(60), [&] {
      for (const Json& u : all_)
        if (u.value("type", "") == type && u.value("id", "") == id) return true;
      return false;
    });
  }
  // The updates of one question, in order.
  std::vector<Json> of(const std::string& id) {
    std::vector<Json> out;
    for (const Json& u : all())
      if (u.value("id", "") == id) out.push_back(u);
    return out;
  }
  void clear() {
    std::lock_guard guard(lock_);
    all_.clear();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Json> all_;
};

// How threads start: inline (the request's work is done when the call
// returns), held (the test runs them), or on real threads.
enum class Threads { inline_, held, real };

struct World {
  explicit World(Threads threads = Threads::inline_) : box(services(threads)) {}

  FloatBoxServices services(Threads threads) {
    FloatBoxServices s;
    s.send = [this](const std::string& text) { updates.add(text); };
    s.agents = [this](bool force) {
      forced.push_back(force);
      return agents;
    };
    s.run = [this](const QuestionRun& run, const std::atomic<bool>& stop) {
      {
        std::lock_guard guard(lock);
        runs.push_back(run);
      }
      return script(run, stop);
    };
    s.start_thread = [this, threads](std::function<void()> work) -> Status {
      if (threads == Threads::inline_) {
        work();
      } else if (threads == Threads::held) {
        std::lock_guard guard(lock);
        held.push_back(std::move(work));
      } else {
        std::thread(std::move(work)).detach();
      }
      return ok();
    };
    return s;
  }

  void run_held() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard guard(lock);
        if (held.empty()) return;
        work = std::move(held.front());
        held.pop_front();
      }
      work();
    }
  }

  std::vector<QuestionRun> runs_copy() {
    std::lock_guard guard(lock);
    return runs;
  }

  std::mutex lock;
  Updates updates;
  std::vector<AgentChoice> agents;
  std::vector<bool> forced;
  std::vector<QuestionRun> runs;
  std::deque<std::function<void()>> held;
  std::function<agent::oneshot::OnceOutcome(const QuestionRun&, const std::atomic<bool>&)> script =
      [](const QuestionRun&, const std::atomic<bool>&) { return agent::oneshot::OnceOutcome::answer("ok"); };
  FloatBox box;
};

}  // namespace zarp::floatbox::testing
