// One-shot relays on the main thread: the native surfaces bring `main` to the
// front and hand it an event, and the core calls the native module's
// main-thread functions. Posting works from any thread.
#pragma once

#include <string>

#include "zarp/shell/shell.h"

namespace zarp::main_window {

inline constexpr const char* kIslandSettingsEvent = "island-settings";
inline constexpr const char* kTrayOpenEvent = "tray-open";
inline constexpr const char* kTrayRevealTaskEvent = "tray-reveal-task";

enum class MainWindowEvent { island_settings, tray_open, tray_reveal_task };

const char* event_name(MainWindowEvent event);

// Shows, un-minimises and focuses `main`, then emits the event to `main`
// (even when it does not exist: then nobody receives it). The payload is null
// for "island-settings" and the poster's value, unchanged, for the tray events.
void relay_to_main_window(shell::App& app, MainWindowEvent event, shell::Json payload = nullptr);

// The native module's functions that must run on the main thread; each is
// null until the module is installed, and a relay to a null one does nothing.
struct NativeSurfaceCalls {
  void (*tray_hide)() = nullptr;
  void (*island_open_agent)(const char* json) = nullptr;  // the caller keeps the text
  void (*island_ack)(const char* json) = nullptr;
};

void relay_tray_hide(shell::App& app, const NativeSurfaceCalls& calls);
void relay_island_open_agent(shell::App& app, const NativeSurfaceCalls& calls, std::string json);
void relay_island_ack(shell::App& app, const NativeSurfaceCalls& calls, std::string json);

}  // namespace zarp::main_window
