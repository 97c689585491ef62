/*
 * Holds the state behind the tray icon and passes it on in two ways: refresh rebuilds the native
 * panel, title and tooltip, and publish_snapshot sends JSON to the tray window. Setters store
 * their part under its own mutex and then post a refresh to the main thread. In the other
 * direction, messages reach tray_callback, go through on_message and dispatch_action, and leave as
 * events for the app's windows. Until install has run, setters either fail or change nothing, and
 * actions are dropped. No two of the state mutexes are held together here, so they need no lock
 * order.
 */
#include "zarp/tray/tray.h"

#include <cstdio>

#include "zarp/base/utf8.h"
#include "zarp/calendar/meeting/meeting_link.h"
#include "zarp/island/zarp_island.h"

namespace zarp::tray {

namespace {

// Copies the value while its mutex is held, so the caller can work on it without blocking the
// setters. `mutex` must be the one that guards `value`.
std::optional<TrayEvent> copy_of(std::mutex& mutex, const std::optional<TrayEvent>& value) {
  std::lock_guard lock(mutex);
  return value;
}

// The event's meeting link, found again by the core: anything else is dropped.
void keep_meeting_link(TrayEvent& event) {
  event.link = event.link ? calendar::find_meeting_link(*event.link) : std::nullopt;
}

// Both time keys are present in either case: an event without a window gets null for both, so a
// reader need not test for missing keys.
Json item_of(const TrayEvent& event, calendar::tz::Zone zone) {
  Json item = tray_event_write(event);
  if (auto window = event_window(event, zone)) {
    item["startMs"] = window->first.time_since_epoch().count();
    item["endMs"] = window->second.time_since_epoch().count();
  } else {
    item["startMs"] = nullptr;
    item["endMs"] = nullptr;
  }
  return item;
}

}  // namespace

// Takes no locks itself: refresh_steps hands in copies made under theirs. An absent focus becomes
// null, while an empty list stays an empty array.
Json tray_data(const TrayPreferences& preferences, const std::optional<TrayEvent>& focus,
               const std::vector<TrayEvent>& upcoming, const std::optional<PluginFocus>& plugin,
               calendar::tz::Zone zone) {
  Json items = Json::array();
  for (const auto& event : upcoming) items.push_back(item_of(event, zone));
  return Json{{"locale", preferences.locale_english ? "en" : "zh"},
              {"focus", focus ? item_of(*focus, zone) : Json(nullptr)},
              {"upcoming", std::move(items)},
              {"pluginFocus", plugin ? plugin_focus_write(*plugin) : Json(nullptr)}};
}

Tray::Tray(TrayServices services) { configure(std::move(services)); }

// Can be called again: only the services that are given replace earlier ones, and defaults fill
// those still empty, so the rest of the class calls them without a check. native_panel is a plain
// flag with no unset state, so each call overwrites it.
void Tray::configure(TrayServices services) {
  if (services.now) services_.now = std::move(services.now);
  if (services.zone) services_.zone = std::move(services.zone);
  if (services.window_visible) services_.window_visible = std::move(services.window_visible);
  if (services.show_main) services_.show_main = std::move(services.show_main);
  if (services.report) services_.report = std::move(services.report);
  services_.native_panel = services.native_panel;
  if (!services_.now)
    services_.now = [] {
      return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    };
  if (!services_.zone) services_.zone = [] { return local_zone(); };
  // An empty optional means there is no such window, which toggle_window answers by creating it;
  // false means it exists but is hidden.
  if (!services_.window_visible) services_.window_visible = [](const std::string&) { return std::optional<bool>(); };
  if (!services_.show_main) services_.show_main = [](shell::App&) {};
  if (!services_.report) services_.report = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

// Only the first call counts; a later one returns before it touches the icon. The icon is stored
// before app_ is set, so code that finds the tray installed also finds its icon in place.
void Tray::install(shell::App& app, std::optional<TrayIcon> icon) {
  {
    std::lock_guard lock(app_mutex_);
    if (app_ != nullptr) return;
    {
      std::lock_guard icon_lock(state_.icon_mutex);
      state_.icon = std::move(icon);
    }
    app_ = &app;
  }
  // Registered after app_mutex_ is released: a message handled during this call would need that
  // mutex in app() and would otherwise block.
  zarp_tray_install(&tray_callback);
}

bool Tray::installed() const { return app() != nullptr; }

// The pointer is borrowed, so the app must outlive its use here. Once set it is not cleared again.
shell::App* Tray::app() const {
  std::lock_guard lock(app_mutex_);
  return app_;
}

TitleClock Tray::clock() const { return TitleClock{services_.now(), services_.zone()}; }

// Before installation the result has the same keys with empty values. Each part is read under its
// own lock, so a setter running in between can leave parts from different moments.
Json Tray::snapshot() {
  Json snapshot{{"focus", nullptr}, {"upcoming", Json::array()}, {"pluginFocus", nullptr}};
  if (!installed()) return snapshot;
  if (auto focus = copy_of(state_.focus_mutex, state_.focus)) snapshot["focus"] = tray_event_write(*focus);
  {
    std::lock_guard lock(state_.upcoming_mutex);
    for (const auto& event : state_.upcoming) snapshot["upcoming"].push_back(tray_event_write(event));
  }
  std::lock_guard lock(state_.plugin_focus_mutex);
  if (state_.plugin_focus) snapshot["pluginFocus"] = plugin_focus_write(*state_.plugin_focus);
  return snapshot;
}

// A hidden window gets nothing, which is why toggle_window publishes again once it has shown the
// window.
void Tray::publish_snapshot() {
  shell::App* app = this->app();
  if (app == nullptr) return;
  auto visible = services_.window_visible(kTrayWindow);
  if (!visible || !*visible) return;
  app->emit_to(kTrayWindow, "tray-snapshot", snapshot());
}

// The posted closure holds `this`, so the tray must still exist when the main thread runs it.
void Tray::post_refresh() {
  shell::App* app = this->app();
  if (app != nullptr) app->post_to_main([this] { refresh(); });
}

// A posted refresh has no caller to return a Status to, so a failure ends as a reported line.
void Tray::refresh() {
  if (!installed()) return;
  Status done = refresh_steps();
  if (!done.ok()) services_.report(std::string(errors::kRefreshFailed) + done.error());
}

// Copies each part of the state under a short lock and calls the icon and the native panel with
// none held, so slow drawing does not block the setters.
Status Tray::refresh_steps() {
  // Read once, so the expiry check and the title use the same moment and zone.
  const TitleClock clock = this->clock();
  TrayPreferences preferences;
  {
    std::lock_guard lock(state_.preferences_mutex);
    preferences = state_.preferences;
  }
  std::optional<TrayEvent> focus;
  {
    std::lock_guard lock(state_.focus_mutex);
    if (state_.focus) {
      auto window = event_window(*state_.focus, clock.zone);
      // The end is exclusive: a focus ending at 10:00 is dropped at exactly 10:00. One without a
      // window is dropped too, because its end cannot be known.
      if (!window || clock.now >= window->second) state_.focus.reset();
      else focus = state_.focus;
    }
  }
  std::optional<TrayIcon> icon;
  {
    std::lock_guard lock(state_.icon_mutex);
    icon = state_.icon;
  }
  // Without an icon neither panel nor title is updated, but an expired focus has already been
  // cleared above.
  if (!icon) return ok();
  std::optional<PluginFocus> plugin;
  {
    std::lock_guard lock(state_.plugin_focus_mutex);
    plugin = state_.plugin_focus;
  }
  std::vector<TrayEvent> upcoming;
  {
    std::lock_guard lock(state_.upcoming_mutex);
    upcoming = state_.upcoming;
  }
  const std::string data = dump_json(tray_data(preferences, focus, upcoming, plugin, clock.zone));
  zarp_tray_update(data.c_str());

  const std::string title = tray_title(plugin, focus, clock, preferences);
  ZARP_TRY_STATUS(icon->set_tooltip(title.empty() ? std::string(kDefaultTooltip) : title));
  ZARP_TRY_STATUS(icon->set_title(title));
  if (preferences.visible) {
    // Docking overrides the visibility preference: the icon shows only when the preference is on
    // and the island is not docked.
    const bool show = !state_.island_docked.load();
    ZARP_TRY_STATUS(icon->set_visible(show));
    if (show && icon->fix_layout) icon->fix_layout();
  } else {
    ZARP_TRY_STATUS(icon->set_visible(false));
  }
  return ok();
}

// The focus wins over an upcoming event with the same id. A copy is returned, so it stays valid
// after the lock is gone.
std::optional<TrayEvent> Tray::find_event(const std::string& id) {
  if (!installed()) return std::nullopt;
  if (auto focus = copy_of(state_.focus_mutex, state_.focus); focus && focus->id == id) return focus;
  std::lock_guard lock(state_.upcoming_mutex);
  for (const auto& event : state_.upcoming)
    if (event.id == id) return event;
  return std::nullopt;
}

// Expects an object such as {"action":"defer","eventId":"7"}; text that does not parse, or lacks a
// string action, is dropped silently.
void Tray::on_message(std::string_view text) {
  shell::App* app = this->app();
  if (app == nullptr) return;
  auto parsed = parse_json(utf8_lossy(text));
  if (!parsed.ok() || !parsed->is_object()) return;
  const Json& message = *parsed;
  auto action = message.find("action");
  if (action == message.end() || !action->is_string()) return;
  // Handled here and not in dispatch_action, so tray_action cannot quit the program.
  if (*action == "quit") return app->request_exit(0);
  std::optional<TrayEvent> event;
  if (auto id = message.find("eventId"); id != message.end() && id->is_string()) event = find_event(*id);
  std::optional<std::string> text_member;
  if (auto t = message.find("text"); t != message.end() && t->is_string()) text_member = t->get<std::string>();
  dispatch_action(action->get<std::string>(), event, text_member);
}

void Tray::dispatch_action(const std::string& action, const std::optional<TrayEvent>& event,
                           const std::optional<std::string>& text) {
  shell::App* app = this->app();
  if (app == nullptr) return;
  // The main window is shown even when no event was found; only the emitted event depends on
  // having one.
  auto with_event = [&](const char* name) {
    services_.show_main(*app);
    if (event) app->emit_all(name, tray_event_write(*event));
  };
  if (action == "open") return services_.show_main(*app);
  if (action == "open-event") return with_event("tray-open");
  if (action == "focus") return with_event("tray-start-focus");
  if (action == "defer") return with_event("tray-defer");
  if (action == "settings") {
    services_.show_main(*app);
    return app->emit_all("tray-settings", nullptr);
  }
  if (action == "capture") return app->emit_all("tray-capture", text.value_or(""));
  // Both prefixes lead to the same commands: "plugin-pause" and "pomodoro-pause" each become
  // "pause". For these actions `text` carries the timer's key.
  for (const char* prefix : {"plugin-", "pomodoro-"}) {
    const std::string p(prefix);
    if (action.rfind(p, 0) == 0) return plugin_command(action.substr(p.size()), text);
  }
}

void Tray::plugin_command(const std::string& command, const std::optional<std::string>& key) {
  if (command != "open" && command != "pause" && command != "resume" && command != "finish") return;
  std::optional<PluginFocus> plugin;
  {
    std::lock_guard lock(state_.plugin_focus_mutex);
    plugin = state_.plugin_focus;
  }
  if (!plugin || !plugin->instance_id) return;
  // A command whose key belongs to a timer since replaced is dropped; one without a key applies to
  // the current timer.
  if (key && *key != plugin_focus_key(*plugin)) return;  // another timer instance
  if (!plugin->plugin_id || !plugin->contribution_id) return;
  shell::App* app = this->app();
  if (command == "open") services_.show_main(*app);
  app->emit_to("main", "tray-plugin",
               Json{{"pluginId", *plugin->plugin_id},
                    {"contributionId", *plugin->contribution_id},
                    {"instanceId", *plugin->instance_id},
                    {"workspaceEpoch", plugin->workspace_epoch ? Json(*plugin->workspace_epoch) : Json(nullptr)},
                    {"command", command}});
}

void Tray::set_island_docked(bool docked) {
  if (!installed()) return;
  state_.island_docked.store(docked);
  shell::App* app = this->app();
  if (docked)
    app->post_to_main([this, app] {
      // Tests that the window exists, not that it is visible; hiding is posted so that it happens
      // on the main thread.
      if (services_.window_visible(kTrayWindow)) app->hide_window(kTrayWindow);
    });
  post_refresh();
}

// Links are filtered before the comparison, so the stored and the new values are compared in the
// same form. Equal data causes neither a refresh nor a snapshot.
Status Tray::set_upcoming(std::optional<TrayEvent> focus, std::vector<TrayEvent> upcoming) {
  if (focus) keep_meeting_link(*focus);
  for (auto& event : upcoming) keep_meeting_link(event);
  if (!installed()) return ok();
  bool changed = false;
  {
    std::lock_guard lock(state_.focus_mutex);
    if (state_.focus != focus) {
      state_.focus = std::move(focus);
      changed = true;
    }
  }
  {
    std::lock_guard lock(state_.upcoming_mutex);
    if (state_.upcoming != upcoming) {
      state_.upcoming = std::move(upcoming);
      changed = true;
    }
  }
  if (changed) {
    post_refresh();
    publish_snapshot();
  }
  return ok();
}

// Validity is checked before installation, so a bad timer gives kInvalidTimer in either case. An
// empty focus is accepted and clears the timer.
Status Tray::set_plugin_focus(std::optional<PluginFocus> focus) {
  if (focus && !plugin_focus_valid(*focus)) return fail(errors::kInvalidTimer);
  if (!installed()) return fail(errors::kNotInstalled);
  {
    std::lock_guard lock(state_.plugin_focus_mutex);
    state_.plugin_focus = std::move(focus);
  }
  publish_snapshot();
  post_refresh();
  return ok();
}

// Replaces all preferences at once: a missing or unknown style becomes `time`, and a locale other
// than "en" selects "zh" in tray_data.
Status Tray::set_preferences(bool visible, bool show_remaining, const std::optional<std::string>& title_style,
                             const std::optional<std::string>& locale) {
  if (!installed()) return fail(errors::kNotInstalled);
  TrayPreferences p;
  p.visible = visible;
  p.show_remaining = show_remaining;
  p.locale_english = locale == std::optional<std::string>("en");
  p.title_style = title_style == std::optional<std::string>("short")  ? TitleStyle::short_
                  : title_style == std::optional<std::string>("full") ? TitleStyle::full
                                                                      : TitleStyle::time;
  {
    std::lock_guard lock(state_.preferences_mutex);
    state_.preferences = p;
  }
  shell::App* app = this->app();
  if (!visible) {
    if (services_.window_visible(kTrayWindow)) app->hide_window(kTrayWindow);
    app->post_to_main([] { zarp_tray_hide(); });
  }
  post_refresh();
  return ok();
}

// Runs the action first and then hides the tray window, if one exists.
void Tray::tray_action(const std::string& action, const std::optional<TrayEvent>& event,
                       const std::optional<std::string>& text) {
  dispatch_action(action, event, text);
  shell::App* app = this->app();
  if (app != nullptr && services_.window_visible(kTrayWindow)) app->hide_window(kTrayWindow);
}

void Tray::status_item_clicked(const ZarpScreenRect& anchor) {
  if (services_.native_panel) zarp_tray_toggle(&anchor);
  else toggle_window();
}

void Tray::toggle_window() {
  shell::App* app = this->app();
  if (app == nullptr) return;
  auto visible = services_.window_visible(kTrayWindow);
  if (!visible) {
    shell::WindowConfig config;
    config.label = kTrayWindow;
    config.url = "tray";
    config.title = "Zarp Calendar";
    config.width = 360;
    config.height = 420;
    config.resizable = false;
    config.decorations = false;
    config.transparent = true;  // the page draws its own rounded panel
    app->create_window(config);
    return;
  }
  if (*visible) {
    app->hide_window(kTrayWindow);
    return;
  }
  // The snapshot comes last because publish_snapshot skips a window that is not yet visible.
  app->show_window(kTrayWindow);
  app->focus_window(kTrayWindow);
  publish_snapshot();
}

// Built on first use with no services given, so the defaults apply until configure is called.
Tray& program_tray() {
  static Tray tray;
  return tray;
}

extern "C" void tray_callback(const char* json) {
  if (json == nullptr) return;
  program_tray().on_message(json);
}

}  // namespace zarp::tray
