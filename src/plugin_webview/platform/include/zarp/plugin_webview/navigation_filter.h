// Where a plugin view may go: its own page address, byte for byte, or
// "about:blank" (where it starts). Anything else (another runtime's page,
// the same page with a query, another scheme, the network) is refused.
#pragma once

#include <string_view>

namespace zarp::plugin_webview {

bool allow_plugin_navigation(std::string_view page_address, std::string_view requested);

}  // namespace zarp::plugin_webview
