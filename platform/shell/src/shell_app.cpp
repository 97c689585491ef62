/*
 * Holds the running shell's state and carries out what is asked of it: events, window actions,
 * exit and restart. Event delivery and exit requests are posted to the main loop with a weak
 * reference, so they come to nothing if the shell is gone by then. Window actions run at once,
 * look the window up by label and return false when it is unknown. An exit passes through
 * exit_flow, which lets the run-event handler hold it back before the Qt loop is told to stop.
 */
#include "shell_app.h"

#include "main_thread.h"
#include "root_font_stack.h"

#include <QCoreApplication>

#include <climits>

namespace zarp::shell {
namespace {

// Not owning: whoever sets it must clear it before the shell is destroyed.
ShellApp* g_current = nullptr;

// The shell's restart request; the run-event handler never holds it back.
constexpr int kRestartStatus = INT_MAX;

}  // namespace

ShellApp* current_app() { return g_current; }
void set_current_app(ShellApp* app) { g_current = app; }

ShellApp::ShellApp(ShellConfig cfg) : config(std::move(cfg)) {
  // Names only, kept apart from the handlers for classify_origin.
  for (const auto& [name, handler] : config.schemes) app_schemes.push_back(name);
  // While WebKit starts, so that the first window's page has the stack before its first layout.
  fonts.start(kRootFontStack);
}

// Gives back the references that the held wrong-key requests still own, without answering them.
ShellApp::~ShellApp() {
  for (auto& [label, entry] : views)
    for (auto* request : entry->held) g_object_unref(request);
}

void ShellApp::post_to_main(std::function<void()> fn) { post_main(std::move(fn)); }

void ShellApp::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  post_main([self = weak_from_this(), label, event, payload] {
    if (auto app = self.lock()) deliver_event(*app, label, event, payload);
  });
}

void ShellApp::emit_all(const std::string& event, const Json& payload) {
  post_main([self = weak_from_this(), event, payload] {
    // The empty label addresses every web view.
    if (auto app = self.lock()) deliver_event(*app, "", event, payload);
  });
}

void ShellApp::request_exit(int status) {
  post_main([self = weak_from_this(), status] {
    if (auto app = self.lock()) app->exit_flow(status);
  });
}

void ShellApp::exit_flow(std::optional<int> status) {
  // A second request during the exit changes nothing, and the first status stands.
  if (quitting) return;
  bool prevented = false;
  if (config.run_event_handler) {
    // The callback writes to a local through a reference, so the handler may call it only before
    // it returns.
    RunEvent event{RunEvent::Kind::exit_requested, status, false, [&prevented] { prevented = true; }};
    config.run_event_handler(*this, event);
  }
  if (prevented) return;
  // Set before the exit event, so a handler that asks for an exit again does not start a second
  // round.
  quitting = true;
  if (config.run_event_handler)
    config.run_event_handler(*this, RunEvent{RunEvent::Kind::exit, std::nullopt, false, {}});
  // An absent status, as when the user quits, becomes 0.
  QCoreApplication::exit(status.value_or(0));
}

void ShellApp::restart() {
  // Set before the flow starts, so that the run-event handler already sees it.
  restart_pending = true;
  exit_flow(kRestartStatus);
  if (!quitting) restart_pending = false;  // held back: a later exit is an ordinary one
}

void ShellApp::reopen() {
  // With one window hidden and another minimised this stays false; a single shown window makes it
  // true.
  bool visible = false;
  // A minimised window is not counted: the desktop shows it only as its entry.
  for (const auto& [label, entry] : views)
    visible = visible || (gtk_widget_get_visible(GTK_WIDGET(entry->window)) && !entry->minimized);
  if (config.run_event_handler)
    config.run_event_handler(*this, RunEvent{RunEvent::Kind::reopen, std::nullopt, visible, {}});
}

WebViewEntry* ShellApp::find(const std::string& label) {
  auto it = views.find(label);
  return it == views.end() ? nullptr : it->second.get();
}

const WebViewEntry* ShellApp::find(const std::string& label) const {
  auto it = views.find(label);
  return it == views.end() ? nullptr : it->second.get();
}

// The map is keyed by label, so this walks the entries. The result is null for an unknown view and
// otherwise stays valid until the entry is erased.
WebViewEntry* ShellApp::find(WebKitWebView* view) {
  for (auto& [label, entry] : views)
    if (entry->view == view) return entry.get();
  return nullptr;
}

void ShellApp::forget(WebKitWebView* view) {
  for (auto it = views.begin(); it != views.end(); ++it) {
    if (it->second->view != view) continue;
    // drop_request also releases the reference, so the deque must not be used after this loop.
    for (auto* request : it->second->held) drop_request(request, "window closed");
    // Has to come before the erase, because it->first is gone afterwards.
    std::erase_if(listeners, [&](const Listener& l) { return l.webview_label == it->first; });
    views.erase(it);
    return;
  }
}

bool ShellApp::has_window(const std::string& label) const { return find(label) != nullptr; }

bool ShellApp::show_window(const std::string& label) {
  auto* e = find(label);
  if (!e) return false;
  gtk_widget_show(GTK_WIDGET(e->window));
  return true;
}

bool ShellApp::unminimize_window(const std::string& label) {
  auto* e = find(label);
  if (!e) return false;
  gtk_window_deiconify(e->window);
  return true;
}

bool ShellApp::focus_window(const std::string& label) {
  auto* e = find(label);
  if (!e) return false;
  gtk_window_present(e->window);
  // Presenting the window does not choose a widget in it; this sends the keys to the page.
  gtk_widget_grab_focus(GTK_WIDGET(e->view));
  return true;
}

bool ShellApp::hide_window(const std::string& label) {
  auto* e = find(label);
  if (!e) return false;
  gtk_widget_hide(GTK_WIDGET(e->window));
  return true;
}

// Reduces the status to success or failure; the failure text is not passed on.
bool ShellApp::create_window(const WindowConfig& cfg) { return create_window_entry(*this, cfg).ok(); }

bool ShellApp::eval_script(const std::string& webview_label, const std::string& script) {
  auto* e = find(webview_label);
  if (!e) return false;
  evaluate(e->view, script);
  return true;
}

bool ShellApp::reload(const std::string& webview_label, bool bypass_cache) {
  auto* e = find(webview_label);
  if (!e) return false;
  bypass_cache ? webkit_web_view_reload_bypass_cache(e->view) : webkit_web_view_reload(e->view);
  return true;
}

void evaluate(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Consumes one reference to the request, so the caller must own one. That is why
// handle_ipc_request takes a reference before it drops a request from an unknown view. WebKit
// keeps its own copy of the error, which can be freed here.
void drop_request(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
  g_object_unref(request);
}

}  // namespace zarp::shell
