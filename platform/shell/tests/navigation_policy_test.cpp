#include "navigation_policy.h"

#include <gtest/gtest.h>

namespace zarp::shell {
namespace {

using V = NavigationVerdict;

struct NavigationCase {
  const char* home;
  NavigationRequest request;
  V verdict;
};

TEST(NavigationPolicy, WindowsStayOnTheirOwnPagesAndClickedLinksGoToTheDesktop) {
  const std::optional<std::string> dev = "http://localhost:3100/";
  const std::vector<std::string> schemes{"note-image", "zarp-plugin"};
  const char* app = "zarp-app://localhost";
  const NavigationCase cases[] = {
      // The application's own pages, its other schemes, the development server.
      {app, {"zarp-app://localhost/projects?x=1", false, false, false}, V::follow},
      {app, {"zarp-app://localhost/", false, true, true}, V::follow},
      {app, {"zarp-plugin://demo/index.html", false, false, false}, V::follow},
      {app, {"http://localhost:3100/calendar", false, false, false}, V::follow},
      {app, {"about:blank", false, false, false}, V::follow},
      {app, {"ABOUT:srcdoc", false, false, false}, V::follow},
      // A window opened on another address keeps to that address's origin.
      {"http://127.0.0.1:4000", {"http://127.0.0.1:4000/next", false, false, false}, V::follow},
      {"http://127.0.0.1:4000", {"http://127.0.0.1:4001/next", false, false, false}, V::refuse},
      {"http://127.0.0.1:4000", {"zarp-app://localhost/", false, false, false}, V::follow},
      // A script, a form or a redirect away from the application: refused.
      {app, {"http://evil.example/", false, false, false}, V::refuse},
      {app, {"https://evil.example/", false, false, true}, V::refuse},
      {app, {"http://localhost:3101/", false, false, false}, V::refuse},
      {app, {"zarp-app://other/", false, false, false}, V::refuse},
      {app, {"file:///etc/passwd", false, true, true}, V::refuse},
      {app, {"data:text/html,<b>x</b>", false, true, true}, V::refuse},
      {app, {"", false, false, false}, V::refuse},
      // The user clicks a link to the web, a mail or a phone address.
      {app, {"https://example.com/page", false, true, true}, V::hand_to_desktop},
      {app, {"HTTP://example.com/", false, true, true}, V::hand_to_desktop},
      {app, {"mailto:a@example.com", false, true, true}, V::hand_to_desktop},
      {app, {"tel:+4930123", false, true, true}, V::hand_to_desktop},
      {app, {"https://example.com/page", false, true, false}, V::refuse},
      {app, {"ftp://example.com/", false, true, true}, V::refuse},
      // New windows are never made; the user's ones go to the desktop.
      {app, {"https://example.com/", true, true, true}, V::hand_to_desktop},
      {app, {"https://example.com/", true, false, true}, V::hand_to_desktop},
      {app, {"https://example.com/", true, true, false}, V::refuse},
      {app, {"zarp-app://localhost/tray", true, false, true}, V::refuse},
      {app, {"file:///etc/passwd", true, true, true}, V::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation(c.home, c.request, dev, schemes), c.verdict)
        << c.home << " -> " << c.request.url << " new_window=" << c.request.new_window
        << " click=" << c.request.link_click << " gesture=" << c.request.user_gesture;
  }
  // Without a development server its address is another site.
  EXPECT_EQ(judge_navigation(app, {"http://localhost:3100/", false, false, false}, std::nullopt, schemes), V::refuse);
}

}  // namespace
}  // namespace zarp::shell
