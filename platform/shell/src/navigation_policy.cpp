/*
 * Decides whether a web view follows a navigation, refuses it or hands the address to the desktop.
 * A new window is never followed; otherwise about: addresses, the home origin and local origins
 * are. What remains goes to the desktop only for a link click with a user gesture and a listed
 * scheme, and is refused otherwise.
 */
#include "navigation_policy.h"

#include "origin.h"
#include "zarp/base/ascii.h"

namespace zarp::shell {
namespace {

// The schemes the opener hands to the desktop (its link handler's list).
bool desktop_scheme(std::string_view url) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"})
    if (url.size() >= scheme.size() && ascii_equal_ignoring_case(url.substr(0, scheme.size()), scheme)) return true;
  return false;
}

}  // namespace

NavigationVerdict judge_navigation(std::string_view home_origin, const NavigationRequest& request,
                                   const std::optional<std::string>& dev_server_url,
                                   const std::vector<std::string>& app_schemes) {
  const bool to_desktop = request.user_gesture && desktop_scheme(request.url);
  if (request.new_window) return to_desktop ? NavigationVerdict::hand_to_desktop : NavigationVerdict::refuse;
  // about:blank and about:srcdoc hold no content of anyone else.
  if (request.url.size() >= 6 && ascii_equal_ignoring_case(std::string_view(request.url).substr(0, 6), "about:"))
    return NavigationVerdict::follow;
  const std::string target = origin_of(request.url);
  // "null" is ruled out first, so a home origin that is itself "null" matches no target.
  if (target != "null" && (target == home_origin || is_local(classify_origin(target, dev_server_url, app_schemes))))
    return NavigationVerdict::follow;
  return to_desktop && request.link_click ? NavigationVerdict::hand_to_desktop : NavigationVerdict::refuse;
}

}  // namespace zarp::shell
