// Windows: a GtkWindow holding one WebKitWebView, created from a WindowConfig.
#include "navigation_policy.h"
#include "origin.h"
#include "page_scripts.h"
#include "rendering.h"
#include "shell_app.h"
#include "shell_errors.h"
#include "shell_ops.h"
#include "window_chrome_gtk.h"
#include "zarp/shell/status_item.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include <chrono>
#include <cstdio>

namespace zarp::shell {
namespace {

bool valid_label(const std::string& label) {
  if (label.empty()) return false;
  for (unsigned char c : label)
    if (!(g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  auto* app = current_app();
  auto* entry = app ? app->find(view) : nullptr;
  if (!entry) return FALSE;
  if (entry->window_label == "main") {
    gtk_widget_hide(window);  // main stays alive; reopen brings it back
    return TRUE;
  }
  // A page that listens decides itself (it destroys its own window).
  if (has_listener(*app, entry->label, std::string(kCloseRequestedEvent))) {
    deliver_event(*app, entry->label, std::string(kCloseRequestedEvent), Json());
    return TRUE;
  }
  return FALSE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
  auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (mods == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q)) {
    if (auto* app = current_app()) app->exit_flow(std::nullopt);  // the user quits
    return TRUE;
  }
  return FALSE;
}

// Centred across the primary monitor's work area, its top no higher than
// `clearance` (a window manager may still place it; one without places it here).
void place_below_band(GtkWindow* window, int width, int clearance) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window, area.x + std::max(0, (area.width - width) / 2), std::max(area.y, area.y + clearance));
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if (auto* app = current_app())
    if (auto* entry = app->find(WEBKIT_WEB_VIEW(data)))
      entry->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  if (auto* app = current_app()) app->forget(WEBKIT_WEB_VIEW(data));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer) {
  if (load_event != WEBKIT_LOAD_STARTED) return;
  auto* app = current_app();
  auto* entry = app ? app->find(view) : nullptr;
  if (!entry) return;
  // A new page: the old page's listeners and channels are gone with it.
  ++entry->page;
  std::erase_if(app->listeners, [&](const Listener& l) { return l.webview_label == entry->label; });
  if (app->config.page_load_hook) {
    const char* uri = webkit_web_view_get_uri(view);
    app->config.page_load_hook(*app, entry->label, uri ? uri : "");
  }
}

// Every navigation of a web view passes here first (navigation_policy.h).
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* app = current_app();
  auto* entry = app ? app->find(view) : nullptr;
  if (!entry) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  NavigationRequest request;
  request.url = uri ? uri : "";
  request.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  request.link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  request.user_gesture = webkit_navigation_action_is_user_gesture(action);
  switch (judge_navigation(entry->home_origin, request, app->config.dev_server_url, app->app_schemes)) {
    case NavigationVerdict::follow: return FALSE;  // WebKit's own decision
    case NavigationVerdict::hand_to_desktop:
      if (auto failure = open_on_desktop(*app, request.url))
        std::fprintf(stderr, "%s: %s\n", app->config.product_name.c_str(), failure->c_str());
      break;
    case NavigationVerdict::refuse: break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "the program ended it";
  }
  return "unknown reason";
}

// A page whose process ends goes blank (and a WebDriver session on it ends);
// the line on stderr says which page and why, which nothing else would show.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  auto* app = current_app();
  auto* entry = app ? app->find(view) : nullptr;
  std::fprintf(stderr, "%s: the page process of window \"%s\" ended: %s\n",
               app ? app->config.product_name.c_str() : "shell", entry ? entry->label.c_str() : "?",
               termination_text(reason));
}

// How long a window waits for the font lookups (only a first run's font
// cache build takes longer; its pages keep the whole stack).
constexpr std::chrono::milliseconds kFontStackWait{100};

WebKitUserContentManager* content_for(const ShellApp& app, const std::string& label) {
  auto* ucm = webkit_user_content_manager_new();
  auto origins = internals_origins(app.config.dev_server_url);
  auto patterns = internals_allow_list(origins);
  std::vector<const char*> allow;
  for (const auto& p : patterns) allow.push_back(p.c_str());
  allow.push_back(nullptr);
  auto internals = internals_script(app.config.invoke_key, label, origins);
  auto* script = webkit_user_script_new(internals.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  auto links = link_handler_script();
  script = webkit_user_script_new(links.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  // The root font stack less the families this machine lacks: the page
  // shows the same fonts and its first layout skips the lookups that would
  // fail. Started with the shell, it is normally ready long before this.
  if (auto sheet = app.fonts.style_sheet(kFontStackWait)) {
    auto* style = webkit_user_style_sheet_new(sheet->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_STYLE_LEVEL_USER, allow.data(), nullptr);
    webkit_user_content_manager_add_style_sheet(ucm, style);
    webkit_user_style_sheet_unref(style);
  }
  return ucm;
}

}  // namespace

bool is_application_route(const std::string& url) {
  return url.find("://") == std::string::npos && !url.starts_with("about:") && !url.starts_with("data:");
}

std::string window_address(const std::string& url, const std::optional<std::string>& dev_server_url) {
  if (!is_application_route(url)) return url;
  std::string base = dev_server_url ? *dev_server_url : std::string(kAppBaseUrl);
  if (base.empty() || base.back() != '/') base += '/';
  std::size_t skip = 0;
  while (skip < url.size() && url[skip] == '/') ++skip;
  return base + url.substr(skip);
}

Status create_window_entry(ShellApp& app, const WindowConfig& cfg) {
  if (!valid_label(cfg.label)) return fail(format_text(errors::kLabelInvalid, {cfg.label}));
  if (app.find(cfg.label)) return fail(format_text(errors::kLabelTaken, {cfg.label}));
  WebViewEntry* parent = nullptr;
  if (cfg.parent) {
    parent = app.find(*cfg.parent);
    if (!parent) return fail(format_text(errors::kParentNotFound, {*cfg.parent}));
  }

  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, cfg.title.c_str());
  gtk_window_set_default_size(window, cfg.width, cfg.height);
  gtk_window_set_decorated(window, cfg.decorations && !cfg.window_buttons);
  GdkGeometry hints{};
  if (!cfg.resizable) {
    // GTK would give a non-resizable window the height its page's content
    // asks for; equal minimum and maximum sizes keep the size asked for.
    hints.min_width = hints.max_width = cfg.width;
    hints.min_height = hints.max_height = cfg.height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  } else if (cfg.min_width || cfg.min_height) {
    hints.min_width = cfg.min_width.value_or(0);
    hints.min_height = cfg.min_height.value_or(0);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (parent) gtk_window_set_transient_for(window, parent->window);
  if (cfg.x && cfg.y) gtk_window_move(window, *cfg.x, *cfg.y);
  else if (cfg.center) gtk_window_set_position(window, parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  else if (cfg.top_clearance) place_below_band(window, cfg.width, *cfg.top_clearance);
  if (cfg.transparent) {
    // An RGBA visual lets what the page leaves transparent show the desktop.
    auto* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    if (auto* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }

  auto* ucm = content_for(app, cfg.label);
  auto* settings = webkit_settings_new();
  apply_rendering_policy(settings);
  webkit_settings_set_enable_developer_extras(settings, app.config.devtools);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (g_getenv("ZARP_SHELL_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  // Under WebDriver, `main`, the tray page and the first-run guide take part in
  // the session (the tests reach them as further windows).
  bool automated = app.config.automation && (cfg.label == "main" || cfg.label == "tray" || cfg.label == "onboarding");
  // The application's own pages in other windows share `main`'s web process:
  // they are one origin, and one process can serve them all where each
  // process of its own would cost tens of megabytes.
  // A related view takes its web context from `main` (the same one).
  WebViewEntry* related = cfg.label != "main" && is_application_route(cfg.url) ? app.find("main") : nullptr;
  auto* view = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->view, "user-content-manager", ucm,
                             "settings", settings, "is-controlled-by-automation", automated, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.context, "user-content-manager", ucm, "settings",
                             settings, "is-controlled-by-automation", automated, nullptr));
  g_object_unref(ucm);
  g_object_unref(settings);
  if (cfg.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  // Files dropped on the window reach the page as ordinary drag-and-drop
  // events; the shell itself never takes them over.
  auto entry = std::make_unique<WebViewEntry>();
  entry->label = cfg.label;
  entry->window_label = cfg.label;
  entry->window = window;
  entry->view = view;
  entry->transparent = cfg.transparent;
  entry->resizable = cfg.resizable;
  const std::string address = window_address(cfg.url, app.config.dev_server_url);
  entry->home_origin = origin_of(address);
  GtkWidget* content = cfg.window_buttons ? add_window_buttons(*entry, cfg.width) : GTK_WIDGET(view);
  gtk_container_add(GTK_CONTAINER(window), content);
  app.views[cfg.label] = std::move(entry);

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), view);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

  gtk_widget_show(GTK_WIDGET(view));
  // Keys go to the page, not to whatever GTK would focus first.
  gtk_widget_grab_focus(GTK_WIDGET(view));
  if (cfg.visible) gtk_widget_show(GTK_WIDGET(window));
  else gtk_widget_realize(GTK_WIDGET(window));
  webkit_web_view_load_uri(view, address.c_str());
  return ok();
}

}  // namespace zarp::shell

namespace zarp::shell {

std::optional<bool> window_visible(const std::string& label) {
  auto* app = current_app();
  if (app == nullptr) return std::nullopt;
  auto* entry = app->find(label);
  if (entry == nullptr) return std::nullopt;
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(entry->window)));
}

}  // namespace zarp::shell
