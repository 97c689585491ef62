/*
 * Builds the AppConfig value from compile-time constants and draws the icons pixel by pixel in
 * code. build_app_config fills in identity, main window and updater settings; the version and, in
 * development builds, the server address are parsed on the way, and a failed parse ends the build
 * with its error. The address goes through parse_http_url, which leaves its port to parse_number.
 * status_item_icon stands apart and takes no part in that build.
 */
#include "zarp/app/config/app_config.h"

#ifdef ZARP_UPDATER_TEST_HOOKS
#include "zarp/app/config/updater_test_hooks.h"
#endif

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace zarp::config {

namespace {

// The digits must fill the whole text: from_chars takes no sign for an unsigned type, and the ptr
// check turns away trailing characters. Of "0" and "080" only the first passes.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// A small square with rounded corners in the product's accent colour.
std::array<std::uint8_t, 32 * 32 * 4> make_default_icon() {
  std::array<std::uint8_t, 32 * 32 * 4> pixels{};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Distance to the inner square 6..25, and 0 within it. Radius 6 then rounds the corners: (0,
      // 0) is about 8.5 away and stays transparent, (0, 16) is exactly 6 away and is drawn.
      double dx = std::max({0.0, 6.0 - x, x - 25.0}), dy = std::max({0.0, 6.0 - y, y - 25.0});
      bool inside = std::hypot(dx, dy) <= 6.0;
      std::uint8_t* p = &pixels[(y * 32 + x) * 4];
      if (inside) {
        bool band = y >= 6 && y < 11;  // calendar header band
        p[0] = band ? 0xE5 : 0xFF;
        p[1] = band ? 0x48 : 0xFF;
        p[2] = band ? 0x4D : 0xFF;
        p[3] = 0xFF;
      }
    }
  return pixels;
}

}  // namespace

std::array<std::uint8_t, kStatusIconSize * kStatusIconSize * 4> status_item_icon() {
  // A calendar page: an outlined rounded square with a solid header band and
  // two binding rings above it.
  constexpr int n = kStatusIconSize;
  std::array<std::uint8_t, n * n * 4> pixels{};
  // Only alpha is written; the colour bytes stay 0.
  auto set = [&](int x, int y) { pixels[static_cast<std::size_t>((y * n + x) * 4 + 3)] = 0xFF; };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = std::max({0.0, 10.0 - x, x - 33.0}), dy = std::max({0.0, 12.0 - y, y - 35.0});
      const double r = std::hypot(dx, dy);
      const bool inside = r <= 6.0 && x >= 4 && x <= 39 && y >= 6 && y <= 41;
      // Makes the outline three pixels thick: at mid-height x = 6 is 4 from the inner box and
      // drawn, x = 7 is 3 away and left clear.
      const bool edge = inside && (r > 3.5 || x < 7 || x > 36 || y > 38);
      const bool header = inside && y < 16;
      const bool ring = ((x >= 13 && x <= 15) || (x >= 28 && x <= 30)) && y >= 2 && y <= 9;
      if (edge || header || ring) set(x, y);
    }
  return pixels;
}

Result<Url> parse_http_url(const std::string& text) {
  Url url;
  auto colon = text.find("://");
  if (colon == std::string::npos) return fail("invalid address: " + text);
  url.scheme = text.substr(0, colon);
  if (url.scheme != "http" && url.scheme != "https") return fail("invalid address: " + text);
  std::string rest = text.substr(colon + 3);
  auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  url.path = slash == std::string::npos ? "/" : rest.substr(slash);
  auto port_colon = authority.rfind(':');
  url.port = url.scheme == "https" ? 443 : 80;
  if (port_colon != std::string::npos) {
    std::uint64_t port = 0;
    if (!parse_number(authority.substr(port_colon + 1), port) || port == 0 || port > 65535)
      return fail("invalid address: " + text);
    url.port = static_cast<int>(port);
    authority = authority.substr(0, port_colon);
  }
  if (authority.empty()) return fail("invalid address: " + text);
  url.host = authority;
  return url;
}

Result<AppConfig> build_app_config() {
  AppConfig config;
  config.product_name = kProductName;
  config.version_text = kVersion;
  config.version = ZARP_TRY(parse_version(kVersion));
  config.identifier = kAppIdentifier;

  WindowRecord main;
  main.title = "Zarp Calendar";
  main.width = 1440;
  main.height = 900;
  main.min_width = 1100;
  main.min_height = 720;
  main.transparent = true;
  main.title_bar_style = "overlay";
  main.hidden_title = true;
  main.drag_drop_enabled = false;
  config.windows.push_back(main);

  if (std::string_view(kUpdateHost).size() > 0)
    config.updater.endpoints.push_back(std::string("https://") + kUpdateHost + "/updates/stable.json");
  config.updater.pubkey = kUpdatePubkey;
#ifdef ZARP_UPDATER_TEST_HOOKS
  // Has to follow the built-in endpoints and key, because it replaces them.
  apply_updater_test_hooks(config.updater);
#endif

  if (kDevBuild) config.dev_server = ZARP_TRY(parse_http_url(kDevServerUrl));
  config.default_window_icon = make_default_icon();
  return config;
}

}  // namespace zarp::config
