// One plugin runtime as the host keeps it: its identity, package and grants,
// its state, its binding to an installed plugin's store row, and what the
// page, the watchdog and the surfaces record about it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/plugin_webview/package.h"
#include "zarp/plugin_webview/process_limits.h"
#include "zarp/plugin_webview/projection.h"
#include "zarp/plugin_webview/rate_window.h"

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kDevUnavailable = "plugin_dev_unavailable";
inline constexpr std::string_view kDevState = "plugin_dev_state";
inline constexpr std::string_view kSessionClosed = "plugin_dev_session_closed";
inline constexpr std::string_view kSessionLimit = "plugin_dev_session_limit";
inline constexpr std::string_view kSystemSleeping = "plugin_system_sleeping";
inline constexpr std::string_view kRestartDenied = "plugin_restart_denied";
inline constexpr std::string_view kStartupTimeout = "plugin_startup_timeout";
inline constexpr std::string_view kWebviewFailed = "plugin_dev_webview_failed";
inline constexpr std::string_view kNavigationFailed = "plugin_dev_navigation_failed";
inline constexpr std::string_view kCommandFailed = "plugin_dev_command_failed";
inline constexpr std::string_view kInvalidRequest = "plugin_dev_invalid_request";
inline constexpr std::string_view kCommandDenied = "plugin_dev_command_denied";
inline constexpr std::string_view kLocalScopeExpired = "plugin_local_scope_expired";
inline constexpr std::string_view kRequestConflict = "plugin_dev_request_conflict";
// Block reasons the watchdog writes.
inline constexpr std::string_view kProcessUnavailableReason = "process_unavailable";
inline constexpr std::string_view kProcessShared = "process_shared";
inline constexpr std::string_view kProcessIdentityUnavailable = "process_identity_unavailable";
inline constexpr std::string_view kStartupTimeoutReason = "startup_timeout";
inline constexpr std::string_view kUnresponsive = "unresponsive";
}  // namespace errors

namespace states {
inline constexpr std::string_view kStarting = "starting";
inline constexpr std::string_view kLoading = "loading";
inline constexpr std::string_view kRunning = "running";
inline constexpr std::string_view kBlocked = "blocked";
inline constexpr std::string_view kSleeping = "sleeping";
}  // namespace states

inline constexpr std::size_t kMaxRuntimes = 4;
inline constexpr std::string_view kPluginScheme = "zarp-plugin";
inline constexpr std::string_view kWakeEvent = "plugin-runtime-wake";

// Where an installed plugin's runtime keeps its data: the store file, the
// row, and the stored-text digest of the package it runs; the scope's
// context and generation it was launched under. Development runtimes have
// none.
struct LocalBinding {
  std::filesystem::path store_path;
  std::string plugin_id;
  std::string digest;
  std::string context;
  std::uint64_t generation = 0;
};

struct SessionInfo {
  std::string id;
  std::string plugin_id;
  std::string version;
  std::string digest;
  std::uint64_t workspace_epoch = 0;
  std::vector<std::string> commands;
  std::string source = "development";
};

struct OutstandingPing {
  std::uint64_t sequence = 0;
  MonoTime sent_at{};
};

// What a package file looked like when it was last looked at: two are equal
// when both have a modification time with equal seconds, nanoseconds and
// sizes, or when neither has a time.
struct FileSignature {
  std::optional<std::pair<std::int64_t, std::int64_t>> modified;  // seconds, nanoseconds
  std::uint64_t size = 0;
  friend bool operator==(const FileSignature& a, const FileSignature& b) {
    if (!a.modified || !b.modified) return !a.modified && !b.modified;
    return *a.modified == *b.modified && a.size == b.size;
  }
};

struct WatchedFile {
  std::filesystem::path path;
  FileSignature signature;
};

struct RecentHostRequest {
  std::string request_id;
  std::string command;
};

struct RuntimeEntry {
  std::string key;
  std::string label;
  std::string state{states::kStarting};
  std::optional<std::string> block_reason;
  SessionInfo info;
  DevPackage package;
  std::vector<std::string> grants;
  std::optional<LocalBinding> binding;
  std::uint64_t generation = 1;
  bool ready = false;
  MonoTime created{};
  MonoTime start_baseline{};
  MonoTime last_check{};
  std::uint64_t ping_counter = 0;
  std::optional<OutstandingPing> ping;
  std::set<std::uint64_t> woken_deadlines;
  RateWindow rate;
  std::uint64_t last_sequence = 0;
  std::vector<Json> recent_answers;
  std::vector<std::string> log;
  Json storage = Json::object();
  std::uint64_t storage_revision = 0;
  std::map<std::string, Projection> projections;
  std::uint64_t projection_counter = 0;
  ProcessMonitor monitor;
  ProcessSample sample;
  std::deque<RecentHostRequest> host_requests;
  std::optional<WatchedFile> watched_file;
};

// "zarp-plugin://<label>/index.html"
std::string page_address(std::string_view label);
// "plugin-dev-" and 32 lowercase hex digits of 16 random bytes.
Result<std::string> new_runtime_label();

void write_session_info(std::string& out, const SessionInfo& info);
// The status of one runtime as lists and the development status show it.
void write_session_view(std::string& out, const RuntimeEntry& entry, MonoTime now);

}  // namespace zarp::plugin_webview
