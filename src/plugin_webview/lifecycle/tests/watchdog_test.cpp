// The watchdog's pass over running plugins with scripted process samples
// and a clock the test moves: each block reason, whether the process is
// ended, the held-up host, the idle pass while a plugin starts, and the
// deadline wake-ups.
#include <gtest/gtest.h>

#include "fake_engine.h"

namespace zarp::plugin_webview {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;

DevPackage watched_package() {
  return read_package(
             R"({"manifest":{"id":"dev.w","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
             R"("permissions":["ui.island"],"commands":["go"]},"files":{"a.js":""}})")
      .value();
}

class Watchdog : public ::testing::Test {
 public:  // the case table's lambdas arrange through the fixture
  void SetUp() override {
    // With ready_on_start false the page starts but doesn't report itself ready, so the start
    // succeeds and the watchdog's start-up allowance keeps running.
    fake.world->on_navigate = [this](const std::string& label) { fake.page_running(label, ready_on_start); };
  }
  std::string running() {
    const std::string key = register_runtime_entry(*fake.host, watched_package(), {"ui.island"}, 1)->id;
    EXPECT_TRUE(start_runtime(*fake.host, key).ok());
    return key;
  }
  // One watchdog second.
  void pass() {
    // One second is below the 3 s gap that the watchdog takes for a held-up host, so pings and the
    // start-up baseline survive from pass to pass.
    fake.advance(1s);
    watchdog_pass(*fake.host);
  }
  // Windows are stored by label, so the key must first be turned into the current one.
  testing::FakeWindow& window(const std::string& key) { return fake.world->windows.at(fake.label_of(key)); }
  std::optional<std::string> reason(const std::string& key) { return fake.entry(key).block_reason; }

  FakeHost fake;
  bool ready_on_start = true;
};

TEST_F(Watchdog, BlockReasonsAndEndedProcesses) {
  struct Case {
    const char* name;
    std::function<void(Watchdog&, const std::string& key)> arrange;
    // A positive number is the most passes to make after arranging, stopping once the entry is
    // blocked. -1 makes one calm pass and then three busy ones; -2 makes one pass, arranges, and
    // makes one more, for a check that needs an earlier sample.
    int passes;
    std::string_view reason;
    // True only where the plugin's own process is known for sure: its sample succeeded, no other
    // window shares the process, and no other sample failed.
    bool killed;
  };
  const std::vector<Case> cases = {
      {"memory over 256 MiB", [](Watchdog& w, const std::string& k) { w.window(k).memory = kMemoryLimitBytes + 1; }, 1,
       errors::kMemoryLimit, true},
      {"busy loop: three intervals over 80 %",
       [](Watchdog& w, const std::string& k) {
         w.fake.world->on_sleep = nullptr;
         w.window(k).cpu_ns = 0;
       },
       -1, errors::kCpuLimit, true},
      {"process shared with main", [](Watchdog& w, const std::string& k) { w.window(k).pid = 100; }, 1,
       errors::kProcessShared, false},
      {"window closed from outside",
       [](Watchdog& w, const std::string& k) { w.fake.world->windows.erase(w.fake.label_of(k)); }, 1,
       errors::kProcessUnavailableReason, false},
      {"another window's sample fails",
       [](Watchdog& w, const std::string&) { w.fake.world->windows.at("main").sample_fails = true; }, 1,
       errors::kProcessIdentityUnavailable, false},
      {"process replaced", [](Watchdog& w, const std::string& k) { w.window(k).started = 99; }, -2,
       errors::kProcessChanged, true},
      {"page stuck in a loop", [](Watchdog& w, const std::string& k) { w.window(k).hung = true; }, 8,
       errors::kUnresponsive, true},
  };
  for (const Case& c : cases) {
    // The previous case left a blocked entry behind; only the entry under test should be looked
    // at.
    fake.host->runtimes.clear();
    fake.world->killed.clear();
    const std::string key = running();
    const std::string label = fake.label_of(key);
    if (c.passes == -1) {
      // One calm pass to store the first sample, then three busy seconds.
      pass();
      c.arrange(*this, key);
      for (int i = 1; i <= 3; ++i) {
        // 810 ms of processor time in a one-second pass is 81 %, just over the limit, and it takes
        // three such intervals in a row to block.
        window(key).cpu_ns += 810'000'000;
        pass();
      }
    } else if (c.passes == -2) {
      pass();
      // The pass before this stored the old start time, so the new one reads as a different
      // process.
      c.arrange(*this, key);
      pass();
    } else {
      c.arrange(*this, key);
      for (int i = 0; i < c.passes && fake.entry(key).state == states::kRunning; ++i) pass();
    }
    const RuntimeEntry entry = fake.entry(key);
    EXPECT_EQ(entry.state, states::kBlocked) << c.name;
    EXPECT_EQ(entry.block_reason, std::string(c.reason)) << c.name;
    EXPECT_EQ(std::count(fake.world->killed.begin(), fake.world->killed.end(), label), c.killed ? 1 : 0) << c.name;
    // The main window outlives each case, so its failing sample has to be undone, or the next
    // plugin would be blocked for it.
    fake.world->windows.at("main").sample_fails = false;
    for (auto it = fake.world->windows.begin(); it != fake.world->windows.end();)
      it = it->first == "main" ? std::next(it) : fake.world->windows.erase(it);
  }
}

TEST_F(Watchdog, UnresponsiveAfterSixSeconds) {
  const std::string key = running();
  window(key).hung = true;
  pass();  // the ping goes out
  // The ping was sent at second 0. After six passes it is 6 s old, which is not more than the
  // allowance; the seventh makes it 7 s and blocks.
  for (int i = 0; i < 6; ++i) pass();
  EXPECT_EQ(fake.entry(key).state, states::kRunning) << "6 s is still allowed";
  pass();
  EXPECT_EQ(reason(key), std::string(errors::kUnresponsive));
}

TEST_F(Watchdog, StartedButNeverReady) {
  ready_on_start = false;
  const std::string key = running();
  // Five passes use up exactly the 5 s allowance, and the comparison is strict, so only the sixth
  // blocks.
  for (int i = 0; i < 5; ++i) pass();
  EXPECT_EQ(fake.entry(key).state, states::kRunning);
  pass();
  EXPECT_EQ(reason(key), std::string(errors::kStartupTimeoutReason));
}

TEST_F(Watchdog, HeldUpHostForgetsPingsAndRenewsTheAllowance) {
  ready_on_start = false;
  const std::string key = running();
  window(key).hung = true;
  pass();
  // Ten seconds since the last check is over the 3 s gap, so the old ping is dropped, the start-up
  // baseline moves to now and a new ping goes out. Five more passes then stay within both
  // allowances.
  fake.advance(10s);  // the host was held up
  watchdog_pass(*fake.host);
  EXPECT_EQ(fake.entry(key).state, states::kRunning);
  for (int i = 0; i < 5; ++i) pass();
  EXPECT_EQ(fake.entry(key).state, states::kRunning) << "a fresh 5 s, and the new ping is young";
}

TEST_F(Watchdog, IdleWhileAnyPluginStarts) {
  const std::string key = running();
  window(key).memory = kMemoryLimitBytes + 1;
  ready_on_start = false;
  // Registered but not started, which is enough to make the watchdog return early, so the other
  // plugin's excess memory goes unnoticed until this entry is closed.
  const std::string other = register_runtime_entry(*fake.host, watched_package(), {"ui.island"}, 1)->id;  // "starting"
  pass();
  EXPECT_EQ(fake.entry(key).state, states::kRunning);
  close_runtime(*fake.host, other);
  pass();
  EXPECT_EQ(reason(key), std::string(errors::kMemoryLimit));
}

TEST_F(Watchdog, DeadlineWakeUps) {
  const std::string key = running();
  const std::uint64_t now = fake.world->wall_ms;
  auto present = [&](std::string surface, std::optional<std::uint64_t> deadline) {
    std::lock_guard lock(fake.host->runtimes_mutex);
    fake.host->runtimes.at(key).projections[surface] = Projection{surface, "t", "", deadline, {}};
  };
  auto wakes = [&] {
    auto scripts = fake.world->scripts_of(fake.label_of(key));
    return std::count(scripts.begin(), scripts.end(), "window.dispatchEvent(new CustomEvent('zarp-plugin-wake'));");
  };
  present("island", now + 2500);
  present("desktop", now + 2600);
  // Wall time is now +1 s and then +2 s, still short of both deadlines. The third pass, at +3 s,
  // passes 2,500 and 2,600 together.
  pass();
  pass();
  EXPECT_EQ(wakes(), 0);
  pass();  // both deadlines passed in this pass: one wake
  EXPECT_EQ(wakes(), 1);
  pass();
  present("island", now + 2500);  // the same deadline again: no second wake
  pass();
  EXPECT_EQ(wakes(), 1);
  // The passes that follow reach +6 s and +7 s. A deadline counts as due when it equals the wall
  // time, so 7,000 fires on the second of them.
  present("island", now + 7000);
  pass();
  pass();
  EXPECT_EQ(wakes(), 2);
}

}  // namespace
}  // namespace zarp::plugin_webview
