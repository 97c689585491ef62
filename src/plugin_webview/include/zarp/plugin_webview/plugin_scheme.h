// The "zarp-plugin" scheme: what a plugin web view may load. A page loads
// only from its own label's host; while its runtime is "loading" it gets the
// page, the bootstrap and the client script, once "running" also its entry
// module and the package's other modules. Every answer, refusals included,
// carries the same seven headers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/plugin_webview/plugin_host.h"

namespace zarp::plugin_webview {

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The answer to one request of the web view labelled `requester`.
SchemeResponse serve_plugin_scheme(PluginWebviews& host, std::string_view method, std::string_view uri,
                                   std::string_view requester);

std::string_view plugin_index_page();
// Defines `zarpPlugin`, reports ready, imports the entry module, reports started.
std::string_view plugin_bootstrap_script();

// The name of the page's script message handler that carries `plugin_bridge`
// requests ({request}) and answers them.
inline constexpr std::string_view kBridgeMessageHandler = "plugin_bridge";

}  // namespace zarp::plugin_webview
