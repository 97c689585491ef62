// Registering, starting, restarting and closing runtimes, and handing
// commands to their pages.
#include <algorithm>

#include "zarp/plugin_webview/failure_code.h"
#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {
namespace {

using namespace std::chrono_literals;

// With the gap below, a page gets 50 x 100 ms = 5 s of waiting to reach "running" before the start
// times out.
constexpr int kLoadingPolls = 50;
constexpr auto kLoadingPollGap = 100ms;

// The key survives a restart but the label does not, so matching both keeps a start that was
// overtaken by a restart from touching the newer generation. The caller must hold runtimes_mutex
// for as long as it uses the pointer.
RuntimeEntry* find(PluginWebviews& host, const std::string& key, const std::string& label) {
  auto it = host.runtimes.find(key);
  if (it == host.runtimes.end() || it->second.label != label) return nullptr;
  return &it->second;
}

// A start ends here once a window exists: the entry (unless the system put
// it to sleep meanwhile) is blocked with the code and the window closed.
Status fail_start(PluginWebviews& host, const std::string& key, const std::string& label, std::string_view failure) {
  {
    std::lock_guard lock(host.runtimes_mutex);
    if (RuntimeEntry* entry = find(host, key, label); entry && entry->state != states::kSleeping) {
      entry->state = states::kBlocked;
      entry->block_reason = std::string(failure);
    }
  }
  // Both calls come after the lock is released, since publishing takes runtimes_mutex again to
  // build the cards.
  host.engine.close(label);
  publish_plugin_surfaces(host);
  return code(failure);
}

// Tells restart_runtime who cleans up: with window_made true, a failure has already gone through
// fail_start; with false, the entry was left as it was.
struct StartOutcome {
  Status status;
  bool window_made = false;
};

// Takes an entry from "starting" to "loading", then polls until something outside this function
// makes it "running". No lock is held across the engine calls or the sleeps, so the entry may be
// closed, restarted or put to sleep in between; it is therefore looked up again by key and label
// after each gap.
StartOutcome start(PluginWebviews& host, const std::string& key) {
  if (host.sleeping.load()) return {code(errors::kSystemSleeping)};
  std::string label;
  {
    std::lock_guard lock(host.runtimes_mutex);
    auto it = host.runtimes.find(key);
    if (it == host.runtimes.end() || it->second.state != states::kStarting) return {code(errors::kSessionClosed)};
    label = it->second.label;
  }
  const std::string address = page_address(label);
  auto opened = host.engine.open(label, address);
  // A failed outer result means no window was made and there is nothing to close. A failed inner
  // status means the window exists but could not be set up, so the next line goes through
  // fail_start to close it.
  if (!opened.ok()) return {opened.failure()};
  if (!opened->ok()) return {fail_start(host, key, label, opened->error()), true};
  bool moved = false;
  {
    std::lock_guard lock(host.runtimes_mutex);
    if (RuntimeEntry* entry = find(host, key, label); entry && entry->state == states::kStarting) {
      // Set before navigating, because the page may report itself ready while navigate is still
      // running, and that report is meant for an entry in "loading".
      entry->state = states::kLoading;
      moved = true;
    }
  }
  if (!moved) return {fail_start(host, key, label, errors::kSessionClosed), true};
  if (!host.engine.navigate(label, address).ok())
    return {fail_start(host, key, label, errors::kNavigationFailed), true};
  for (int attempt = 0; attempt < kLoadingPolls; ++attempt) {
    std::string state;
    {
      std::lock_guard lock(host.runtimes_mutex);
      // If the entry is gone, state stays empty, which is neither running nor loading, so the
      // start ends below as a closed session.
      if (RuntimeEntry* entry = find(host, key, label)) state = entry->state;
    }
    if (state == states::kRunning) {
      publish_plugin_surfaces(host);
      return {ok(), true};
    }
    if (state != states::kLoading) return {fail_start(host, key, label, errors::kSessionClosed), true};
    host.clock.sleep(kLoadingPollGap);
  }
  return {fail_start(host, key, label, errors::kStartupTimeout), true};
}

}  // namespace

// Adds an entry in state "starting" without opening a window; start_runtime must follow with the
// returned id. The package is checked before the lock is taken. Key and label begin as the same
// text, and only the label changes on a restart.
Result<SessionInfo> register_runtime_entry(PluginWebviews& host, const DevPackage& package,
                                           const std::vector<std::string>& grants, std::uint64_t workspace_epoch) {
  if (!host.development_features && package.manifest.id != kOfficialPluginId) return code(errors::kDevUnavailable);
  const std::string digest = ZARP_TRY(check_package(package, grants));
  std::lock_guard lock(host.runtimes_mutex);
  // Checked under the same lock as the insertion, so two registrations at once cannot both take
  // the last place.
  if (host.runtimes.size() >= kMaxRuntimes) return code(errors::kSessionLimit);
  std::string key = ZARP_TRY(new_runtime_label());
  while (host.runtimes.contains(key)) key = ZARP_TRY(new_runtime_label());
  const MonoTime now = host.clock.now();
  RuntimeEntry entry;
  entry.key = key;
  entry.label = key;
  entry.info = SessionInfo{key,          package.manifest.id, package.manifest.version,
                           digest,       workspace_epoch,     package.manifest.commands,
                           "development"};
  entry.package = package;
  entry.grants = grants;
  entry.created = entry.start_baseline = entry.last_check = entry.rate.start = now;
  // Copied before the entry is moved into the map, which leaves entry.info unusable for the return
  // value.
  SessionInfo info = entry.info;
  host.runtimes.emplace(key, std::move(entry));
  return info;
}

Status start_runtime(PluginWebviews& host, const std::string& key) { return start(host, key).status; }

// Reuses a blocked or sleeping entry under a fresh label and runs the start sequence again.
// Package, grants, binding, storage, projections and log are kept; what was recorded about the old
// page, such as its ping, rate window and process samples in the monitor, starts over.
Status restart_runtime(PluginWebviews& host, const std::string& key, std::uint64_t workspace_epoch) {
  if (host.sleeping.load()) return code(errors::kSystemSleeping);
  std::string old_label;
  std::string new_label;
  {
    std::lock_guard lock(host.runtimes_mutex);
    auto it = host.runtimes.find(key);
    if (it == host.runtimes.end() || it->second.info.workspace_epoch != workspace_epoch ||
        (it->second.state != states::kBlocked && it->second.state != states::kSleeping))
      return code(errors::kRestartDenied);
    // Made before the first field changes, so a failure here returns with the entry still blocked
    // or sleeping and able to be restarted.
    new_label = ZARP_TRY(new_runtime_label());
    RuntimeEntry& e = it->second;
    const MonoTime now = host.clock.now();
    old_label = e.label;
    e.label = new_label;
    e.generation += 1;
    e.ready = false;
    e.start_baseline = e.last_check = now;
    e.rate = RateWindow{now};
    e.ping.reset();
    e.woken_deadlines.clear();
    e.recent_answers.clear();
    e.monitor = ProcessMonitor{};
    e.last_sequence = 0;
    e.state = states::kStarting;
    e.block_reason.reset();
  }
  // The entry already carries the new label, so a late failure reported for the old window no
  // longer finds it.
  host.engine.close(old_label);
  StartOutcome outcome = start(host, key);
  if (!outcome.status.ok() && !outcome.window_made) {
    // Nothing else would ever move an entry left "starting" on: block it
    // with the code, so the watchdog (idle while anything starts) runs again.
    {
      std::lock_guard lock(host.runtimes_mutex);
      // The label and state checks leave alone an entry that was restarted again or put to sleep
      // since the start failed.
      if (RuntimeEntry* entry = find(host, key, new_label); entry && entry->state == states::kStarting) {
        entry->state = states::kBlocked;
        entry->block_reason = outcome.status.error();
      }
    }
    publish_plugin_surfaces(host);
  }
  return outcome.status;
}

// The entry is erased first, so the published list no longer holds its cards when the window goes
// away. An unknown key only publishes the list again.
void close_runtime(PluginWebviews& host, const std::string& key) {
  std::optional<std::string> label;
  {
    std::lock_guard lock(host.runtimes_mutex);
    auto it = host.runtimes.find(key);
    if (it != host.runtimes.end()) {
      label = it->second.label;
      host.runtimes.erase(it);
    }
  }
  publish_plugin_surfaces(host);
  if (label) host.engine.close(*label);
}

// The labels move into the task, but host is captured by reference and must outlive it.
void close_plugin_web_views(PluginWebviews& host, std::vector<std::string> labels) {
  host.engine.background([&host, labels = std::move(labels)] {
    for (const std::string& label : labels) host.engine.close(label);
  });
}

// Without a plugin id this closes the runtimes of all installed plugins; entries without a
// binding, such as development runtimes, stay open.
void close_bound_runtimes(PluginWebviews& host, const std::optional<std::string>& plugin_id) {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(host.runtimes_mutex);
    for (const auto& [key, entry] : host.runtimes) {
      if (entry.binding && (!plugin_id || entry.binding->plugin_id == *plugin_id)) keys.push_back(key);
    }
  }
  // Done from a list of keys after unlocking, because close_runtime takes the same mutex and
  // erases from the map that was being walked.
  for (const std::string& key : keys) close_runtime(host, key);
}

Status deliver_plugin_command(PluginWebviews& host, const std::string& label, const std::string& command) {
  Json detail = Json::object();
  detail["command"] = command;
  // The JSON text doubles as a script literal, so quotes in the command stay escaped; the command
  // "add" becomes detail:{"command":"add"}.
  const std::string text = dump_json(detail);
  // Tells a closed session apart from a script that failed; a window that closes just after this
  // check is reported as a failed command.
  if (!host.engine.exists(label)) return code(errors::kSessionClosed);
  const std::string script = "window.dispatchEvent(new CustomEvent('zarp-plugin-command',{detail:" + text + "}));";
  if (!host.engine.run_script(label, script).ok()) return code(errors::kCommandFailed);
  return ok();
}

std::string write_session_views(PluginWebviews& host) {
  // One reading serves the whole list, and an entry registered before the lock is obtained shows 0
  // elapsed milliseconds.
  const MonoTime now = host.clock.now();
  std::string out = "[";
  std::lock_guard lock(host.runtimes_mutex);
  bool first = true;
  for (const auto& [key, entry] : host.runtimes) {
    if (!first) out += ',';
    first = false;
    write_session_view(out, entry, now);
  }
  out += ']';
  return out;
}

}  // namespace zarp::plugin_webview
