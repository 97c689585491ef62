// Scripts the shell installs in web views.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarp::shell {

// Defines window.__ZARP_INTERNALS__ (invokeKey, label, onEvent, onChannel)
// in a top frame whose origin is one of `local_origins`.
std::string internals_script(const std::string& invoke_key, const std::string& webview_label,
                             const std::vector<std::string>& local_origins);

// The opener's link handler: external links (target _blank, or Ctrl/Shift
// held) go to `plugin:opener|open_url` instead of the web view.
std::string link_handler_script();

// Origins whose top frames receive the internals script: the application's
// own pages and, when given, the development server's.
std::vector<std::string> internals_origins(const std::optional<std::string>& dev_server_url);

// WebKit URL patterns for those origins. WebKit's patterns carry no port, so
// the script checks the exact origin itself as well.
std::vector<std::string> internals_allow_list(const std::vector<std::string>& origins);

}  // namespace zarp::shell
