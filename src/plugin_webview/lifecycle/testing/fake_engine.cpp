/*
 * Fills the engine and clock with lambdas that read and change one shared FakeWorld, then builds a
 * PluginWebviews on them. A test sets the world's fields to choose failures, calls the host, and
 * reads back the recorded scripts, events and closed labels. Each lambda that touches the world
 * locks its mutex, and hooks and replies run after it is released so they can call back in. No
 * page exists, so the test must call page_running, for example from on_navigate or on_sleep, or a
 * start polls until it times out.
 */
#include "fake_engine.h"

namespace zarp::plugin_webview::testing {

std::vector<std::string> FakeWorld::scripts_of(const std::string& label) {
  std::lock_guard lock(mutex);
  auto it = windows.find(label);
  return it == windows.end() ? std::vector<std::string>{} : it->second.scripts;
}

FakeHost::FakeHost(bool development_features) {
  // The lambdas hold this shared pointer by value, so the world lives as long as the engine and
  // clock that use it.
  auto w = world;
  w->windows["main"].pid = 100;
  PluginViewEngine engine;
  engine.open = [w](const std::string& label, const std::string&) -> Result<Status> {
    std::lock_guard lock(w->mutex);
    if (!w->open_failure.empty()) return fail(w->open_failure);
    FakeWindow window;
    // Windows get 5000, 5001 and so on, so no two opened windows share a process unless a test
    // sets that up.
    window.pid = w->next_pid++;
    window.address = "about:blank";
    w->windows[label] = window;
    // The window record is already stored here. Wrapping the failure in Status makes it the value
    // of a successful Result, which start reads as "window made, setup failed" and answers by
    // closing the window.
    if (!w->policy_failure.empty()) return Status(fail(w->policy_failure));
    return ok();
  };
  engine.navigate = [w](const std::string& label, const std::string& address) -> Status {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(w->mutex);
      if (w->navigate_fails || !w->windows.contains(label)) return fail("navigation refused");
      w->windows[label].address = address;
      // Copied under the lock and called after it, so the hook may use the world or call advance
      // without locking the mutex twice.
      hook = w->on_navigate;
    }
    if (hook) hook(label);
    return ok();
  };
  engine.close = [w](const std::string& label) {
    std::lock_guard lock(w->mutex);
    // Only a label that had a window is recorded, so closing twice adds one record.
    if (w->windows.erase(label) > 0) w->closed.push_back(label);
  };
  engine.kill_process = [w](const std::string& label) {
    std::lock_guard lock(w->mutex);
    // Only the label is noted; the window stays in the map until it is closed.
    w->killed.push_back(label);
  };
  engine.exists = [w](const std::string& label) {
    std::lock_guard lock(w->mutex);
    return w->windows.contains(label);
  };
  engine.run_script = [w](const std::string& label, const std::string& script) -> Status {
    std::lock_guard lock(w->mutex);
    auto it = w->windows.find(label);
    if (it == w->windows.end()) return fail("no window");
    it->second.scripts.push_back(script);
    return ok();
  };
  engine.evaluate = [w](const std::string& label, const std::string& script, std::function<void()> done) -> Status {
    bool hung = false;
    {
      std::lock_guard lock(w->mutex);
      auto it = w->windows.find(label);
      if (it == w->windows.end()) return fail("no window");
      it->second.scripts.push_back(script);
      hung = it->second.hung;
    }
    // For a hung window the script is still recorded and the call succeeds, but done is not
    // called, as with a page that has stopped answering.
    if (!hung) done();
    return ok();
  };
  engine.window_labels = [w] {
    std::lock_guard lock(w->mutex);
    std::vector<std::string> labels;
    for (const auto& [label, window] : w->windows) labels.push_back(label);
    return labels;
  };
  engine.sample = [w](const std::string& label) -> Result<ProcessSample> {
    std::lock_guard lock(w->mutex);
    auto it = w->windows.find(label);
    if (it == w->windows.end() || it->second.sample_fails) return fail("plugin_process_unavailable");
    return ProcessSample{it->second.pid, it->second.started, it->second.memory, it->second.cpu_ns};
  };
  engine.current_url = [w](const std::string& label, std::function<void(std::optional<std::string>)> reply) {
    std::optional<std::string> address;
    {
      std::lock_guard lock(w->mutex);
      auto it = w->windows.find(label);
      if (it != w->windows.end() && it->second.url_hangs) return;  // the reply never comes
      if (it != w->windows.end()) address = it->second.address;
    }
    // A label without a window gets an empty address, which differs from url_hangs, where no reply
    // comes.
    reply(address);
  };
  engine.emit_to_main = [w](const std::string& event) {
    std::lock_guard lock(w->mutex);
    w->events.push_back(event);
  };
  // The task runs inside the call, so publishing cards with runtimes_mutex held would lock that
  // mutex twice on one thread.
  engine.post_to_main = [](std::function<void()> task) { task(); };
  engine.background = [](std::function<void()> task) { task(); };
  engine.surfaces_update = [w](const std::string& cards) {
    std::lock_guard lock(w->mutex);
    w->card_lists.push_back(cards);
  };
  PluginClock clock;
  clock.now = [w] {
    std::lock_guard lock(w->mutex);
    return w->now;
  };
  clock.wall_ms = [w] {
    std::lock_guard lock(w->mutex);
    return w->wall_ms;
  };
  // Moves both clocks without real waiting, so a start that times out costs 5 s of world time
  // only. The hook runs after the move, which lets a test change the state between two polls.
  clock.sleep = [w](std::chrono::milliseconds d) {
    std::function<void()> hook;
    {
      std::lock_guard lock(w->mutex);
      w->now += d;
      w->wall_ms += static_cast<std::uint64_t>(d.count());
      hook = w->on_sleep;
    }
    if (hook) hook();
  };
  host = std::make_unique<PluginWebviews>(std::move(engine), std::move(clock), development_features);
}

void FakeHost::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(world->mutex);
  world->now += by;
  // The wall clock counts whole milliseconds and drops the rest on each call: advancing by 1.5 ms
  // twice moves now by 3 ms and wall_ms by 2.
  world->wall_ms += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(by).count());
}

// Acts only on a "loading" entry, so a call before navigation or after a block changes nothing.
// With started false the entry runs but is not ready, which ends the start's wait yet keeps its
// cards out of the list.
void FakeHost::page_running(const std::string& label, bool started) {
  std::lock_guard lock(host->runtimes_mutex);
  for (auto& [key, entry] : host->runtimes) {
    if (entry.label != label || entry.state != states::kLoading) continue;
    entry.state = states::kRunning;
    entry.ready = started;
  }
}

// Returns a copy, so a test must ask again to see later changes; an unknown key throws
// std::out_of_range.
RuntimeEntry FakeHost::entry(const std::string& key) {
  std::lock_guard lock(host->runtimes_mutex);
  return host->runtimes.at(key);
}

std::string FakeHost::label_of(const std::string& key) { return entry(key).label; }

}  // namespace zarp::plugin_webview::testing
