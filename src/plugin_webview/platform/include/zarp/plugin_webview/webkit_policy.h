// The hardening of a plugin view's WebKitGTK settings before any plugin code
// loads: peer connections, DNS prefetching, WebGL, Web Audio, media streams
// and screen capture are switched off, each read back. Main thread only.
#pragma once

#include <string_view>

#include "zarp/base/result.h"

typedef struct _WebKitWebView WebKitWebView;

namespace zarp::plugin_webview {

namespace errors {
inline constexpr std::string_view kPolicyUnavailable = "plugin_webkit_policy_unavailable";
inline constexpr std::string_view kPolicyFailed = "plugin_webkit_policy_failed";
inline constexpr std::string_view kNetworkPolicyFailed = "plugin_network_policy_failed";
}  // namespace errors

// Switches each feature off on the view's own settings and reads it back.
// A setting this WebKit lacks: "plugin_webkit_policy_unavailable" (the ones
// before it stay off); one still on after being switched off:
// "plugin_webkit_policy_failed"; peer connections on at the end:
// "plugin_network_policy_failed".
Status apply_webkit_policy(WebKitWebView* view);

}  // namespace zarp::plugin_webview
