/*
 * Admits a navigation by exact string comparison, so even an added fragment is refused.
 */
#include "zarp/plugin_webview/navigation_filter.h"

namespace zarp::plugin_webview {

bool allow_plugin_navigation(std::string_view page_address, std::string_view requested) {
  return requested == page_address || requested == "about:blank";
}

}  // namespace zarp::plugin_webview
