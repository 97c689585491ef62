/*
 * Carries requests over to the main thread, where they become either an event to `main`, sent
 * after its window is brought forward, or a call to a native function from NativeSurfaceCalls. The
 * text and payload travel inside the queued closure.
 */
#include "zarp/app/main_window/relays.h"

#include "zarp/app/run_events/exit_coordinator.h"

namespace zarp::main_window {

const char* event_name(MainWindowEvent event) {
  switch (event) {
    case MainWindowEvent::island_settings: return kIslandSettingsEvent;
    case MainWindowEvent::tray_open: return kTrayOpenEvent;
    case MainWindowEvent::tray_reveal_task: return kTrayRevealTaskEvent;
  }
  return kIslandSettingsEvent;
}

void relay_to_main_window(shell::App& app, MainWindowEvent event, shell::Json payload) {
  // This event carries no data: whatever the caller passed is replaced with JSON null.
  if (event == MainWindowEvent::island_settings) payload = nullptr;
  app.post_to_main([&app, event, payload = std::move(payload)] {
    run_events::present_main_window(app);
    app.emit_to("main", event_name(event), payload);
  });
}

void relay_tray_hide(shell::App& app, const NativeSurfaceCalls& calls) {
  // Copies the callable instead of referring to `calls`, which may be gone when the closure runs.
  app.post_to_main([hide = calls.tray_hide] {
    if (hide) hide();
  });
}

namespace {

// The text lives in the closure and is freed with it, after the call.
void relay_text(shell::App& app, void (*fn)(const char*), std::string json) {
  app.post_to_main([fn, json = std::move(json)] {
    if (fn) fn(json.c_str());
  });
}

}  // namespace

void relay_island_open_agent(shell::App& app, const NativeSurfaceCalls& calls, std::string json) {
  relay_text(app, calls.island_open_agent, std::move(json));
}

void relay_island_ack(shell::App& app, const NativeSurfaceCalls& calls, std::string json) {
  relay_text(app, calls.island_ack, std::move(json));
}

}  // namespace zarp::main_window
