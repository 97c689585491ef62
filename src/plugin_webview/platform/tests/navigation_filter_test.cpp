/*
 * Runs the navigation filter over a table of addresses: the page itself and about:blank pass,
 * while near misses are refused, such as an added query or fragment, another host or file, or a
 * scheme in capitals.
 */
#include <gtest/gtest.h>

#include "zarp/plugin_webview/navigation_filter.h"

namespace zarp::plugin_webview {
namespace {

TEST(NavigationFilter, OnlyTheOwnPageAndBlank) {
  const std::string page = "zarp-plugin://plugin-dev-0123456789abcdef0123456789abcdef/index.html";
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"zarp-plugin://plugin-dev-0123456789abcdef0123456789abcdef/index.html", true},
      {"about:blank", true},
      {"zarp-plugin://plugin-dev-0123456789abcdef0123456789abcdef/index.html?x=1", false},
      {"zarp-plugin://plugin-dev-0123456789abcdef0123456789abcdef/index.html#top", false},
      {"zarp-plugin://plugin-dev-ffffffffffffffffffffffffffffffff/index.html", false},
      {"zarp-plugin://plugin-dev-0123456789abcdef0123456789abcdef/other.html", false},
      {"ZARP-PLUGIN://plugin-dev-0123456789abcdef0123456789abcdef/index.html", false},
      {"https://example.com/", false},
      {"note-image://localhost/a.png", false},
      {"about:blank#x", false},
      {"", false},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports each wrong row by its URL.
  for (const auto& c : cases) EXPECT_EQ(allow_plugin_navigation(page, c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace zarp::plugin_webview
