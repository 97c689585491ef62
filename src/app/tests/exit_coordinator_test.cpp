/*
 * Drives the exit coordinator with hand-made run events and looks at what it does to a fake app:
 * which event it emits, which exits it asks for, and whether a request was held. A held quit
 * starts a fallback timer on a thread of its own, so the tests read copies of the app's records
 * and wait for the number of requests they expect. The teardown tests fill in service callbacks
 * that note their calls and then send the exit event. Each test declares the app before the
 * coordinator, so the app is destroyed last.
 */
#include <gtest/gtest.h>

#include "fake_app.h"
#include "zarp/app/run_events/exit_coordinator.h"
#include "zarp/testing/threads.h"

namespace zarp::run_events {
namespace {

using shell::RunEvent;
using testing::FakeApp;

// The grace period leaves room for a descheduled test thread: a test that
// answers before the fallback must not lose that race on a loaded machine.
constexpr Timings kFast{std::chrono::milliseconds(400), std::chrono::milliseconds(150), std::chrono::milliseconds(100),
                        std::chrono::milliseconds(5)};

// Builds an exit request whose prevent_exit records into `prevented`.
RunEvent exit_request(std::optional<int> status, bool& prevented) {
  // The flag is captured by reference and must outlive the event. It stays false when the
  // coordinator lets the exit pass, because nothing calls the callback then.
  RunEvent e{RunEvent::Kind::exit_requested, status, false, [&prevented] { prevented = true; }};
  return e;
}

// The fallback timer's thread asks for the exit once the grace period is
// over, when the machine gets round to running it.
void wait_for_exit_request(FakeApp& app, std::size_t count) {
  (void)test_support::eventually([&] { return app.exit_requests_copy().size() >= count; });
}

TEST(ExitCoordinator, HoldsTheFirstQuitOnceAndFallsBackAfterTheGracePeriod) {
  FakeApp app;
  // No services are given, as this test sends exit requests and never the exit event.
  ExitCoordinator exit({}, kFast);
  bool prevented1 = false, prevented2 = false;
  exit.on_run_event(app, exit_request(std::nullopt, prevented1));
  exit.on_run_event(app, exit_request(std::nullopt, prevented2));
  EXPECT_TRUE(prevented1);
  EXPECT_TRUE(prevented2);  // a second quit is held again...
  auto emitted = app.emitted_copy();
  ASSERT_EQ(emitted.size(), 1u);  // ...but triggers nothing else
  EXPECT_EQ(emitted[0].label, "main");
  EXPECT_EQ(emitted[0].event, "app-exit-requested");
  EXPECT_TRUE(emitted[0].payload.is_null());

  wait_for_exit_request(app, 1);
  EXPECT_EQ(app.exit_requests_copy(), std::vector<int>({0}));  // one timer, user quit → 0
  // The permission must be in place by the time the timer's request is seen, or the quit that
  // follows from it would be held again.
  EXPECT_TRUE(exit.exit_allowed());
  bool prevented3 = false;
  exit.on_run_event(app, exit_request(0, prevented3));
  EXPECT_FALSE(prevented3);  // once allowed, every exit passes
}

TEST(ExitCoordinator, ProgrammaticQuitKeepsItsStatusAndRestartIsNeverHeld) {
  {
    // Each case has its own coordinator, because a quit already requested or allowed changes how
    // the next one is treated.
    FakeApp app;
    ExitCoordinator exit({}, kFast);
    bool prevented = false;
    exit.on_run_event(app, exit_request(3, prevented));
    EXPECT_TRUE(prevented);
    wait_for_exit_request(app, 1);
    // The status 3 travels through the timer; only a quit without a status becomes 0.
    EXPECT_EQ(app.exit_requests_copy(), std::vector<int>({3}));
  }
  {
    FakeApp app;
    ExitCoordinator exit({}, kFast);
    bool prevented = false;
    exit.on_run_event(app, exit_request(kRestartStatus, prevented));
    EXPECT_FALSE(prevented);
    EXPECT_EQ(app.emitted_copy().size(), 1u);  // the event and the timer still happen
    // The timer's thread still uses the app, so the block waits for its request before the app
    // goes out of scope.
    wait_for_exit_request(app, 1);
  }
}

TEST(ExitCoordinator, QuitWithoutMainIsNotHeld) {
  FakeApp app;
  // With no main window there is no front end to answer the event, so the quit passes at once and
  // leaves no request on record.
  app.windows.clear();
  ExitCoordinator exit({}, kFast);
  bool prevented = false;
  exit.on_run_event(app, exit_request(std::nullopt, prevented));
  EXPECT_FALSE(prevented);
  EXPECT_TRUE(app.emitted_copy().empty());
  EXPECT_FALSE(exit.exit_requested());
}

TEST(ExitCoordinator, FrontEndReadyAllowsTheExitWithStatusZero) {
  FakeApp app;
  ExitCoordinator exit({}, kFast);
  bool prevented = false;
  exit.on_run_event(app, exit_request(std::nullopt, prevented));
  exit.allow_exit_and_quit(app);
  // Checked without waiting: the call asks for the exit itself and does not leave it to the timer.
  EXPECT_EQ(app.exit_requests_copy(), std::vector<int>({0}));
  bool later = false;
  exit.on_run_event(app, exit_request(0, later));
  EXPECT_FALSE(later);
  // The timer is never cancelled; in the program the process has ended by then.
  wait_for_exit_request(app, 2);
  // The first 0 comes from the front end's answer, the second from the timer that went on running.
  EXPECT_EQ(app.exit_requests_copy(), std::vector<int>({0, 0}));
}

TEST(ExitCoordinator, TeardownRunsEachServiceInOrderWithinItsLimits) {
  std::vector<std::string> order;
  std::mutex m;
  // The lock lets a service note its call from whichever thread runs it.
  auto note = [&](std::string s) {
    std::lock_guard lock(m);
    order.push_back(std::move(s));
  };
  std::vector<std::string> reports;
  TeardownServices s;
  s.database_open = [] { return Result<bool>(true); };
  s.exit_refresh = [&]() -> Status {
    note("flush");
    // The failure must not end the teardown: the later services still run, and this text comes
    // back in the report.
    return fail("disk full");
  };
  s.report = [&](const std::string& l) { reports.push_back(l); };
  s.signal_usage_watcher = [&] { note("watcher"); };
  s.usage_watcher_stopped = [] { return false; };  // never acknowledges: bounded wait
  s.take_recording = [&] {
    note("take");
    // True means there was a recording to take, which is why the recorder is cancelled next; the
    // test below covers false.
    return true;
  };
  s.cancel_recorder = [&] { note("cancel recorder"); };
  s.stop_plugin_host = [&] { note("plugins"); };
  s.destroy_island = [&] { note("island"); };
  s.live_agent_runs = [] { return std::vector<std::string>{"r1", "r2", "r3"}; };
  s.stop_agent_run = [&](const std::string& id) { note("stop " + id); };
  s.stop_external_gateway = [&] { note("gateway"); };
  s.stop_semantic_worker = [&] { note("embedding"); };
  FakeApp app;
  // The services are moved in, but their callbacks still refer to the lists above, which therefore
  // have to outlive the coordinator.
  ExitCoordinator exit(std::move(s), kFast);
  exit.on_run_event(app, RunEvent{RunEvent::Kind::exit, std::nullopt, false, nullptr});
  EXPECT_EQ(order, (std::vector<std::string>{"flush", "watcher", "take", "cancel recorder", "plugins", "island",
                                             "stop r1", "stop r2", "stop r3", "gateway", "embedding"}));
  // Only the failed refresh is reported; the watcher that never stopped adds no line.
  EXPECT_EQ(reports, std::vector<std::string>({"Cloud queue copy not refreshed: disk full"}));
}

TEST(ExitCoordinator, TeardownSkipsFlushWhenDatabaseClosedAndRecorderWhenIdle) {
  bool flushed = false, recorder = false, island = false;
  TeardownServices s;
  // A closed database comes back as a successful result holding false, not as an error.
  s.database_open = [] { return Result<bool>(false); };
  s.exit_refresh = [&]() -> Status {
    flushed = true;
    return ok();
  };
  s.take_recording = [] { return false; };
  s.cancel_recorder = [&] { recorder = true; };
  s.destroy_island = [&] { island = true; };
  FakeApp app;
  ExitCoordinator exit(std::move(s), kFast);
  exit.on_run_event(app, RunEvent{RunEvent::Kind::exit, std::nullopt, false, nullptr});
  EXPECT_FALSE(flushed);
  EXPECT_FALSE(recorder);
  EXPECT_TRUE(island);
}

TEST(ExitCoordinator, ReopenPresentsMainOnlyWhenNothingIsVisible) {
  FakeApp app;
  ExitCoordinator exit({}, kFast);
  // The third field says whether a window is visible; with true the reopen does nothing.
  exit.on_run_event(app, RunEvent{RunEvent::Kind::reopen, std::nullopt, true, nullptr});
  EXPECT_TRUE(app.window_ops.empty());
  app.failing_window_ops = true;  // failures don't stop the next step
  exit.on_run_event(app, RunEvent{RunEvent::Kind::reopen, std::nullopt, false, nullptr});
  // The fake notes an operation even when it fails, so all three attempts show up in order.
  EXPECT_EQ(app.window_ops, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
}

}  // namespace
}  // namespace zarp::run_events
