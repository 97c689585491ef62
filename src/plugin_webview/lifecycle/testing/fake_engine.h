// A scripted stand-in for the plugin web views and the clock: windows are
// records, scripts are collected, process samples are set by the test, and
// time moves only when the host sleeps or the test advances it. Main-thread
// and background work runs at once, on the caller's thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview::testing {

struct FakeWindow {
  std::int32_t pid = 0;
  std::uint64_t started = 1;
  std::uint64_t memory = 1 << 20;
  std::uint64_t cpu_ns = 0;
  bool sample_fails = false;
  bool hung = false;  // evaluations never complete
  bool killed = false;
  bool url_hangs = false;  // the main thread never answers the URL query
  std::vector<std::string> scripts;
  std::string address;
};

struct FakeWorld {
  std::mutex mutex;
  std::map<std::string, FakeWindow> windows;  // "main" is always there
  std::vector<std::string> closed;
  std::vector<std::string> killed;
  std::vector<std::string> events;
  std::vector<std::string> card_lists;
  MonoTime now{std::chrono::seconds(1000)};
  std::uint64_t wall_ms = 1'700'000'000'000;
  std::int32_t next_pid = 5000;

  // What the next open does: a failure before any window, or a policy failure.
  std::string open_failure;
  std::string policy_failure;
  bool navigate_fails = false;
  // Called after navigation (the page's "runtime.ready" in a real view).
  std::function<void(const std::string& label)> on_navigate;
  // Called whenever the host sleeps, after the clock moved.
  std::function<void()> on_sleep;

  std::vector<std::string> scripts_of(const std::string& label);
};

struct FakeHost {
  std::shared_ptr<FakeWorld> world = std::make_shared<FakeWorld>();
  std::unique_ptr<PluginWebviews> host;

  explicit FakeHost(bool development_features = true);
  void advance(std::chrono::nanoseconds by);
  // What the bridge does on "runtime.ready" (and "runtime.started" with ready).
  void page_running(const std::string& label, bool started = true);
  RuntimeEntry entry(const std::string& key);
  std::string label_of(const std::string& key);
};

}  // namespace zarp::plugin_webview::testing
