// One plugin view on WebKitGTK: a never-shown window holding a web view with
// a WebKitWebContext of its own (its own web process, ephemeral data, its own
// content manager) on which only the "zarp-plugin" scheme is registered. The
// page reaches the host only through the "plugin_bridge" script message
// handler with reply, whose messages pass the view's BridgeGate first; it
// may navigate only to its own page address or about:blank, and every
// request for a new window is refused. Its web processes run in WebKit's
// sandbox when the handlers say so. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
  // Whether the view's web processes run in WebKit's sandbox (bubblewrap),
  // with the module's folder mounted read-only: only where it can start
  // (web_process_sandbox_support), since WebKit ends this whole process
  // when it cannot.
  bool sandboxed = false;
};

// The web process of a view, as its module announced it: the id in its own
// PID namespace and that namespace's inode. Resolved at the first ask, on the
// asker's thread, to the id this process knows it by (a walk of /proc when
// the process is sandboxed). Any thread.
class WebProcess {
 public:
  void announce(std::int32_t pid, std::uint64_t ns_inode);
  void ended();
  // "plugin_process_unavailable" until the process announced itself, after
  // it ended, or when it cannot be found.
  Result<std::int32_t> id();

 private:
  std::mutex mutex_;
  std::int32_t pid_ = 0;
  std::uint64_t ns_inode_ = 0;
  std::int32_t resolved_ = 0;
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
  // The view's current web process; its id as WebProcess::id gives it.
  std::shared_ptr<WebProcess> web_process() const;
  Result<std::int32_t> web_process_id() const { return web_process()->id(); }
  WebKitWebView* web_view() const;

  struct Parts;

 private:
  explicit WebkitPluginView(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace zarp::plugin_webview
