// The running shell: the App implementation and the state that the scheme
// handlers and operations share. Main-thread only unless a method says so.
#pragma once

#include "asset_table.h"
#include "font_stack_ahead.h"
#include "zarp/base/result.h"
#include "zarp/shell/shell.h"
#include "zarp/shell/window_chrome.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarp::shell {

// Wrong-key requests held unanswered per web view; beyond this the oldest fails.
inline constexpr std::size_t kMaxHeldRequests = 16;
// Emitted to a window's label when the user closes it and its page listens.
inline constexpr std::string_view kCloseRequestedEvent = "zarp://close-requested";

struct WebViewEntry {
  std::string label;         // of the web view
  std::string window_label;  // of the window holding it (the same here: one view per window)
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool transparent = false;
  bool resizable = true;
  bool minimized = false;
  std::string home_origin;                   // of the address it was opened on: where it may navigate
  std::uint64_t page = 0;                    // counts page loads; channels and listeners belong to one page
  std::deque<WebKitURISchemeRequest*> held;  // wrong-key requests (owned references)
  std::shared_ptr<WindowChrome> chrome;      // our own window buttons, when the window has them
};

struct Listener {
  std::string event;
  std::string webview_label;  // where the listening page lives
  std::int64_t handler = 0;   // number chosen by the page
  std::string target;         // label whose events it hears; broadcasts always
};

class ShellApp final : public App, public std::enable_shared_from_this<ShellApp> {
 public:
  explicit ShellApp(ShellConfig config);
  ~ShellApp() override;

  void post_to_main(std::function<void()> fn) override;
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  void emit_all(const std::string& event, const Json& payload) override;
  void request_exit(int status) override;
  bool has_window(const std::string& label) const override;
  bool show_window(const std::string& label) override;
  bool unminimize_window(const std::string& label) override;
  bool focus_window(const std::string& label) override;
  bool hide_window(const std::string& label) override;
  bool create_window(const WindowConfig& config) override;
  bool eval_script(const std::string& webview_label, const std::string& script) override;
  bool reload(const std::string& webview_label, bool bypass_cache) override;

  // Exit flow: raises exit_requested (status absent when the user quits) and,
  // unless prevented, the exit event; then quits the loop.
  void exit_flow(std::optional<int> status);
  void reopen();
  void restart();  // exit flow with the restart status, then re-exec

  WebViewEntry* find(const std::string& label);
  const WebViewEntry* find(const std::string& label) const;
  WebViewEntry* find(WebKitWebView* view);
  void forget(WebKitWebView* view);

  ShellConfig config;
  WebKitWebContext* context = nullptr;
  std::vector<std::string> app_schemes;                        // names of config.schemes
  InflatedAssets assets;                                       // the embedded front end, as served
  FontStackAhead fonts;                                        // the root font stack this machine serves
  std::map<std::string, std::unique_ptr<WebViewEntry>> views;  // by label
  std::vector<Listener> listeners;
  bool restart_pending = false;
  bool quitting = false;
};

// The run-wide instance (main thread), null outside run().
ShellApp* current_app();
void set_current_app(ShellApp* app);

// Window creation with failure texts (windows.cpp).
Status create_window_entry(ShellApp& app, const WindowConfig& config);
// Whether a window's `url` is a route of the application ("/onboarding"), not an absolute address.
bool is_application_route(const std::string& url);
// The address a window's `url` names: absolute URLs as they are, paths under
// the development server (when set) or zarp-app://localhost/.
std::string window_address(const std::string& url, const std::optional<std::string>& dev_server_url);

// Runs `script` in the web view's main world; results are ignored.
void evaluate(WebKitWebView* view, const std::string& script);

// Delivers one event to the matching listeners (events.cpp). target empty = every web view.
void deliver_event(ShellApp& app, const std::string& target, const std::string& event, const Json& payload);
bool has_listener(const ShellApp& app, const std::string& webview_label, const std::string& event);

// Answers a held request with a network error and drops it.
void drop_request(WebKitURISchemeRequest* request, const char* why);

}  // namespace zarp::shell
