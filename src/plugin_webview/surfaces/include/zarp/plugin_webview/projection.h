// What a plugin shows on a surface (a card: title, text, an optional
// deadline and up to four actions), the card list the native module draws
// for the island and the tray, and the message it sends back when a card's
// button is pressed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/plugin_webview/package.h"

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kInvalidProjection = "plugin_dev_invalid_projection";
inline constexpr std::string_view kSurfaceActionStale = "plugin_surface_action_stale";
}  // namespace errors

inline constexpr std::uint64_t kMaxDeadline = 8'640'000'000'000'000;
inline constexpr std::size_t kMaxSurfaceCommandBytes = 2048;

struct ProjectionAction {
  std::string command;
  std::string label;
};

struct Projection {
  std::string surface;  // "tray", "island" or "desktop"
  std::string title;
  std::string text;
  std::optional<std::uint64_t> deadline;
  std::vector<ProjectionAction> actions;
};

// Reads `params` of "ui.present" and checks it against the manifest; every
// failure is kInvalidProjection.
Result<Projection> validate_projection(const Json& params, const Manifest& manifest);

// The permission a surface needs ("ui.island", "ui.tray", "ui.desktop"), or
// empty for a name that is no surface.
std::string_view surface_permission(std::string_view surface);

// A projection as the session view shows it: surface, title, text,
// deadline (number or null), actions.
void write_projection(std::string& out, const Projection& projection);

// One card of the list for the native module.
struct SurfaceCard {
  std::string id;
  std::string instance;
  std::uint64_t workspace_epoch = 0;
  std::uint64_t revision = 0;
  const Projection* projection = nullptr;
};
// Compact JSON, members of every object in byte order of their names, a
// deadline always present (number or null).
std::string write_surface_cards(const std::vector<SurfaceCard>& cards);

struct PluginSurfaceCommand {
  std::string id;
  std::string instance;
  std::uint64_t workspace_epoch = 0;
  std::uint64_t revision = 0;
  std::string surface;
  std::string command;
};
// At most 2,048 bytes; all six members (or an array of six), no other.
Result<PluginSurfaceCommand> read_surface_command(std::string_view text);

}  // namespace zarp::plugin_webview
