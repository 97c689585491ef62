// The plugin cards of the island and the tray: the list built from the
// running, started, in-scope runtimes, and a pressed card's way back to its
// page.
#include <algorithm>

#include "zarp/plugin_webview/failure_code.h"
#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {
namespace {

// An empty permission is refused even if the grants contain an empty string.
bool granted(const RuntimeEntry& entry, std::string_view permission) {
  return !permission.empty() && std::find(entry.grants.begin(), entry.grants.end(), permission) != entry.grants.end();
}

std::string build_cards(PluginWebviews& host) {
  std::lock_guard lock(host.runtimes_mutex);
  std::vector<SurfaceCard> cards;
  for (const auto& [key, entry] : host.runtimes) {
    if (!entry.ready || entry.state != states::kRunning || !binding_is_current(host, entry)) continue;
    for (const auto& [surface, projection] : entry.projections) {
      if (surface != "island" && surface != "tray") continue;
      if (!granted(entry, surface_permission(surface))) continue;
      // The card points at the projection inside the map, so write_surface_cards must run before
      // the lock is released.
      cards.push_back({entry.key, entry.label, entry.info.workspace_epoch, entry.projection_counter, &projection});
    }
  }
  return write_surface_cards(cards);
}

}  // namespace

// The list is built inside the task, so it shows the runtimes as they are when the task runs, not
// when it was posted. The host must outlive the posted task.
void publish_plugin_surfaces(PluginWebviews& host) {
  host.engine.post_to_main([&host] {
    const std::string cards = build_cards(host);
    host.engine.surfaces_update(cards);
  });
}

Status handle_surface_action(PluginWebviews& host, const char* text) {
  if (text == nullptr) return code("no card action");
  auto action = read_surface_command(text);
  if (!action.ok()) return action.failure();
  std::string label;
  {
    std::lock_guard lock(host.runtimes_mutex);
    auto it = host.runtimes.find(action->id);
    if (it == host.runtimes.end()) return code(errors::kSessionClosed);
    const RuntimeEntry& e = it->second;
    auto projection = e.projections.find(action->surface);
    // A press may come from a card drawn earlier, so what build_cards required is checked again
    // along with the card's own values. A card written at projection counter 7 is stale once the
    // counter is 8, even if its command still exists. The end() test must stay ahead of any_of,
    // which reads through the iterator.
    const bool current = binding_is_current(host, e) && e.ready && e.state == states::kRunning &&
                         e.label == action->instance && e.info.workspace_epoch == action->workspace_epoch &&
                         e.projection_counter == action->revision && granted(e, surface_permission(action->surface)) &&
                         projection != e.projections.end() &&
                         std::any_of(projection->second.actions.begin(), projection->second.actions.end(),
                                     [&](const ProjectionAction& a) { return a.command == action->command; });
    if (!current) return code(errors::kSurfaceActionStale);
    // Copied out so that the script runs without runtimes_mutex held.
    label = e.label;
  }
  return deliver_plugin_command(host, label, action->command);
}

}  // namespace zarp::plugin_webview
