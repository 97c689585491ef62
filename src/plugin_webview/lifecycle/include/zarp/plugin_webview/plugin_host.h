// The plugin host state (one per program): the runtime map, the system
// sleeping flag, the scope state of installed plugins, the store lock and
// the per-store package memory; and the operations that move runtimes
// between their states.
//
// Window and web view work goes through PluginViewEngine, time through
// PluginClock: the program binds them to WebKitGTK and the monotonic clock,
// tests to fakes. The runtime map's lock is never held while the engine or
// the clock waits; after every wait a runtime is looked up again by its key
// and its label compared, so late work for a closed or restarted runtime
// changes nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/plugin_webview/runtime_entry.h"

namespace zarp::plugin_webview {

struct PluginViewEngine {
  // Builds the never-shown window of `label` at about:blank and applies the
  // WebKit policy. Outer failure: no window exists (the code). Inner failure:
  // the window exists but its policy failed.
  std::function<Result<Status>(const std::string& label, const std::string& page_address)> open;
  std::function<Status(const std::string& label, const std::string& address)> navigate;
  // Closes the window of `label` (when there is one) and waits for it.
  std::function<void(const std::string& label)> close;
  std::function<void(const std::string& label)> kill_process;
  std::function<bool(const std::string& label)> exists;
  // Hands a script to the page; only whether it was taken is reported.
  std::function<Status(const std::string& label, const std::string& script)> run_script;
  // Evaluates a script; `done` runs on the main thread when it finished.
  std::function<Status(const std::string& label, const std::string& script, std::function<void()> done)> evaluate;
  // Every web view window of the program, plugin or not.
  std::function<std::vector<std::string>()> window_labels;
  std::function<Result<ProcessSample>(const std::string& label)> sample;
  // Asks the main thread for the web view's current URL; `reply` gets it, or
  // nothing when the view cannot answer. The host bounds the wait.
  std::function<void(const std::string& label, std::function<void(std::optional<std::string>)> reply)> current_url;
  std::function<void(const std::string& event)> emit_to_main;
  std::function<void(std::function<void()>)> post_to_main;
  std::function<void(std::function<void()>)> background;
  // The native card list (zarp_plugin_surfaces_update), on the main thread.
  std::function<void(const std::string& cards)> surfaces_update;
};

struct PluginClock {
  std::function<MonoTime()> now;
  std::function<std::uint64_t()> wall_ms;
  std::function<void(std::chrono::milliseconds)> sleep;
};
PluginClock system_plugin_clock();

// The generation last accepted for a page load's context.
struct ScopeMark {
  std::optional<std::string> context;
  std::uint64_t generation = 0;
};

struct LocalScope {
  std::string owner;
  std::string lease;
  std::string context;
  std::uint64_t workspace_epoch = 0;
  std::uint64_t generation = 0;
  friend bool operator==(const LocalScope&, const LocalScope&) = default;
};

// The store the installed-plugin commands work on.
struct LocalStore {
  std::string owner;
  std::string lease;
  std::string context;
  std::filesystem::path path;
  std::uint64_t generation = 0;
  std::uint64_t workspace_epoch = 0;
};

struct RememberedPackage {
  std::string digest;
  DevPackage package;
};

struct PluginWebviews {
  PluginWebviews(PluginViewEngine engine, PluginClock clock, bool development_features)
      : engine(std::move(engine)), clock(std::move(clock)), development_features(development_features) {}

  PluginViewEngine engine;
  PluginClock clock;
  const bool development_features;

  std::mutex runtimes_mutex;
  std::map<std::string, RuntimeEntry> runtimes;

  std::atomic<bool> sleeping{false};

  // Scope state: taken in the order mark, scope, token; never while the
  // runtime map's lock is wanted afterwards.
  std::mutex mark_mutex;
  ScopeMark mark;
  std::mutex scope_mutex;
  std::optional<LocalScope> scope;
  std::mutex token_mutex;
  std::optional<std::string> token;
  std::mutex store_slot_mutex;
  std::optional<LocalStore> store;
  // Serialises the commands that read the store and then change it or the
  // runtimes.
  std::mutex store_lock;

  std::mutex memory_mutex;
  std::map<std::pair<std::filesystem::path, std::string>, RememberedPackage> package_memory;
};

// The plugin commands answer only the window "main".
Status require_main_window(std::string_view label);
// The development commands also need a build with development features.
Status development_gate(const PluginWebviews& host, std::string_view caller);

// The context token of the current page load of `main` (made when absent).
Result<std::string> context_token(PluginWebviews& host);
// The open store when the current scope, the token and the store agree with
// the arguments; else kLocalScopeExpired. Without `context`, the token is not
// compared with a caller's (a launch asking whether a scope change overtook it).
Result<LocalStore> scope_check(PluginWebviews& host, std::uint64_t workspace_epoch,
                               const std::optional<std::string>& context);
// Whether an entry's binding still names the current scope and store (true
// for an entry without binding). Called with the runtime map's lock held.
bool binding_is_current(PluginWebviews& host, const RuntimeEntry& entry);

Result<SessionInfo> register_runtime_entry(PluginWebviews& host, const DevPackage& package,
                                           const std::vector<std::string>& grants, std::uint64_t workspace_epoch);
Status start_runtime(PluginWebviews& host, const std::string& key);
Status restart_runtime(PluginWebviews& host, const std::string& key, std::uint64_t workspace_epoch);
void close_runtime(PluginWebviews& host, const std::string& key);
void close_plugin_web_views(PluginWebviews& host, std::vector<std::string> labels);
// Keys of the bound runtimes (of one plugin id when given), closed one by one.
void close_bound_runtimes(PluginWebviews& host, const std::optional<std::string>& plugin_id);

// Dispatches "zarp-plugin-command" with {"command": command} in the page.
Status deliver_plugin_command(PluginWebviews& host, const std::string& label, const std::string& command);

// Builds the card list on the main thread and hands it to the native module.
void publish_plugin_surfaces(PluginWebviews& host);
// The native module's card action: checked against the current projection,
// then delivered; every failure is dropped (the result says which, for tests).
Status handle_surface_action(PluginWebviews& host, const char* text);

// One watchdog pass (the caller sleeps the second between passes).
void watchdog_pass(PluginWebviews& host);
// One system sleep (true) or wake (false) report, in the order they came.
void apply_power_report(PluginWebviews& host, bool about_to_sleep);

// The session views of every runtime, in key order, as a JSON array.
std::string write_session_views(PluginWebviews& host);

}  // namespace zarp::plugin_webview
