// The usage commands' bodies over the shared tracker: the status, the scope
// and preferences of `usage_configure`, and the store reads of the scope in
// use. Every store call and the owner read block: run them off the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/usage/activity_store.h"
#include "zarp/usage/tracker_state.h"

namespace zarp::usage {

inline constexpr const char* kUnavailable = "usage_unavailable";

struct UsageConfigInput {
  bool enabled = false;
  std::optional<bool> allowed, paused, titles, sites;  // none: unchanged
};

Result<UsageConfigInput> usage_config_from_json(const Json& value);

// The active workspace owner's identifier, read from the main database.
using OwnerReader = std::function<Result<std::string>()>;

// `base` joined with the active owner's scope key. Without an owner (or when
// the read fails): `fallback` when given, else the "local" owner's folder.
std::filesystem::path usage_scope_dir(const std::filesystem::path& base,
                                      const std::optional<std::filesystem::path>& fallback, const OwnerReader& owner);

// Window titles need no permission under X11; without an X display (Wayland)
// nothing can be sampled.
bool window_titles_readable();

Json usage_status(Tracker& tracker, bool accessibility);

// Follows the active owner's scope, loads its preferences when the scope
// changes, applies the given ones and saves them when they changed; then wakes
// the watcher. One at a time.
Result<Json> usage_configure(Tracker& tracker, const UsageConfigInput& config, const OwnerReader& owner,
                             bool accessibility);

// The scope folder in use, or kUnavailable before the first configure.
Result<std::filesystem::path> usage_store_folder(Tracker& tracker);

Json summary_json(const ActivitySummary& summary);
Json timeline_json(const ActivityRange& range);

}  // namespace zarp::usage
