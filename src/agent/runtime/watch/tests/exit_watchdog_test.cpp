/*
 * Drives run_exit_watchdog through scripted runs on a virtual clock, then once against a real
 * shell. A Script holds the times at which things happen; watch() feeds them to the watchdog
 * through fake callbacks and the shared AttemptSignals, and returns an Outcome that the table
 * compares with the expected answer, time and number of kills. Time moves only inside the fake
 * sleep, which also updates the signals, so an hour of silence costs no real waiting. The real
 * child shows that a genuine wait status comes through.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>

#include "zarp/agent/process/command_runner.h"
#include "zarp/agent/watch/watch.h"
#include "zarp/base/child_process.h"

namespace zarp::agent::watch {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What happens to a run on a virtual clock, in milliseconds from its start.
struct Script {
  std::optional<int> child_exits;
  std::optional<int> output_done;
  std::vector<int> lines;  // output lines read at these times
  std::optional<int> cancel;
  std::optional<int> interrupt;
  bool exit_query_fails = false;

  // The comma operator assigns first and then yields *this, so the setters chain in any order.
  // Only line() accumulates; a second exits(), done(), stop() or interrupted() replaces the
  // earlier time.
  Script& exits(int at) { return child_exits = at, *this; }
  Script& done(int at) { return output_done = at, *this; }
  Script& line(int at) { return lines.push_back(at), *this; }
  Script& stop(int at) { return cancel = at, *this; }
  Script& interrupted(int at) { return interrupt = at, *this; }
  Script& query_fails() { return exit_query_fails = true, *this; }
};

struct Outcome {
  WatchdogResult result;
  int ended_at = 0;
  int kills = 0;
};

Outcome watch(const Script& script) {
  AttemptSignals signals;
  int now = 0;
  int kills = 0;
  const auto apply = [&] {
    if (script.output_done && now >= *script.output_done) signals.output_done.store(true);
    if (script.cancel && now >= *script.cancel) signals.cancelled->store(true);
    if (script.interrupt && now >= *script.interrupt) signals.interrupted.store(true);
    std::uint64_t read = 0;
    // Activity is a running count: with lines at 100 and 200 it is 1 from 100 on and 2 from 200
    // on. The watchdog only checks whether it differs from the value it saw last.
    for (int at : script.lines) read += at <= now ? 1 : 0;
    signals.activity.store(read);
  };
  // Events scripted for time 0 have to be visible at the watchdog's first check, which comes
  // before any sleep.
  apply();
  WatchedChild child{[&]() -> Result<bool> {
                       if (script.exit_query_fails) return fail("No child processes");
                       return script.child_exits && now >= *script.child_exits;
                     },
                     [&]() -> Result<int> {
                       ++kills;
                       // Encoded like a wait status: 3 << 8 is an exit with code 3, a bare SIGKILL
                       // is death by that signal. The latter never reaches a result, because the
                       // watchdog drops the status when it reports a failure.
                       return (script.child_exits && now >= *script.child_exits) ? 3 << 8 : SIGKILL;
                     }};
  const Clock::time_point start{};
  WatchdogClock clock{[&] { return start + milliseconds(now); },
                      [&](milliseconds d) {
                        now += static_cast<int>(d.count());
                        apply();
                      }};
  WatchdogResult result = run_exit_watchdog(child, signals, clock);
  const bool failed = std::holds_alternative<std::string>(result);
  EXPECT_EQ(signals.interrupted.load(), failed || (script.interrupt && now >= *script.interrupt));
  return {result, now, kills};
}

TEST(ExitWatchdog, DecidesTheEndOfAnAttemptOnAVirtualClock) {
  const std::string stopped(errors::kStopped);
  const std::string interrupted(errors::kInterrupted);
  const std::string no_exit(errors::kNoExitAfterReply);
  const std::string background(errors::kBackgroundHoldsOutput);
  struct Case {
    const char* label;
    Script script;
    WatchdogResult expected;
    int ends_at;  // the virtual time of the answer, to the 20 ms step
  };
  // The grace period is the default 3000 ms. An exit at 500 with the output still open fails at
  // 3500; a line read at 2000 restarts the wait, so that case fails at 5000.
  const std::vector<Case> cases = {
      {"output ends and the agent exits together", Script().exits(500).done(500), 3 << 8, 500},
      {"the agent exits within the grace period", Script().exits(2500).done(500), 3 << 8, 2500},
      {"output done but the agent keeps running", Script().done(500), no_exit, 3500},
      {"the agent exited, a background process holds the output", Script().exits(500), background, 3500},
      {"every new line restarts that wait", Script().exits(500).line(1000).line(2000), background, 5000},
      {"the output closes after the exit, in time", Script().exits(500).done(3000).line(1000), 3 << 8, 3000},
      {"a silent agent that keeps its output is never ended by the watchdog", Script().stop(3'600'000), stopped,
       3'600'000},
      {"a stop", Script().line(100).line(200).stop(1000), stopped, 1000},
      {"a stop wins over a normal end", Script().exits(0).done(0).stop(0), stopped, 0},
      {"an interruption from another thread", Script().interrupted(1200), interrupted, 1200},
      {"the exit query fails", Script().query_fails(), interrupted, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome outcome = watch(c.script);
    EXPECT_EQ(outcome.result, c.expected);
    EXPECT_GE(outcome.ended_at, c.ends_at);
    EXPECT_LT(outcome.ended_at, c.ends_at + 40);
    EXPECT_EQ(outcome.kills, 1);
  }
}

TEST(ExitWatchdog, ARealAgentEndsWithItsExitStatusAndItsGroupKilled) {
  auto started = ChildProcess::start([] {
    ChildSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", "exit 3"};
    spec.own_group = true;
    return spec;
  }());
  ASSERT_TRUE(started) << started.error();
  ChildProcess& process = *started;
  AttemptSignals signals;
  // No output reader runs here. With the flag unset, the watchdog would wait out the grace period
  // after the exit and report a background process holding the output.
  signals.output_done.store(true);
  WatchedChild child{[&] { return process.has_ended(); }, [&] { return process_group_kill(process); }};
  const WatchdogResult result = run_exit_watchdog(child, signals, system_clock());
  ASSERT_TRUE(std::holds_alternative<int>(result));
  const int status = std::get<int>(result);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_FALSE(signals.interrupted.load());
}

}  // namespace
}  // namespace zarp::agent::watch
