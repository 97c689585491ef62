#include "zarp/app/builder/setup_steps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "zarp/accessibility/display_options.h"
#include "zarp/agent/detect/detection.h"
#include "zarp/agent/folders/run_folders.h"
#include "zarp/agent/mcp/tool_search.h"
#include "zarp/agent/sandbox/agent_start.h"
#include "zarp/app/config/app_config.h"
#include "zarp/app/data_dir/data_dir.h"
#include "zarp/app/main_window/reduce_transparency.h"
#include "zarp/app/main_window/relays.h"
#include "zarp/app/menu/app_menu.h"
#include "zarp/app/menu/menu_language.h"
#include "zarp/app/menu/paste_and_match_style.h"
#include "zarp/app/run_events/exit_coordinator.h"
#include "zarp/app/setup/byok_runs_step.h"
#include "zarp/app/setup/calendar_audit_step.h"
#include "zarp/app/setup/credential_folder_step.h"
#include "zarp/app/setup/plugin_host_step.h"
#include "zarp/app/setup/plugin_wake_ticker.h"
#include "zarp/app/setup/semantic_search_setup.h"
#include "zarp/base/fs.h"
#include "zarp/clipboard/clipboard_config.h"
#include "zarp/commands/agent_environment.h"
#include "zarp/commands/calendar_commands.h"
#include "zarp/commands/permission_commands.h"
#include "zarp/commands/plugin_commands.h"
#include "zarp/db/main_database.h"
#include "zarp/external_link/external_link.h"
#include "zarp/floatbox/floatbox.h"
#include "zarp/island/bridge.h"
#include "zarp/island/zarp_island.h"
#include "zarp/native_module/floatbox_module.h"
#include "zarp/native_module/native_surfaces.h"
#include "zarp/note_images/note_image_store.h"
#include "zarp/notifications/notifier.h"
#include "zarp/notify/notice_clicks.h"
#include "zarp/notify/program_notices.h"
#include "zarp/plugin_webview/official.h"
#include "zarp/plugin_webview/web_process_module.h"
#include "zarp/plugin_webview/webkit_plugin_engine.h"
#include "zarp/runtime/contained.h"
#include "zarp/runtime/runtime.h"
#include "zarp/search_index/registry.h"
#include "zarp/services/permission_changes.h"
#include "zarp/shell/menu.h"
#include "zarp/shell/own_windows.h"
#include "zarp/shell/status_item.h"
#include "zarp/shell/window_chrome.h"
#include "zarp/traffic_lights/title_bar.h"
#include "zarp/tray/tray.h"
#include "zarp/usage/usage_watcher.h"
#include "zarp_build_settings.h"

namespace zarp::builder {

namespace {

constexpr const char* kNoHome = "无法确定用户主目录";

// Agents that an earlier start left running (it quit or crashed mid-run) are
// stopped on a thread of their own: the start does not wait for them. Runs of
// this process that begin meanwhile are its own and stay untouched.
setup::SetupStep leftover_agent_runs_step() {
  return {
      "leftover-agent-runs", [](setup::SetupContext& context) -> Status {
        Result<std::filesystem::path> runtime_dir = private_runtime_dir(config::kAppIdentifier);
        if (!runtime_dir.ok()) return ok();  // no run folder can be there either
        runtime::start_thread("leftover-agents", [folder = std::move(runtime_dir).value(), report = context.report] {
          agent::folders::leftover_cleanup(folder, report);
        }).detach();
        return ok();
      }};
}

// Every agent program the program starts for its own questions (detection,
// sign-in state, model lists, usage) runs in the sandbox of the chat runs.
setup::SetupStep agent_program_sandbox_step() {
  return {"agent-program-sandbox", [](setup::SetupContext&) -> Status {
            agent::agent_program_starter_set(
                agent::sandbox::agent_program_starter(commands::program_once_environment().places));
            return ok();
          }};
}

setup::SetupStep status_item_step() {
  return {"status-item", [](setup::SetupContext&) -> Status {
            auto icon = config::status_item_icon();
            shell::StatusItemConfig item;
            item.tooltip = "Zarp Calendar";
            item.title = "";  // no upcoming item yet
            item.icon_rgba.assign(icon.begin(), icon.end());
            item.icon_size = config::kStatusIconSize;
            item.on_click = [](const shell::ScreenRect& place) {
              const ZarpScreenRect anchor{place.x, place.y, place.width, place.height};
              tray::program_tray().status_item_clicked(anchor);
            };
            ZARP_TRY(shell::build_status_item(item));
            return ok();
          }};
}

// The tray's state over the status item, and the native panel's callback.
setup::SetupStep native_tray_step() {
  return {"native-tray", [](setup::SetupContext& context) -> Status {
            tray::TrayServices services;
            services.window_visible = shell::window_visible;
            services.show_main = run_events::present_main_window;
            // The native panel is the tray unless the native surfaces are off,
            // when the web tray page stands in.
            services.native_panel = !native_module::native_surfaces_off();
            tray::program_tray().configure(std::move(services));
            auto item = shell::current_status_item();
            std::optional<tray::TrayIcon> icon;
            if (item) {
              icon.emplace();
              icon->set_tooltip = [item](const std::string& text) { return item->set_tooltip(text); };
              icon->set_title = [item](const std::string& text) { return item->set_title(text); };
              icon->set_visible = [item](bool visible) { return item->set_visible(visible); };
              // A tray icon takes the size the tray host gives it: nothing to lay out.
              icon->fix_layout = [] {};
            }
            tray::program_tray().install(context.app, std::move(icon));
            return ok();
          }};
}

// The desktop's notifications.
notifications::Notifier& notifier() {
  static std::unique_ptr<notifications::Notifier> n = notifications::make_desktop_notifier(config::kProductName);
  return *n;
}

// Reminders are shown only by a release build; clicks on any notice are answered.
setup::SetupStep notifications_step() {
  return {"notifications", [](setup::SetupContext& context) -> Status {
            const bool supported = notify::notifications_supported(config::kAppIdentifier, config::kDevBuild);
            notify::program_notices().install(supported ? &notifier() : nullptr, [](std::function<void()> task) {
              runtime::global_runtime().spawn_blocking_detached(std::move(task));
            });
            shell::App* app = &context.app;
            notifier().set_activation_handler([app](const std::string& identifier, const std::string& action) {
              notify::handle_notice_click(
                  notifier(),
                  notify::NoticeClickServices{
                      [app] { run_events::present_main_window(*app); },
                      [app](const std::string& event, Json payload) { app->emit_all(event, payload); },
                      [](const std::string& url) {
                        (void)external_link::open_external(url, commands::external_link_opener());
                      },
                      [](const std::string& session) { island::island_bridge().open_agent(session); }},
                  identifier, action);
            });
            return ok();
          }};
}

// Shown only when the desktop shows notifications; the island does not wait for it.
void post_agent_notification(const std::string& title, const std::string& body, const std::string& session) {
  runtime::global_runtime().spawn_blocking_detached([title, body, session] {
    if (notifier().authorization_status() != "authorized") return;
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    (void)notifier().post({"agent-" + std::to_string(ns), title, body, true, {{"agentSession", session}}, {}});
  });
}

void follow_language_in_menu(bool english);

// Posted once at start, in the island's language; a click opens its settings page.
void post_hot_key_notice(const std::string& title, const std::string& body) {
  runtime::global_runtime().spawn_blocking_detached([title, body] {
    if (notifier().authorization_status() != "authorized") return;
    (void)notifier().post({"island-hot-key", title, body, false, {{notify::kIslandSettingsKey, "island"}}, {}});
  });
}

setup::SetupStep permissions_step() {
  return {"permissions", [](setup::SetupContext& context) -> Status {
            services::install_permission_callback(
                context.app, services::PermissionChanges{
                                 [](const std::string& kind) -> std::optional<std::string> {
                                   // The same reading the commands answer with.
                                   return services::permission_state(kind, commands::program_permission_sources());
                                 },
                                 [](std::function<void()> task) {
                                   runtime::global_runtime().spawn_blocking_detached(std::move(task));
                                 }});
            return ok();
          }};
}

// A full-screen capture leaves out the program's GTK windows as it leaves
// out the module's own: the module asks, GTK hides and shows them.
extern "C" int32_t capture_own_windows(bool hide) {
  return hide ? shell::hide_own_windows() : shell::show_own_windows();
}

// The island's services and its callback.
constexpr std::chrono::seconds kIslandStartLimit{5};

setup::SetupStep island_step() {
  return {"island", [](setup::SetupContext& context) -> Status {
            zarp_capture_own_windows_install(&capture_own_windows);
            auto& services = island::island_bridge().services();
            services.note_image_dirs = []() -> Result<std::vector<std::string>> {
              auto store = ZARP_TRY(note_images::note_image_store());
              std::vector<std::string> dirs;
              for (const auto& dir : note_images::store_dirs(store)) dirs.push_back(dir.string());
              return dirs;
            };
            services.present_main_and_emit = [](shell::App& app, const std::string& event, Json payload) {
              const auto which = event == main_window::kTrayOpenEvent ? main_window::MainWindowEvent::tray_open
                                 : event == main_window::kTrayRevealTaskEvent
                                     ? main_window::MainWindowEvent::tray_reveal_task
                                     : main_window::MainWindowEvent::island_settings;
              main_window::relay_to_main_window(app, which, std::move(payload));
            };
            services.dock = [](bool menu_bar) { tray::program_tray().set_island_docked(menu_bar); };
            services.post_agent_notification = post_agent_notification;
            services.post_hot_key_notice = post_hot_key_notice;
            services.language_changed = follow_language_in_menu;
            island::island_bridge().install(context.app);
            // The island starts with the front end's first request after
            // `main`'s first paint (start_island); should none come, at the
            // latest this long after the set-up.
            runtime::start_thread("island-start", [&app = context.app] {
              std::this_thread::sleep_for(kIslandStartLimit);
              app.post_to_main([] { island::island_bridge().start_island(); });
            }).detach();
            return ok();
          }};
}

// The float box: the screen assistant's settings, its callback in the native
// module, and the agent list sent once. Questions run the agent runtime's
// one-shot road.
setup::SetupStep floatbox_step() {
  return {"float-box", [](setup::SetupContext& context) -> Status {
            floatbox::FloatBoxServices services;
            services.send = [](const std::string& text) { zarp_floatbox_update(text.c_str()); };
            services.agents = [](bool force) {
              std::vector<floatbox::AgentChoice> usable;
              for (const agent::DetectedAgent& found : agent::agent_detect_all(force))
                if (found.available && found.authenticated == true) usable.push_back({found.id, found.name});
              return usable;
            };
            services.run = floatbox::once_question_runner(commands::program_once_environment());
            services.start_thread = [](std::function<void()> work) -> Status {
              try {
                runtime::start_thread("floatbox", std::move(work)).detach();
                return ok();
              } catch (const std::system_error& error) {
                return fail(std::string(error.what()));
              }
            };
            floatbox::FloatBox& box = floatbox::program_floatbox();
            box.set_services(std::move(services));
            Result<std::filesystem::path> data = context.data_dir();
            box.install(context.app, data.ok() ? std::optional<std::filesystem::path>(*data) : std::nullopt);
            zarp_floatbox_install(&floatbox::floatbox_callback);
            try {
              runtime::start_thread("floatbox-agents", [&box] { box.send_agents(false); }).detach();
            } catch (const std::system_error&) {
              // The float box asks for the list itself when it opens without one.
            }
            return ok();
          }};
}

// The empty registry of full-text indexes; each owner's index opens with the
// first search command that names it. The in-app tool sessions' semantic
// searches ask it directly (the run's tool server goes through its socket).
setup::SetupStep search_index_step() {
  return {"search-index", [](setup::SetupContext&) -> Status {
            agent::mcp::use_search_registry(search_index::process_registry());
            return ok();
          }};
}

// The menu of `main` as first shown, in English; each change of the front
// end's language gives its shown items their titles in that language.
menu::Menu& english_app_menu() {
  static menu::Menu shown;
  return shown;
}

void follow_language_in_menu(bool english) {
  const menu::Menu shown = menu::localized_menu(english_app_menu(), english, config::kProductName);
  (void)shell::set_window_menu_titles("main", menu::menu_titles(english_app_menu(), shown));
}

// The menu bar of `main`; activations go to the front end as "menu-command".
setup::SetupStep app_menu_step() {
  return setup::menu_step([](setup::SetupContext& context) -> Status {
    menu::Menu app_menu = menu::standard_menu(config::kProductName);
    ZARP_TRY_STATUS(menu::build_app_menu(app_menu));
    menu::add_paste_and_match_style(app_menu, context.report);
    english_app_menu() = app_menu;
    return shell::set_window_menu(
        "main", app_menu, [&app = context.app](const std::string& id) { menu::handle_menu_activation(app, id); });
  });
}

// The activity tracker's thread; it sleeps until the front end turns tracking on.
setup::SetupStep usage_watcher_step() {
  return {"usage-watcher", [](setup::SetupContext& context) -> Status {
            return usage::start_program_usage_watcher(context.data_dir());
          }};
}

// The clipboard history's root folder; nothing records before the front end's
// first configure.
setup::SetupStep clipboard_folder_step() {
  return {"clipboard-folder", [](setup::SetupContext& context) -> Status {
            auto data = ZARP_TRY(context.data_dir());
            clipboard::set_clipboard_folder(clipboard::process_clipboard_state(), data);
            return ok();
          }};
}

// The plugin host over WebKitGTK, and its commands; the plugins' stores live
// under the data folder.
setup::SetupStep plugin_host_step(dispatch::CommandRegistry& registry) {
  auto views = std::make_shared<std::shared_ptr<plugin_webview::WebkitPluginViews>>();
  setup::PluginHostWiring wiring;
  wiring.engine = [views](shell::App& app) {
    const plugin_webview::PluginViewEngine shell_half = setup::shell_plugin_engine(app);
    plugin_webview::WebkitEngineServices services;
    services.post_to_main = shell_half.post_to_main;
    services.emit_to_main = shell_half.emit_to_main;
    services.background = shell_half.background;
    services.surfaces_update = shell_half.surfaces_update;
    // Without it no plugin view's process announces itself, so no plugin
    // passes the process check of its start: none runs unwatched.
    if (auto dir = plugin_webview::this_program_web_process_module_dir())
      services.process_extension_dir = dir->string();
    plugin_webview::WebkitEngine webkit = plugin_webview::webkit_plugin_engine(std::move(services));
    *views = webkit.views;
    return webkit.engine;
  };
  wiring.development_features = plugin_webview::plugin_development_features();
  wiring.host_ready = [&registry, views](plugin_webview::PluginWebviews& host) {
    plugin_webview::attach_plugin_host(**views, host);
    commands::register_plugin_commands(registry, host, []() -> Result<std::filesystem::path> {
      auto dir = data_dir::current_data_dir();
      if (!dir) return fail(kNoHome);
      return *dir;
    });
  };
  return setup::plugin_host_step(std::move(wiring));
}

setup::SetupStep plugin_wake_ticker_step() {
  return {"plugin-wake-ticker", [](setup::SetupContext& context) -> Status {
            // Lives until the process ends.
            static setup::PluginWakeTicker ticker(context.app, std::chrono::seconds(30),
                                                  [] { tray::program_tray().post_refresh(); });
            return ok();
          }};
}

setup::SetupStep accessibility_display_step() {
  return {"accessibility-display", [](setup::SetupContext& context) -> Status {
            main_window::observe_display_options(context.app, accessibility::system_display_options());
            return ok();
          }};
}

// Our own window buttons in the band of `main`, kept in place for the life of the process.
setup::SetupStep title_bar_step() {
  return {
      "title-bar", [](setup::SetupContext& context) -> Status {
        if (!context.app.has_window("main")) {
          std::fprintf(stderr, "main window\n");
          std::abort();
        }
        auto& title_bar = traffic_lights::main_title_bar();
        title_bar.set_platform(traffic_lights::TitleBarPlatform{
            shell::window_chrome,
            shell::queue_on_main,
            shell::repeat_on_main,
            [&app = context.app](unsigned ms, std::function<void()> fn) {
              runtime::start_thread("title-bar-timer", [&app, ms, fn = std::move(fn)] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                app.post_to_main(fn);
              }).detach();
            },
            [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
            shell::add_window_event_listener,
        });
        title_bar.install("main");
        return ok();
      }};
}

}  // namespace

setup::SetupHook make_setup_hook(dispatch::CommandRegistry& registry) {
  setup::SetupHook hook;
  hook.add(plugin_host_step(registry));
  hook.add(setup::credential_folder_step());
  hook.add(agent_program_sandbox_step());
  hook.add(leftover_agent_runs_step());
  hook.add(setup::byok_runs_step());
  hook.add(setup::calendar_audit_step());
  hook.add(search_index_step());
  hook.add(setup::semantic_search_step());
  hook.add(app_menu_step());
  hook.add(status_item_step());
  hook.add(notifications_step());
  hook.add(native_tray_step());
  hook.add(plugin_wake_ticker_step());
  hook.add(island_step());
  hook.add(floatbox_step());
  hook.add(usage_watcher_step());
  hook.add(clipboard_folder_step());
  hook.add(permissions_step());
  hook.add(accessibility_display_step());
  hook.add(title_bar_step());
  return hook;
}

setup::SetupContext make_setup_context(shell::App& app) {
  return setup::SetupContext{
      app,
      []() -> Result<std::filesystem::path> {
        auto dir = data_dir::current_data_dir();
        if (!dir) return fail(kNoHome);
        return *dir;
      },
      []() -> Result<std::filesystem::path> {
        auto dir = data_dir::current_cache_dir();
        if (!dir) return fail(kNoHome);
        return *dir;
      },
      [](const char* name) -> const char* { return std::getenv(name); },
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
  };
}

}  // namespace zarp::builder
