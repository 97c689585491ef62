// The application configuration, fixed when the program is built: identity,
// the window `main`, the updater's settings and the default window icon.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarp/base/result.h"
#include "zarp/base/semver.h"
#include "zarp_build_settings.h"

namespace zarp::config {

inline constexpr const char* kMainProgramName = "zarp-calendar";
inline constexpr const char* kPackageName = "zarp-calendar";
inline constexpr const char* kDescription = "Zarp Calendar，桌面日历与时间块规划";

struct WindowRecord {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 800, height = 600;
  std::optional<int> min_width, min_height;
  bool create = true, visible = true, focus = true, resizable = true, maximizable = true;
  bool minimizable = true, closable = true, decorations = true, transparent = false;
  std::string title_bar_style = "visible";
  bool hidden_title = false;
  bool drag_drop_enabled = true;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // empty when the update host is not configured
  std::string pubkey;                  // empty when not configured
  std::string ca_file;                 // extra trust anchors; only test builds set it (updater_test_hooks.h)
};

struct Url {
  std::string scheme, host;
  int port = 0;
  std::string path;
};
Result<Url> parse_http_url(const std::string& text);

struct AppConfig {
  std::string product_name;
  std::string version_text;
  Version version;
  std::string identifier;
  std::vector<WindowRecord> windows;
  UpdaterSettings updater;
  std::optional<Url> dev_server;  // development builds only
  std::array<std::uint8_t, 32 * 32 * 4> default_window_icon{};
};

// The status item's 44x44 template icon: black pixels whose alpha is the shape.
inline constexpr int kStatusIconSize = 44;
std::array<std::uint8_t, kStatusIconSize * kStatusIconSize * 4> status_item_icon();

// Builds the configuration; fails only if a compiled-in text does not parse.
Result<AppConfig> build_app_config();

}  // namespace zarp::config
