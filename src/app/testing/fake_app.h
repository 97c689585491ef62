// A shell stand-in that records what the core asked of it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "zarp/shell/shell.h"

namespace zarp::testing {

// Emitted events and exit requests are recorded under the mutex, so several threads may add them;
// window_ops and windows take no lock.
class FakeApp final : public shell::App {
 public:
  struct Emitted {
    std::string label, event;
    shell::Json payload;
  };

  // Runs the task on the calling thread before returning, so tests need no event loop. A caller
  // that holds a lock the task takes would deadlock.
  void post_to_main(std::function<void()> fn) override { fn(); }
  void emit_to(const std::string& label, const std::string& event, const shell::Json& payload) override {
    std::lock_guard lock(mutex);
    emitted.push_back({label, event, payload});
  }
  // Recorded under the label "*", which lets a test tell a broadcast from an event for one window.
  void emit_all(const std::string& event, const shell::Json& payload) override { emit_to("*", event, payload); }
  void request_exit(int status) override {
    std::lock_guard lock(mutex);
    exit_requests.push_back(status);
  }
  // Goes by the windows set alone. create_window() and hide_window() do not change it, so a test
  // edits the set itself.
  bool has_window(const std::string& label) const override { return windows.count(label) > 0; }
  bool show_window(const std::string& label) override { return record("show " + label); }
  bool unminimize_window(const std::string& label) override { return record("unminimize " + label); }
  bool focus_window(const std::string& label) override { return record("focus " + label); }
  bool hide_window(const std::string& label) override { return record("hide " + label); }
  bool create_window(const shell::WindowConfig& config) override { return record("create " + config.label); }
  bool eval_script(const std::string& label, const std::string&) override { return record("eval " + label); }
  bool reload(const std::string& label, bool bypass_cache) override {
    return record((bypass_cache ? "force-reload " : "reload ") + label);
  }

  // Copies under the lock, so a test can look at the list while other threads still emit.
  std::vector<Emitted> emitted_copy() {
    std::lock_guard lock(mutex);
    return emitted;
  }
  std::vector<int> exit_requests_copy() {
    std::lock_guard lock(mutex);
    return exit_requests;
  }

  std::set<std::string> windows{"main"};
  std::vector<std::string> window_ops;
  std::mutex mutex;
  std::vector<Emitted> emitted;
  std::vector<int> exit_requests;

 private:
  bool record(std::string op) {
    // The attempt is recorded even when failing_window_ops makes it return false.
    window_ops.push_back(std::move(op));
    return failing_window_ops ? false : true;
  }

 public:
  bool failing_window_ops = false;
};

// Captures the one answer of a call.
class RecordingResponder final : public shell::Responder {
 public:
  void resolve(shell::Json value) override { answer(true, std::move(value)); }
  void reject(shell::Json value) override { answer(false, std::move(value)); }

  std::mutex mutex;
  std::condition_variable cv;
  // Counts the answers, so a test can notice a call answered twice; resolved and value hold the
  // latest one.
  int answers = 0;
  bool resolved = false;
  shell::Json value;

  bool wait_for_answer() {
    std::unique_lock lock(mutex);
    // Returns false after ten seconds, so a missing answer fails a test instead of hanging it. The
    // predicate also covers an answer that came before the wait.
    return cv.wait_for(lock, std::chrono::seconds(10), [this] { return answers > 0; });
  }

 private:
  void answer(bool ok, shell::Json v) {
    std::lock_guard lock(mutex);
    ++answers;
    resolved = ok;
    value = std::move(v);
    cv.notify_all();
  }
};

}  // namespace zarp::testing
