#include "zarp/usage/browser_family.h"

#include <algorithm>
#include <array>

namespace zarp::usage {

namespace {

// WM_CLASS classes as the browsers set them on Debian and in their upstream
// packages; compared exactly, as the classes are. No Linux browser belongs to
// the Safari family.
constexpr std::array<std::string_view, 9> kChromium = {
    "Google-chrome",  "Google-chrome-beta", "Google-chrome-unstable", "Chromium",         "chromium",
    "Microsoft-edge", "Brave-browser",      "Vivaldi-stable",         "Vivaldi-snapshot",
};
constexpr std::array<std::string_view, 8> kOther = {
    "firefox", "Firefox", "firefox-esr", "firefoxdeveloperedition", "Nightly", "Opera", "zen", "Tor Browser",
};

bool listed(auto const& list, std::string_view bundle) {
  return std::find(list.begin(), list.end(), bundle) != list.end();
}

}  // namespace

BrowserFamily browser_family(std::string_view bundle) {
  if (listed(kChromium, bundle)) return BrowserFamily::chromium;
  if (listed(kOther, bundle)) return BrowserFamily::other;
  return BrowserFamily::none;
}

std::string_view page_query_kind(BrowserFamily family) {
  switch (family) {
    case BrowserFamily::safari: return "safari";
    case BrowserFamily::chromium: return "chromium";
    default: return "";
  }
}

}  // namespace zarp::usage
