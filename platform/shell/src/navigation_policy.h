// Where a web view may go. A window stays on the origin it was opened on (the
// application's own pages, or the address a window was created for) and on
// the application's other local origins; a link the user clicks to the web
// or to a mail or phone address goes to the desktop's opener instead; every
// other navigation away, such as a script setting `location.href` to a
// remote page, is refused and the page stays.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarp::shell {

enum class NavigationVerdict { follow, hand_to_desktop, refuse };

struct NavigationRequest {
  std::string url;            // where the navigation goes
  bool new_window = false;    // target "_blank", window.open(): a window the shell never makes
  bool link_click = false;    // the user clicked a link (not a script, a form or a reload)
  bool user_gesture = false;  // started by the user's input
};

// `home_origin`: the origin of the address the web view was opened on.
NavigationVerdict judge_navigation(std::string_view home_origin, const NavigationRequest& request,
                                   const std::optional<std::string>& dev_server_url,
                                   const std::vector<std::string>& app_schemes);

}  // namespace zarp::shell
