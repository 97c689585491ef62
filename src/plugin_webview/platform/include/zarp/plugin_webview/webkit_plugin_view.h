// One plugin view on WebKitGTK: a never-shown window holding a web view with
// a WebKitWebContext of its own (its own web process, ephemeral data, its own
// content manager) on which only the "zarp-plugin" scheme is registered. The
// page reaches the host only through the "plugin_bridge" script message
// handler with reply; it may navigate only to its own page address or
// about:blank, and every request for a new window is refused. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zarp/base/result.h"
#include "zarp/plugin_webview/plugin_scheme.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _SoupMessageHeaders SoupMessageHeaders;

namespace zarp::plugin_webview {

struct PluginViewHandlers {
  // A request of the view on "zarp-plugin".
  std::function<SchemeResponse(std::string_view method, std::string_view uri)> scheme;
  // A message to "plugin_bridge" (its JSON text); `reply` takes, once and on
  // the main thread, the answer's JSON text or the failure code the page's
  // promise is rejected with.
  std::function<void(std::string message, std::function<void(Result<std::string>)> reply)> bridge;
  // The folder holding only the web process module that announces each web
  // process's id to its context (zarp_plugin_web_process).
  std::string process_extension_dir;
};

// The header list handed to WebKit with a scheme answer (a new object, in
// the answer's order); WebKit keeps no header of a custom scheme where its
// resource API could show it, so this is the last place it can be read.
SoupMessageHeaders* scheme_response_headers(const SchemeResponse& answer);

class WebkitPluginView {
 public:
  // Builds the window at about:blank and applies the settings policy. Outer
  // failure: no view ("plugin_dev_webview_failed"); inner: the policy's code,
  // with the view kept so that the caller closes it.
  static Result<std::pair<std::unique_ptr<WebkitPluginView>, Status>> open(const std::string& label,
                                                                           const std::string& page_address,
                                                                           PluginViewHandlers handlers);
  ~WebkitPluginView();  // destroys the window
  WebkitPluginView(const WebkitPluginView&) = delete;
  WebkitPluginView& operator=(const WebkitPluginView&) = delete;

  Status navigate(const std::string& address);
  // Ends the view's web process (webkit_web_view_terminate_web_process).
  void terminate_web_process();
  std::string current_uri() const;
  // The id of the view's current web process, as the process announced it;
  // "plugin_process_unavailable" until it has (or after it ended). Any thread.
  Result<std::int32_t> web_process_id() const;
  WebKitWebView* web_view() const;

  struct Parts;

 private:
  explicit WebkitPluginView(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace zarp::plugin_webview
