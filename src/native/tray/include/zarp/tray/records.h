// The tray's records: the calendar event row (`TrayEvent`) and the plugin's
// focus timer (`PluginFocus`), with their JSON forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::tray {

struct TrayEvent {
  std::string id, title, date;                            // date: YYYY-MM-DD
  std::uint32_t start_min = 0, end_min = 0;               // minutes after the day's midnight; may pass 1440
  std::optional<std::string> start_instant, end_instant;  // RFC 3339
  std::optional<std::string> link;
  bool local = false;
  std::string provider, category;  // empty when left out
  std::optional<std::string> color;
  bool operator==(const TrayEvent&) const = default;
};

// `id`, `title`, `date`, `startMin`, `endMin` and `local` are required; the
// others may be absent or null. Unknown members are ignored.
Result<TrayEvent> tray_event_from_json(const Json& value);
// All twelve members in their order, absent optional ones as null.
Json tray_event_write(const TrayEvent& event);

struct PluginFocus {
  std::optional<std::string> plugin_id, contribution_id, instance_id;
  std::optional<std::uint64_t> workspace_epoch;
  std::string title;
  std::string status;                    // "running" or "paused"
  std::optional<std::int64_t> deadline;  // Unix milliseconds
  std::int64_t remaining_ms = 0;
  bool operator==(const PluginFocus&) const = default;
};

inline constexpr std::int64_t kMaxRemainingMs = 10'800'000;  // three hours

// An object (members by name) or an array of the eight values in order.
Result<PluginFocus> plugin_focus_from_json(const Json& value);
Json plugin_focus_write(const PluginFocus& focus);
// The status, range and deadline rules of a timer the front end sends.
bool plugin_focus_valid(const PluginFocus& focus);
// "<workspaceEpoch>:<instanceId>", or the instance alone without an epoch.
std::string plugin_focus_key(const PluginFocus& focus);

}  // namespace zarp::tray
