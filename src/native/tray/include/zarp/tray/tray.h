// The core's side of the menu-bar tray: the state the front end pushes (the
// agenda, the title preferences, a plugin's focus timer), the refresh that
// turns it into the native panel's data and the status item's title, the
// panel's actions, and the tray commands' bodies. The native panel is reached
// through zarp_tray_* (zarp/island/zarp_island.h); it reports through
// `tray_callback`.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/island/zarp_island.h"
#include "zarp/shell/shell.h"
#include "zarp/tray/records.h"
#include "zarp/tray/title.h"

namespace zarp::tray {

namespace errors {
inline constexpr const char* kInvalidTimer = "番茄钟计时格式不对";
inline constexpr const char* kNotInstalled = "菜单栏尚未初始化";
inline constexpr const char* kRefreshFailed = "无法更新菜单栏: ";
}  // namespace errors

inline constexpr const char* kTrayWindow = "tray";
inline constexpr const char* kDefaultTooltip = "Zarp Calendar";

// The status item as the tray sees it; every operation runs on the main thread.
struct TrayIcon {
  std::function<Status(const std::string&)> set_tooltip;
  std::function<Status(const std::string&)> set_title;
  std::function<Status(bool)> set_visible;
  std::function<void()> fix_layout;  // the icon's size and alignment, after it was shown
};

// Each member behind its own mutex; nothing holds two at once.
struct TrayState {
  std::mutex icon_mutex;
  std::optional<TrayIcon> icon;
  std::mutex preferences_mutex;
  TrayPreferences preferences;
  std::mutex plugin_focus_mutex;
  std::optional<PluginFocus> plugin_focus;
  std::mutex focus_mutex;
  std::optional<TrayEvent> focus;
  std::mutex upcoming_mutex;
  std::vector<TrayEvent> upcoming;
  std::atomic<bool> island_docked{false};
};

// What the tray uses of the rest of the program; tests pass their own.
struct TrayServices {
  std::function<TimePoint()> now;
  std::function<calendar::tz::Zone()> zone;
  // Main thread: whether the window exists (none) and is shown.
  std::function<std::optional<bool>(const std::string&)> window_visible;
  // Brings `main` forward (shows, un-minimises, focuses).
  std::function<void(shell::App&)> show_main;
  // One line on standard error.
  std::function<void(const std::string&)> report;
  // The native panel is the tray (the native surfaces are on); otherwise the
  // web tray page in the window "tray" stands in.
  bool native_panel = false;
};

class Tray {
 public:
  explicit Tray(TrayServices services = {});
  // Set-up, before install: the program's services (empty ones keep theirs).
  void configure(TrayServices services);

  // Set-up: registers the state with the icon (once; none when the status
  // item could not be made), remembers the application and installs
  // `tray_callback` with zarp_tray_install.
  void install(shell::App& app, std::optional<TrayIcon> icon);
  bool installed() const;
  TrayState* state() { return installed() ? &state_ : nullptr; }

  // {focus, upcoming, pluginFocus}; empty before set-up.
  Json snapshot();
  void publish_snapshot();
  // Main thread.
  void refresh();
  // Posts the refresh to the main thread (at once when already there).
  void post_refresh();

  void dispatch_action(const std::string& action, const std::optional<TrayEvent>& event,
                       const std::optional<std::string>& text);
  void on_message(std::string_view text);
  // The island docked into the menu bar (true) or left it.
  void set_island_docked(bool docked);

  // Command bodies.
  Status set_upcoming(std::optional<TrayEvent> focus, std::vector<TrayEvent> upcoming);
  Status set_plugin_focus(std::optional<PluginFocus> focus);
  Status set_preferences(bool visible, bool show_remaining, const std::optional<std::string>& title_style,
                         const std::optional<std::string>& locale);
  void tray_action(const std::string& action, const std::optional<TrayEvent>& event,
                   const std::optional<std::string>& text);

  // Main thread. The status item was clicked at `anchor`: the native panel
  // toggles under it, or without the native surfaces the web tray page does.
  void status_item_clicked(const ZarpScreenRect& anchor);
  // Opens the tray page in its window, or hides it when it shows.
  void toggle_window();

 private:
  shell::App* app() const;
  TitleClock clock() const;
  std::optional<TrayEvent> find_event(const std::string& id);
  void plugin_command(const std::string& command, const std::optional<std::string>& key);
  Status refresh_steps();

  TrayServices services_;
  TrayState state_;
  mutable std::mutex app_mutex_;
  shell::App* app_ = nullptr;
};

// The program's tray, which `tray_callback` reaches.
Tray& program_tray();

// The callback installed with zarp_tray_install.
extern "C" void tray_callback(const char* json);

// The native panel's data for the current state (TrayData).
Json tray_data(const TrayPreferences& preferences, const std::optional<TrayEvent>& focus,
               const std::vector<TrayEvent>& upcoming, const std::optional<PluginFocus>& plugin,
               calendar::tz::Zone zone);

}  // namespace zarp::tray
