/*
 * Lets a WebDriver session drive the window that already exists. enable_automation permits
 * automation on the web context; when a session starts, on_automation_started describes the
 * application to it and connects the handler that hands out main's view. The handlers ask
 * current_app() each time instead of holding a pointer to the application.
 */
#include "automation.h"

#include "shell_app.h"

#include <cstdio>

namespace zarp::shell {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) {
  auto* app = current_app();
  auto* main = app ? app->find("main") : nullptr;
  if (!main) return nullptr;
  // main may be hidden at this point; the session gets its existing view, not a new one.
  gtk_widget_show(GTK_WIDGET(main->window));
  return main->view;
}

// The driver loses its session when this ends while the program runs on; the
// line tells that apart from the program ending.
void on_session_finalized(gpointer, GObject*) {
  std::fprintf(stderr, "%s: the automation session ended\n",
               current_app() ? current_app()->config.product_name.c_str() : "shell");
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  auto* app = current_app();
  if (!app) return;
  // Parts that sscanf cannot read stay 0: "1.4" gives 1, 4, 0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(app->config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->config.product_name.c_str());
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference, so ours is dropped.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
  // A weak reference reports the session's end without keeping it alive.
  g_object_weak_ref(G_OBJECT(session), on_session_finalized, nullptr);
}

}  // namespace

void enable_automation(ShellApp& app) {
  webkit_web_context_set_automation_allowed(app.context, TRUE);
  g_signal_connect(app.context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
}

}  // namespace zarp::shell
