// Runtimes through their states over the scripted engine and clock:
// registration limits, starts that succeed and each way a start fails,
// restarts, closes, command delivery, and system sleep and wake (with the
// mended wake restart that fails before a window exists).
#include <gtest/gtest.h>

#include "fake_engine.h"

namespace zarp::plugin_webview {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;

// The id is spliced into raw JSON text, so one holding a quote or backslash would break the
// manifest. The permissions asked for here have to match the grants a test passes on: Registration
// leaves one out and is refused with kInvalidPackage.
DevPackage dev_package(std::string id = "dev.timer") {
  return read_package(R"({"manifest":{"id":")" + id +
                      R"(","version":"0.0.0-dev","apiVersion":2,"runtime":{"kind":"webview","entry":"a.js"},)"
                      R"("permissions":["ui.island","ui.tray"],"commands":["start","stop"]},"files":{"a.js":""}})")
      .value();
}
const std::vector<std::string> kGrants{"ui.island", "ui.tray"};

class Lifecycle : public ::testing::Test {
 protected:
  // The page answers from inside the navigation call, so start_runtime can find it ready without a
  // real web view. The flag is read when the navigation happens, not here, so a test may still
  // clear pages_answer after SetUp.
  void SetUp() override {
    fake.world->on_navigate = [this](const std::string& label) {
      if (pages_answer) fake.page_running(label);
    };
  }
  // Registers without starting: the entry sits in "starting" and has no window until start_runtime
  // is called. The epoch matters later, because restart_runtime refuses a key whose epoch differs.
  std::string registered(std::uint64_t epoch = 1) {
    auto info = register_runtime_entry(*fake.host, dev_package(), kGrants, epoch);
    EXPECT_TRUE(info.ok()) << info.error();
    return info->id;
  }
  // The returned key names the entry for its whole life. On the first start the window label
  // equals the key, but each restart gives the window a new label, so tests that restart must look
  // the label up again.
  std::string started(std::uint64_t epoch = 1) {
    const std::string key = registered(epoch);
    EXPECT_TRUE(start_runtime(*fake.host, key).ok());
    return key;
  }

  FakeHost fake;
  // When false, the page stays silent after navigation, and a start polls until it times out or
  // the runtime is closed.
  bool pages_answer = true;
};

TEST_F(Lifecycle, Registration) {
  const std::string a = registered();
  // "plugin-dev-" is 11 characters long, followed by 32 more that differ between registrations of
  // the same package.
  EXPECT_EQ(a.size(), 11u + 32u);
  EXPECT_TRUE(a.starts_with("plugin-dev-"));
  EXPECT_NE(registered(), a);
  // The key a, the unnamed one compared with it and these two make four entries, so the fifth
  // registration is refused. Closing a then makes room for one more.
  registered();
  registered();
  EXPECT_EQ(register_runtime_entry(*fake.host, dev_package(), kGrants, 1).error(), errors::kSessionLimit);
  close_runtime(*fake.host, a);
  // This fills the fourth place again. The last check below still gets kInvalidPackage and not
  // kSessionLimit, which shows that the package check comes before the count.
  EXPECT_TRUE(register_runtime_entry(*fake.host, dev_package(), kGrants, 1).ok());
  // Without development features only the official countdown gets a runtime.
  FakeHost shipped(false);
  EXPECT_EQ(register_runtime_entry(*shipped.host, dev_package(), kGrants, 1).error(), errors::kDevUnavailable);
  // The package check runs with the grants.
  EXPECT_EQ(register_runtime_entry(*fake.host, dev_package(), {"ui.island"}, 1).error(), errors::kInvalidPackage);
}

TEST_F(Lifecycle, StartReachesRunning) {
  const std::string key = started();
  const RuntimeEntry entry = fake.entry(key);
  EXPECT_EQ(entry.state, states::kRunning);
  EXPECT_EQ(fake.world->windows.at(key).address, "zarp-plugin://" + key + "/index.html");
  // A start must hand out a card list even when the plugin has presented nothing.
  EXPECT_FALSE(fake.world->card_lists.empty());
}

TEST_F(Lifecycle, StartFailures) {
  struct Case {
    const char* name;
    // Takes the host and the answer flag of its own case by reference, since one failure is
    // arranged through the page's silence and the others through the scripted world.
    std::function<void(FakeHost&, bool&)> arrange;
    std::string_view code;
    std::string_view state_after;  // "" : the entry is unchanged ("starting")
  };
  // A window that can't be opened and a sleeping system leave the entry in "starting", so nothing
  // has been blocked yet. Policy, navigation and readiness failures block it and keep the error
  // code as the block reason.
  const std::vector<Case> cases = {
      {"no window", [](FakeHost& f, bool&) { f.world->open_failure = std::string(errors::kWebviewFailed); },
       errors::kWebviewFailed, states::kStarting},
      {"policy", [](FakeHost& f, bool&) { f.world->policy_failure = "plugin_webkit_policy_unavailable"; },
       "plugin_webkit_policy_unavailable", states::kBlocked},
      {"navigation", [](FakeHost& f, bool&) { f.world->navigate_fails = true; }, errors::kNavigationFailed,
       states::kBlocked},
      {"page never ready", [](FakeHost&, bool& answer) { answer = false; }, errors::kStartupTimeout, states::kBlocked},
      {"system sleeping", [](FakeHost& f, bool&) { f.host->sleeping = true; }, errors::kSystemSleeping,
       states::kStarting},
  };
  for (const Case& c : cases) {
    // A fresh host for each case keeps a scripted failure from leaking into the next one.
    FakeHost f;
    bool answer = true;
    f.world->on_navigate = [&](const std::string& label) {
      if (answer) f.page_running(label);
    };
    const std::string key = register_runtime_entry(*f.host, dev_package(), kGrants, 1)->id;
    // Arranged after registration, so that the failure strikes the start and not the registration.
    c.arrange(f, answer);
    const MonoTime before = f.world->now;
    auto result = start_runtime(*f.host, key);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.code) << c.name;
    const RuntimeEntry entry = f.entry(key);
    EXPECT_EQ(entry.state, c.state_after) << c.name;
    if (c.state_after == states::kBlocked) {
      EXPECT_EQ(entry.block_reason, std::string(c.code)) << c.name;
    }
    // Whichever way a start fails, it must not leave a window behind, including the cases where
    // one had already been opened.
    EXPECT_FALSE(f.world->windows.contains(key)) << c.name;
    if (c.code == errors::kStartupTimeout) {
      EXPECT_EQ(f.world->now - before, 5s) << "50 polls 100 ms apart";
    }
  }
}

TEST_F(Lifecycle, CloseDuringStartEndsIt) {
  const std::string key = registered();
  pages_answer = false;
  int sleeps = 0;
  // The hook runs inside start_runtime's own wait, so the close lands between two polls. The count
  // staying at 3 shows that the start notices the missing entry before it sleeps again.
  fake.world->on_sleep = [&] {
    if (++sleeps == 3) close_runtime(*fake.host, key);
  };
  EXPECT_EQ(start_runtime(*fake.host, key).error(), errors::kSessionClosed);
  EXPECT_TRUE(fake.host->runtimes.empty());
  EXPECT_EQ(sleeps, 3);
}

TEST_F(Lifecycle, Restart) {
  const std::string key = started(7);
  EXPECT_EQ(restart_runtime(*fake.host, key, 7).error(), errors::kRestartDenied);  // running
  {
    // Blocked by hand, because a running entry can't be restarted. The refusals that follow must
    // leave the entry as it is, or the successful restart at the end would fail.
    std::lock_guard lock(fake.host->runtimes_mutex);
    fake.host->runtimes.at(key).state = states::kBlocked;
    fake.host->runtimes.at(key).block_reason = "cpu_limit";
  }
  EXPECT_EQ(restart_runtime(*fake.host, key, 8).error(), errors::kRestartDenied);  // other epoch
  EXPECT_EQ(restart_runtime(*fake.host, "plugin-dev-none", 7).error(), errors::kRestartDenied);
  fake.host->sleeping = true;
  EXPECT_EQ(restart_runtime(*fake.host, key, 7).error(), errors::kSystemSleeping);
  fake.host->sleeping = false;
  ASSERT_TRUE(restart_runtime(*fake.host, key, 7).ok());
  const RuntimeEntry entry = fake.entry(key);
  // The key still finds the entry, but its window has a new label. Messages meant for the old
  // window can thus be told apart from those for the new one.
  EXPECT_NE(entry.label, key);
  // The first start is generation 1, and the one successful restart adds one; the refused attempts
  // above don't count.
  EXPECT_EQ(entry.generation, 2u);
  EXPECT_EQ(entry.state, states::kRunning);
  EXPECT_FALSE(entry.block_reason.has_value());
  EXPECT_FALSE(fake.world->windows.contains(key));
  EXPECT_TRUE(fake.world->windows.contains(entry.label));
}

// A failed first start may leave the entry in "starting", but a failed restart must block it. The
// watchdog skips its whole pass while any entry is starting, so an entry stuck there would switch
// off the checks for the other plugins too.
TEST_F(Lifecycle, RestartThatFailsBeforeAWindowBlocksTheEntry) {
  const std::string key = started();
  {
    std::lock_guard lock(fake.host->runtimes_mutex);
    fake.host->runtimes.at(key).state = states::kBlocked;
  }
  fake.world->open_failure = std::string(errors::kWebviewFailed);
  EXPECT_EQ(restart_runtime(*fake.host, key, 1).error(), errors::kWebviewFailed);
  const RuntimeEntry entry = fake.entry(key);
  EXPECT_EQ(entry.state, states::kBlocked);
  EXPECT_EQ(entry.block_reason, std::string(errors::kWebviewFailed));
}

TEST_F(Lifecycle, DeliverCommand) {
  const std::string key = started();
  // The quote inside the command checks the escaping: it must arrive as \" within the JSON detail,
  // or it would end the string early and break the script.
  ASSERT_TRUE(deliver_plugin_command(*fake.host, key, "st\"op").ok());
  EXPECT_EQ(fake.world->scripts_of(key).back(),
            R"(window.dispatchEvent(new CustomEvent('zarp-plugin-command',{detail:{"command":"st\"op"}}));)");
  close_runtime(*fake.host, key);
  EXPECT_EQ(deliver_plugin_command(*fake.host, key, "stop").error(), errors::kSessionClosed);
  // The runtime was never restarted, so its window label is still the key.
  EXPECT_EQ(fake.world->closed.back(), key);
}

TEST_F(Lifecycle, SleepAndWake) {
  std::vector<std::string> keys = {started(), started(), started(), started()};
  {
    // The fourth runtime is blocked before the sleep, to show that sleep and wake pass it by: it
    // must come out blocked, neither put to sleep nor restarted.
    std::lock_guard lock(fake.host->runtimes_mutex);
    fake.host->runtimes.at(keys[3]).state = states::kBlocked;
  }
  std::map<std::string, std::string> labels;
  // Labels are noted before the sleep because the wake replaces them; the checks below need the
  // old ones to prove that those windows went away.
  for (const auto& key : keys) labels[key] = fake.label_of(key);

  apply_power_report(*fake.host, true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fake.entry(keys[i]).state, states::kSleeping);
    EXPECT_FALSE(fake.world->windows.contains(labels[keys[i]]));
  }
  EXPECT_EQ(fake.entry(keys[3]).state, states::kBlocked);
  // While the system sleeps a start is refused, so no window can appear between the two reports.
  EXPECT_EQ(start_runtime(*fake.host, keys[0]).error(), errors::kSystemSleeping);
  const auto closed = fake.world->closed.size();
  apply_power_report(*fake.host, true);  // a second sleep report changes nothing
  EXPECT_EQ(fake.world->closed.size(), closed);

  apply_power_report(*fake.host, false);
  for (int i = 0; i < 3; ++i) {
    const RuntimeEntry entry = fake.entry(keys[i]);
    EXPECT_EQ(entry.state, states::kRunning);
    EXPECT_NE(entry.label, labels[keys[i]]);
  }
  EXPECT_EQ(fake.entry(keys[3]).state, states::kBlocked);
  // One event for the whole wake, although three runtimes were restarted.
  EXPECT_EQ(fake.world->events, std::vector<std::string>{std::string(kWakeEvent)});
  // The host is already awake, so this report returns early and sends no second event.
  apply_power_report(*fake.host, false);
  EXPECT_EQ(fake.world->events.size(), 1u);
}

TEST_F(Lifecycle, WakeWhoseRestartHasNoWindowLeavesNothingStarting) {
  const std::string a = started();
  const std::string b = started();
  apply_power_report(*fake.host, true);
  fake.world->open_failure = std::string(errors::kWebviewFailed);
  // Both restarts fail, and the wake ignores their results. The failure shows only in the entries,
  // which is why each one must end up blocked with its reason.
  apply_power_report(*fake.host, false);
  for (const auto& key : {a, b}) {
    EXPECT_EQ(fake.entry(key).state, states::kBlocked);
    EXPECT_EQ(fake.entry(key).block_reason, std::string(errors::kWebviewFailed));
  }
  // Nothing is left "starting", so the watchdog examines running plugins again.
  fake.world->open_failure.clear();
  ASSERT_TRUE(restart_runtime(*fake.host, a, 1).ok());
  const std::string label = fake.label_of(a);
  // One byte over the limit is enough, and the pass gets as far as this check only because b is
  // blocked and not still starting.
  fake.world->windows.at(label).memory = kMemoryLimitBytes + 1;
  watchdog_pass(*fake.host);
  EXPECT_EQ(fake.entry(a).block_reason, std::string(errors::kMemoryLimit));
}

TEST_F(Lifecycle, SessionViews) {
  const std::string key = started(3);
  fake.advance(1500ms);
  const std::string views = write_session_views(*fake.host);
  auto parsed = parse_json(views);
  ASSERT_TRUE(parsed.ok()) << views;
  const Json& view = (*parsed)[0];
  EXPECT_EQ(view["info"]["id"], key);
  EXPECT_EQ(view["info"]["workspaceEpoch"], 3);
  EXPECT_EQ(view["info"]["source"], "development");
  EXPECT_EQ(view["lifecycle"], "running");
  EXPECT_EQ(view["failure"], nullptr);
  // A lower bound, since time spent during the start may add to the 1,500 ms moved above.
  EXPECT_GE(view["elapsedMs"].get<std::uint64_t>(), 1500u);
  std::vector<std::string> members;
  // Members are compared in the order they are met, which is not alphabetical. The test therefore
  // pins both the set of members and the order they are written in.
  for (auto it = view.begin(); it != view.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"info", "revision", "elapsedMs", "projections", "logs", "requests",
                                               "lifecycle", "failure", "generation", "usage", "watching", "ready"}));
}

}  // namespace
}  // namespace zarp::plugin_webview
