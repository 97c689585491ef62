/*
 * Sets up a shell for the GUI tests and runs it until the pages have reported. The constructor
 * installs a command handler that records each call, answers report itself and passes other
 * commands to the test's own handlers. run() blocks in the shell's event loop under two time
 * limits, one on that loop and one on a separate thread.
 */
#include "gui_harness.h"

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace zarp::shell::testing {

Harness::Harness() {
  config.product_name = "Zarp Shell Test";
  config.version = "9.9.9";
  config.identifier = "app.zarp.shell-test";
  config.invoke_key = kTestKey;
  config.authorize = [](const std::string& key, const std::string&, const std::string&, OriginKind,
                        const std::string&) -> std::optional<std::string> {
    if (key == "forbidden") return "Command forbidden not allowed by ACL";
    return std::nullopt;
  };
  config.command_handler = [this](Call call) {
    Call record = call;  // without the responder: the test keeps no answer alive
    record.responder.reset();
    record.open_channel = nullptr;
    seen.push_back(std::move(record));
    if (call.command == "report") {
      reports.push_back(call.args);
      call.responder->resolve(Json());
      // The exit condition is looked at only when a report arrives, so done_when must be true by
      // the last one.
      if (reports.size() >= expected_reports && (!done_when || done_when())) app->request_exit(0);
      return true;
    }
    auto it = commands.find(call.command);
    // Returning false leaves the answer to the shell, which rejects the call as not found.
    if (it == commands.end()) return false;
    it->second(std::move(call));
    return true;
  };
}

WindowConfig Harness::page(const std::string& label, const std::string& scenario) {
  WindowConfig w;
  w.label = label;
  w.title = "window " + label;
  w.url = "index.html?scenario=" + scenario;
  w.width = 400;
  w.height = 300;
  return w;
}

int Harness::run() {
  const int seconds = g_getenv("ZARP_SHELL_TEST_WATCHDOG") ? atoi(g_getenv("ZARP_SHELL_TEST_WATCHDOG")) : 60;
  // The watchdog below runs on the main loop, so a main thread held outside
  // it (in a synchronous call) would only show as the test's time-out: this
  // one says so and aborts, leaving the held thread's stack in the core.
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
  std::thread loop_watch([&] {
    std::unique_lock lock(mutex);
    // wait_for returns the predicate's value, so an end signalled before the wait began is seen
    // too. With the default of 60 s, the abort comes after 75 s.
    if (ended_cv.wait_for(lock, std::chrono::seconds(seconds + 15), [&] { return ended; })) return;
    std::fprintf(stderr,
                 "the shell has not ended 15 s after its watchdog: its main thread is held outside the event loop\n");
    std::abort();
  });
  guint watchdog = 0;
  auto setup = config.setup_hook;
  // Wraps the test's own hook, which runs last and finds app already set. The new hook refers to a
  // local of this call, so a Harness is run once.
  config.setup_hook = [this, setup, &watchdog, seconds](App& a) {
    app = &a;
    watchdog = g_timeout_add_seconds(
        seconds,
        [](gpointer data) {
          static_cast<App*>(data)->request_exit(99);
          return G_SOURCE_REMOVE;
        },
        &a);
    if (setup) setup(a);
  };
  char name[] = "zarp-shell-test";
  char* argv[] = {name, nullptr};
  int status = zarp::shell::run(config, 1, argv);
  // Status 99 means the timer fired and removed itself; its id must not be removed again. An id of
  // 0 means it was never started.
  if (watchdog && status != 99) g_source_remove(watchdog);
  app = nullptr;
  {
    std::lock_guard lock(mutex);
    ended = true;
  }
  ended_cv.notify_one();
  // The thread uses locals of this function, so it must end before they go.
  loop_watch.join();
  return status;
}

}  // namespace zarp::shell::testing
