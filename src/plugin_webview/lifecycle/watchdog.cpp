// The watchdog's pass over the running plugins: start-up allowance,
// liveness, process identity and limits, and deadline wake-ups.
#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartupAllowance = 5s;
constexpr auto kPingAllowance = 6s;
// A longer gap between two checks of an entry means the watchdog itself didn't run, so silence in
// that time is not held against the page.
constexpr auto kCheckGap = 3s;
constexpr std::string_view kWakeScript = "window.dispatchEvent(new CustomEvent('zarp-plugin-wake'));";
constexpr std::string_view kPingScript = "1";

// Decisions are gathered under the lock and carried out after it is released, so what is needed
// for them is copied here.
struct Stop {
  std::string label;
  bool end_process = false;
};
// Label and sequence let a late answer be matched to the ping it belongs to.
struct Ping {
  std::string key;
  std::string label;
  std::uint64_t sequence = 0;
};

}  // namespace

// Works in three steps: note the running labels under the lock, sample the windows without it,
// then judge each entry under the lock again. Engine calls stay outside the lock because they can
// be slow and the ping answer takes the same lock.
void watchdog_pass(PluginWebviews& host) {
  if (host.sleeping.load()) return;
  std::set<std::string> running;
  {
    std::lock_guard lock(host.runtimes_mutex);
    for (const auto& [key, entry] : host.runtimes) {
      // A new web view's process is not settled while it starts.
      if (entry.state == states::kStarting || entry.state == states::kLoading) return;
      if (entry.state == states::kRunning) running.insert(entry.label);
    }
  }
  if (running.empty()) return;

  std::map<std::string, Result<ProcessSample>> samples;
  // Samples every window, not just the plugins', since a shared process is found by comparing
  // process ids with the others, the main window included.
  for (const std::string& label : host.engine.window_labels()) samples.emplace(label, host.engine.sample(label));
  bool any_failed = false;
  for (const auto& [label, sample] : samples) any_failed = any_failed || !sample.ok();

  std::vector<Stop> stops;
  std::vector<std::string> wakes;
  std::vector<Ping> pings;
  {
    std::lock_guard lock(host.runtimes_mutex);
    const std::uint64_t wall = host.clock.wall_ms();
    for (auto& [key, e] : host.runtimes) {
      // The lock was free while sampling. An entry that began running or changed its label
      // meanwhile has no matching sample, and judging it now would block it as unavailable.
      if (e.state != states::kRunning || !running.contains(e.label)) continue;
      const MonoTime now = host.clock.now();
      if (now - e.last_check > kCheckGap) {
        e.ping.reset();
        if (!e.ready) e.start_baseline = now;
      }
      e.last_check = now;

      auto own = samples.find(e.label);
      const bool own_ok = own != samples.end() && own->second.ok();
      bool shared = false;
      if (own_ok) {
        e.sample = *own->second;
        for (const auto& [label, sample] : samples)
          if (label != e.label && sample.ok() && sample->pid == e.sample.pid) shared = true;
      }
      // The order matters: the first match gives the reason. Limits are checked only once the
      // process is known to be the plugin's own, so the monitor's history isn't fed with another
      // window's figures.
      std::optional<std::string> reason;
      if (!own_ok) reason = std::string(errors::kProcessUnavailableReason);
      else if (shared) reason = std::string(errors::kProcessShared);
      else if (any_failed) reason = std::string(errors::kProcessIdentityUnavailable);
      else if (auto limits = check_process_limits(e.monitor, e.sample, host.clock.now()); !limits.ok())
        reason = limits.error();
      else if (!e.ready && now - e.start_baseline > kStartupAllowance)
        reason = std::string(errors::kStartupTimeoutReason);
      else if (e.ping && now - e.ping->sent_at > kPingAllowance) reason = std::string(errors::kUnresponsive);
      if (reason) {
        e.state = states::kBlocked;
        e.block_reason = *reason;
        e.ping.reset();
        // Ending a process that is shared, or that might be while some sample is missing, could
        // take another window down with it. In those cases the window is only closed.
        stops.push_back({e.label, own_ok && !shared && !any_failed});
        continue;
      }

      std::set<std::uint64_t> deadlines;
      for (const auto& [surface, projection] : e.projections)
        if (projection.deadline) deadlines.insert(*projection.deadline);
      // Forgets deadlines that no projection shows any more, which keeps the set small. One that
      // is still shown stays remembered, so presenting it again brings no second wake.
      std::erase_if(e.woken_deadlines, [&](std::uint64_t d) { return !deadlines.contains(d); });
      bool due = false;
      for (std::uint64_t d : deadlines) {
        if (d <= wall && !e.woken_deadlines.contains(d)) {
          e.woken_deadlines.insert(d);
          due = true;
        }
      }
      if (due) wakes.push_back(e.label);
      // One ping at a time: an unanswered one keeps its first sending time, so the silence adds up
      // from pass to pass instead of starting over.
      if (!e.ping) {
        e.ping_counter += 1;
        e.ping = OutstandingPing{e.ping_counter, now};
        pings.push_back({e.key, e.label, e.ping_counter});
      }
    }
  }

  for (const Stop& stop : stops) {
    if (host.engine.exists(stop.label)) {
      // Ended before the close, while the label still leads to the window's process.
      if (stop.end_process) host.engine.kill_process(stop.label);
      host.engine.close(stop.label);
    }
    publish_plugin_surfaces(host);
  }
  for (const std::string& label : wakes) {
    if (host.engine.exists(label)) (void)host.engine.run_script(label, std::string(kWakeScript));
  }
  for (const Ping& ping : pings) {
    if (!host.engine.exists(ping.label)) continue;
    (void)host.engine.evaluate(ping.label, std::string(kPingScript), [&host, ping] {
      std::lock_guard lock(host.runtimes_mutex);
      auto it = host.runtimes.find(ping.key);
      if (it == host.runtimes.end() || it->second.label != ping.label) return;
      // Compares the sequence so that an old answer can't clear a newer ping. If ping 3 was
      // dropped after a hold-up and ping 4 sent, a late answer to 3 leaves 4 waiting.
      if (it->second.ping && it->second.ping->sequence == ping.sequence) it->second.ping.reset();
    });
  }
}

void apply_power_report(PluginWebviews& host, bool about_to_sleep) {
  // exchange gives back the previous value, so a repeated report ends here. It also sets the flag
  // before any work: starts are refused as soon as sleep begins, and the restarts on wake are let
  // through.
  if (host.sleeping.exchange(about_to_sleep) == about_to_sleep) return;
  if (about_to_sleep) {
    std::vector<std::string> labels;
    {
      std::lock_guard lock(host.runtimes_mutex);
      for (auto& [key, e] : host.runtimes) {
        // Entries still starting are put to sleep too, so the wake will restart them. Blocked ones
        // are left alone and keep their reason.
        if (e.state == states::kRunning || e.state == states::kStarting || e.state == states::kLoading) {
          e.state = states::kSleeping;
          e.ping.reset();
          labels.push_back(e.label);
        }
      }
    }
    // The states have already changed, so the cards are withdrawn before their windows close.
    publish_plugin_surfaces(host);
    for (const std::string& label : labels) host.engine.close(label);
    return;
  }
  // Copied out first, because restart_runtime changes the entries and can't run under this lock.
  std::vector<std::pair<std::string, std::uint64_t>> sleepers;
  {
    std::lock_guard lock(host.runtimes_mutex);
    for (const auto& [key, e] : host.runtimes)
      if (e.state == states::kSleeping) sleepers.emplace_back(key, e.info.workspace_epoch);
  }
  // Each entry's own epoch is passed back so that the epoch check accepts it. A failed restart
  // doesn't keep the remaining sleepers from their turn.
  for (const auto& [key, epoch] : sleepers) (void)restart_runtime(host, key, epoch);
  host.engine.emit_to_main(std::string(kWakeEvent));
  publish_plugin_surfaces(host);
}

}  // namespace zarp::plugin_webview
